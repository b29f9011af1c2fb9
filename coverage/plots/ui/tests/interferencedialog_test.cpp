// The interference dialog driven headless through its controls on the three-unit
// project, with all three units in "Net 2": the delay layout and the swap, the
// unit and net choice, the threshold box in four units under the C and uk_UA
// locales, Draw's stores and settings keys, the antennas from the net, Cancel,
// the area choice, the viewer buttons, and a whole plot.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/plots/ui/frminterference.h"
#include "runtime/operation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

struct InterferenceDialog : ::testing::Test {
    std::unique_ptr<DialogProject> p;
    void SetUp() override
    {
        p = std::make_unique<DialogProject>();
        DialogProject::Member(2, 2, 1);   // Tower joins Net 2: Hill, Tower and Car share it
        PlotUnits = {1, 2, 2};            // Hill wanted, Tower mobile; "IntfUnit" 3 = Car
        UnitSelected(1) = UnitSelected(3) = 0;
        IntfSI = 0;
    }
    void TearDown() override
    {
        ShowUnitConverterHook = nullptr;
        p.reset();
    }
    static QString Ini() { return QString::fromUtf8(testsupport::readBytes(SettingsFilePath)); }
};

TEST_F(InterferenceDialog, DelayLayoutAndSwap)
{
    frmInterference d;
    EXPECT_EQ(d.windowTitle(), "Перешкоди радіопокриття");
    EXPECT_EQ(d.findChild<QComboBox*>("Combo1(1)"), d.Combo1[1]);
    EXPECT_EQ(d.Label12->text(), "Азимут (°)");
    EXPECT_EQ(d.Label5->text(), "Азимут (°)");
    EXPECT_EQ(d.Label22->text(), "Кут піднесення (°)");
    EXPECT_EQ(d.Frame2->title(), "Бажаний");
    EXPECT_EQ(d.Frame5->title(), "Джерело завад");
    EXPECT_FALSE(d.Command6->isHidden());
    EXPECT_TRUE(d.Text6->isHidden());
    // Swap: the two transmitter rows change places.
    d.Command6->click();
    EXPECT_EQ(d.Combo1[0]->currentText(), "Car");
    EXPECT_EQ(d.Combo1[1]->currentText(), "Hill");
    EXPECT_EQ(d.WantedUnit, 3);
    EXPECT_EQ(d.InterferingUnit, 1);
    // Delay mode.
    d.Check3->setChecked(true);
    EXPECT_EQ(d.Frame2->title(), "Передавач № 1");
    EXPECT_EQ(d.Frame5->title(), "Передавач № 2");
    EXPECT_TRUE(d.Command6->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{d.Text6, d.Label8, d.Text7, d.Text8, d.Label18, d.Label20,
                                                      d.Shape1[2], d.Command1[2], d.Label3})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    SaveDialogPicture(&d, "frmInterference_delay.png");
}

TEST_F(InterferenceDialog, UnitsAndCommonNets)
{
    // "IntfUnit" beyond the units: no interferer, no net, Draw disabled.
    SaveIniSetting("IntfUnit", "9");
    {
        frmInterference d;
        EXPECT_EQ(d.Combo1[1]->currentIndex(), -1);
        EXPECT_EQ(d.InterferingUnit, 0);
        EXPECT_FALSE(d.Command2->isEnabled());
        EXPECT_EQ(d.Label1->text(), "Немає спільної мережі");
    }
    SaveIniSetting("IntfUnit", "3");
    frmInterference d;
    EXPECT_EQ(d.Label1->text(), "1 загальна мережа(і)");
    EXPECT_EQ(d.Combo6->currentText(), "Net 2");
    EXPECT_TRUE(d.Command2->isEnabled());
    // The same unit as wanted and mobile: the outline boxes keep their state.
    UnitSelected(1) = 2;
    d.Combo1[2]->setCurrentIndex(0);
    EXPECT_EQ(d.Label1->text(), "Немає спільної мережі");
    EXPECT_FALSE(d.Command2->isEnabled());
    EXPECT_FALSE(d.Check1->isChecked());
    // Two common nets.
    DialogProject::Member(1, 3, 1);
    d.Combo1[2]->setCurrentIndex(1);
    EXPECT_EQ(d.Label1->text(), "2 загальна мережа(і)");
    EXPECT_EQ(d.Combo6->count(), 2);
    EXPECT_TRUE(d.Check1->isChecked());   // Hill's bit 2 is shown now
    EXPECT_EQ(d.CommonNets[1], 1);
    EXPECT_EQ(d.CommonNets[2], 2);
}

TEST_F(InterferenceDialog, ThresholdUnitsUnderEachLocale)
{
    UnderEachLocale([&](const QString&) {
        ThresholdMode = 1;
        CovLow = -107;
        SaveIniSetting("CovLow", "-107");
        frmInterference d;
        EXPECT_EQ(d.Text1->text(), Local("-107.0"));
        d.Option1[2]->setChecked(true);
        EXPECT_EQ(d.Text1->text(), Local("1.0000"));
        SaveIniSetting("CovLow", "-90");
        frmInterference s;
        s.Option1[0]->setChecked(true);
        EXPECT_EQ(s.Text1->text(), "1");
        // Draw in microvolts with 0: -507 dBm held to -200.
        d.Text1->setText("0");
        d.Command2_Click();
        EXPECT_EQ(ThresholdMode, 2);
        EXPECT_FLOAT_EQ(CovLow, -200);
    });
}

TEST_F(InterferenceDialog, DrawStoresAndWritesTheKeysInOrder)
{
    SaveIniSetting("IntfSI", "80");
    SaveIniSetting("IntfTO1", "0.25");
    SaveIniSetting("IntfTO2", "0.5");
    frmInterference d;
    EXPECT_EQ(d.Text2->text(), "50");
    EXPECT_FLOAT_EQ(IntfSI, 50);
    d.Text3->setText("7.5");
    EXPECT_EQ(CombSize, 8);
    d.Text6->setText("0.001");
    d.Text7->setText("3");
    d.Option1[1]->setChecked(true);
    d.Text1->setText("-95");
    d.Command2_Click();
    // Delay unticked: IntfAD 0 whatever its box says, the offsets unchanged.
    EXPECT_EQ(IntfAD, 0);
    EXPECT_FLOAT_EQ(IntfTO1, 0.25f);
    EXPECT_FLOAT_EQ(IntfTO2, 0.5f);
    EXPECT_FLOAT_EQ(CovLow, -95);
    EXPECT_EQ(PlotUnits.unitA, 1);
    EXPECT_EQ(PlotUnits.unitB, 2);
    EXPECT_EQ(PlotUnits.net, 2);
    EXPECT_EQ(IntfUnit, 3);
    // The keys in their order in a fresh store (IntfSI and the offsets were there before).
    const QString ini = Ini();
    QList<qsizetype> at;
    for (const char* key : {"IntfSI\t", "IntfTO1\t", "IntfTO2\t", "CovLow\t", "IntfUnit\t", "IntfColor\t",
                            "IntfAD\t", "IntfADcol\t"})
        at << ini.indexOf(QString::fromLatin1(key));
    for (int i = 1; i < at.size(); ++i)
        EXPECT_GT(at[i], at[i - 1]) << i;
    EXPECT_TRUE(ini.contains("IntfAD\t0\r\n"));
    EXPECT_TRUE(ini.contains("IntfTO1\t0.25\r\n"));
    EXPECT_TRUE(ini.contains("IntfSI\t50\r\n"));
    // Delay ticked: the three values are stored.
    frmInterference e;
    e.Check3->setChecked(true);
    e.Text6->setText("0.001");
    e.Text8->setText("-4");
    e.Command2_Click();
    EXPECT_FLOAT_EQ(IntfAD, 0.001f);
    EXPECT_FLOAT_EQ(IntfTO2, 0);
}

TEST_F(InterferenceDialog, AntennasFromTheNetAndCancel)
{
    // Car's antenna in Net 2 points at Tower, which stands due north of it.
    p->fx->Place(2, 50, 10);
    NetMemberAzimuth(2, 3) = 10002;
    NetMemberAzimuth(2, 1) = 455;
    NetMemberTilt(2, 1) = -20;
    PlotFlags = int16_t(PlotFlags & ~PlotFlag::NetAntenna);
    {
        frmInterference d;
        d.Check8->setChecked(true);
        for (QWidget* w : std::initializer_list<QWidget*>{d.Combo4, d.Combo5, d.Text4, d.Text10, d.Text5, d.Text9})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_NE(PlotFlags & PlotFlag::NetAntenna, 0);
        EXPECT_EQ(d.Combo4->currentText(), "omni.ant");   // Hill's system 1
        EXPECT_EQ(d.Combo5->currentText(), "yagi.ant");   // Car's system 2
        EXPECT_EQ(d.Text5->text(), "0");                  // toward Tower, due north
        EXPECT_EQ(UnitAntennaFile(1), "omni.ant");
        EXPECT_FLOAT_EQ(UnitAntennaAzimuth(1), 45.5f);
        EXPECT_FLOAT_EQ(UnitAntennaTilt(1), -2.0f);
        EXPECT_NEAR(UnitAntennaAzimuth(3), 0, 1e-4);
    }
    // Cancel after azimuth edits: the units keep them, no key is written.
    PlotFlags = int16_t(PlotFlags & ~PlotFlag::NetAntenna);
    testsupport::writeBytes(SettingsFilePath, QByteArray());
    UnitAntennaFile(1) = "yagi.ant";
    frmInterference d;
    EXPECT_FALSE(d.Text4->isHidden());
    d.Text4->setText("123");
    d.Text9->setText("-7");
    d.Command3->click();
    EXPECT_FLOAT_EQ(UnitAntennaAzimuth(1), 123);
    EXPECT_FLOAT_EQ(UnitAntennaTilt(3), -7);
    EXPECT_TRUE(Ini().isEmpty());
}

TEST_F(InterferenceDialog, AreaViewerAndDraw)
{
    // No selection on the picture: "Вибір" disabled, the whole picture used.
    {
        UseSelection = -1;
        frmInterference d;
        EXPECT_FALSE(d.Option3[1]->isEnabled());
        EXPECT_EQ(UseSelection, 0);
    }
    // A selection: "Вибір" enabled and chosen.
    CurrentCoverageTarget = [this] {
        CoverageTarget t = p->fx->Target();
        t.selection = [](double& l, double& tp, double& w, double& h) {
            l = 0, tp = 0, w = 32, h = 64;
            return true;
        };
        return t;
    };
    PlotFlags = int16_t(PlotFlags & ~PlotFlag::NetAntenna);
    UnitAntennaFile(3) = "yagi.ant";
    UnitAntennaAzimuth(3) = 30;
    frmInterference d;
    EXPECT_TRUE(d.Option3[1]->isChecked());
    EXPECT_EQ(UseSelection, -1);
    // The viewers: -2 and that transmitter's antenna.
    d.Command5->click();
    d.Command4->click();
    ASSERT_EQ(PatternViewerOpenings.size(), 2);
    EXPECT_EQ(PatternViewerOpenings[0].viewAzimuth, -2);
    EXPECT_EQ(PatternViewerOpenings[0].file, "yagi.ant");
    EXPECT_FLOAT_EQ(PatternViewerOpenings[0].azimuth, 30);
    EXPECT_EQ(PatternViewerOpenings[1].file, "omni.ant");
    // Draw runs the plot on the left half of the picture.
    d.Option1[1]->setChecked(true);
    d.Text1->setText("-150");
    d.Text3->setText("2");
    d.Command2_Click();
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    EXPECT_NE(p->fx->Pixel(10, 20), 0xFFFFFFu);
    EXPECT_EQ(p->fx->Pixel(40, 20), 0xFFFFFFu);
    SaveDialogPicture(&d, "frmInterference.png");
}

}  // namespace
