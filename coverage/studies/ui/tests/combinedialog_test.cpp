// The combined coverage dialog driven headless through its controls on the
// three-unit, two-net project: captions, the Draw rule, the station panel, the
// range boxes under C and uk_UA, the levels, the selection, Cancel, Ctrl+A, the
// net antennas, Draw / Preview / Load data on the free-space map, PNG frames and
// the two settings file buttons.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/studies/combined.h"
#include "coverage/studies/coveragedata.h"
#include "coverage/studies/covfile.h"
#include "coverage/studies/ui/frmcombine.h"
#include "picture/picdoc.h"
#include "platform/physicalkeys.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "radio/linkgeometry.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/ui/fittexts.h"
#include "testing/xkeystroke.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cerrno>
#include <gtest/gtest.h>

namespace {

struct CombineDialog : ::testing::Test {
    std::unique_ptr<DialogProject> p;
    PicDoc* picture = nullptr;
    void SetUp() override
    {
        p = std::make_unique<DialogProject>();
        // The study of the examples: Car moves in Net 2, Hill is the station.
        CombNet = 2;
        CombMobile = 3;
        UnitSelected(1) = 1;
        UnitSelected(2) = 0;
        UnitSelected(3) = 0;
        CoverageFileName.clear();
        CoverageTextName.clear();
        PlotFlags = 0;   // the antennas as the dialog sets them, not from the net
        picture = NewPictureDoc();
        picture->Pictype = 1;
        SourcePicture = picture;
    }
    void TearDown() override
    {
        SourcePicture = nullptr;
        delete picture;
        CombinedPngOverlayHook = nullptr;
        p.reset();
    }
    static QStringList Selected(const frmCombine& d)
    {
        QStringList s;
        for (int i = 0; i < d.List1->count(); ++i)
            if (d.List1->item(i)->isSelected())
                s << d.List1->item(i)->text();
        return s;
    }
};

TEST_F(CombineDialog, LoadedCaptionsAndFirstLook)
{
    frmCombine d;
    EXPECT_EQ(d.windowTitle(), "Комбіноване декартове радіопокриття");
    EXPECT_EQ(d.Check2->text(), "Зберегти растрові дані у файлі (TXT)");
    EXPECT_EQ(d.Check15->text(), "Зберегти растрові дані у файлі (SIG)");
    EXPECT_EQ(d.Label1->text(), "Азимут (°)");
    EXPECT_EQ(d.Option1[3]->text(), "dBмкВ/m");
    EXPECT_EQ(d.findChild<QLineEdit*>("Text1(1)"), d.Text1[1]);
    EXPECT_EQ(d.Combo1->currentText(), "Car");
    EXPECT_EQ(d.Combo2->currentText(), "Net 2");
    EXPECT_EQ(Selected(d), QStringList{"Hill"});
    EXPECT_TRUE(d.Command2->isEnabled());
    EXPECT_TRUE(d.Command5->isEnabled());
    EXPECT_FALSE(d.Check17->isVisibleTo(&d));
    EXPECT_FALSE(d.Text7->isVisibleTo(&d));
    EXPECT_FALSE(d.Text5->isEnabled());
    EXPECT_TRUE(d.Option1[1]->isChecked());
    EXPECT_EQ(d.Text1[0]->text(), "-107");
    EXPECT_EQ(d.Text2->text(), "5");
    EXPECT_FLOAT_EQ(IntfSI, 10);
}

TEST_F(CombineDialog, ProjectWithoutNets)
{
    Nets.Redim(0);
    frmCombine d;
    EXPECT_EQ(d.Combo2->count(), 0);
    EXPECT_FALSE(d.Command2->isEnabled());
    EXPECT_FALSE(d.Command5->isEnabled());
    EXPECT_FALSE(d.Frame4->isVisibleTo(&d));
}

TEST_F(CombineDialog, DrawNeedsAStationBesideTheMobileUnit)
{
    UnitSelected(1) = 0;
    UnitSelected(3) = 1;   // only the mobile unit ticked
    frmCombine d;
    EXPECT_EQ(Selected(d), QStringList{"Car"});
    EXPECT_FALSE(d.Command2->isEnabled());
    d.List1->item(1)->setSelected(true);   // Tower: not in Net 2
    EXPECT_FALSE(d.Command2->isEnabled());
    d.List1->item(0)->setSelected(true);   // Hill
    EXPECT_TRUE(d.Command2->isEnabled());
}

TEST_F(CombineDialog, StationPanel)
{
    UnitAntennaFile(1) = QStringLiteral("gone.ant");
    UnitAntennaAzimuth(1) = 30;
    UnitSelected(1) = 3;
    frmCombine d;
    d.show();
    // Hill is current: the file the folder lacks shows and becomes "omni.ant".
    ASSERT_TRUE(d.Frame4->isVisible());
    EXPECT_EQ(d.Frame4->title(), "Hill");
    EXPECT_EQ(d.Combo3->currentText(), "omni.ant");
    EXPECT_EQ(UnitAntennaFile(1), "omni.ant");
    EXPECT_FALSE(d.Text3->isVisible());
    EXPECT_FALSE(d.Label4->isVisible());
    EXPECT_TRUE(d.Check3->isChecked());
    EXPECT_TRUE(d.Frame5->isVisible());
    EXPECT_EQ(d.Text4->text(), "10");   // the system's height; filling wrote nothing
    EXPECT_FLOAT_EQ(NetMemberHeight(2, 1), 0);
    d.Combo3->setCurrentIndex(d.Combo3->findText("yagi.ant"));
    EXPECT_EQ(UnitAntennaFile(1), "yagi.ant");
    EXPECT_TRUE(d.Text3->isVisible());
    EXPECT_EQ(d.Text3->text(), "30");
    d.Text3->setText("400");
    EXPECT_TRUE(IsRed(d.Text3));
    EXPECT_FLOAT_EQ(UnitAntennaAzimuth(1), 359.999f);
    d.Text4->setText("25");
    EXPECT_FLOAT_EQ(NetMemberHeight(2, 1), 25);
    d.Check3->setChecked(false);
    EXPECT_EQ(UnitSelected(1), 1);
    EXPECT_FALSE(d.Frame5->isVisible());
    // The background colour goes to the unit's label.
    PromptAnswer blue;
    blue.accepted = true;
    blue.value = QColor(0, 0, 255);
    QueuePromptAnswer(blue);
    d.Command9->click();
    EXPECT_EQ(Units(1).backcolor, 0xFF0000);
    // The viewer with -2 and the panel's antenna.
    d.Text3->setText("45");
    d.Command6->click();
    ASSERT_EQ(PatternViewerOpenings.size(), 1);
    EXPECT_EQ(PatternViewerOpenings[0].viewAzimuth, -2);
    EXPECT_EQ(PatternViewerOpenings[0].file, "yagi.ant");
    EXPECT_FLOAT_EQ(PatternViewerOpenings[0].azimuth, 45);
}

TEST_F(CombineDialog, RangeBoxesPerUnit)
{
    UnderEachLocale([&](const QString&) {
        DialogProject::ResetCoverageState();
        CombNet = 2;
        CombMobile = 3;
        frmCombine d;
        d.Text1[0]->setText("0");
        EXPECT_TRUE(IsRed(d.Text1[0]));
        EXPECT_FLOAT_EQ(CombThresholds(1), -10);
        d.Option1[2]->click();
        EXPECT_EQ(d.Text1[0]->text(), "1");
        EXPECT_EQ(d.Text1[1]->text(), "100");
        EXPECT_EQ(CombThresholdMode, 2);
        d.Text1[1]->setText(Local("150.5"));
        EXPECT_FLOAT_EQ(CombThresholds(6), 150.5f);
        d.Option1[1]->click();
        EXPECT_EQ(d.Text1[0]->text(), "-10");
        d.Option1[2]->click();
        EXPECT_EQ(d.Text1[1]->text(), Local("150.5"));
    });
}

TEST_F(CombineDialog, RainbowLevelsAndRangeOnDraw)
{
    struct Case { int unit; const char* lo; const char* hi; std::array<float, 11> levels; };
    const Case cases[] = {
        {2, "1", "100", {1, 1.58f, 2.51f, 3.98f, 6.31f, 10, 15.85f, 25.12f, 39.81f, 63.1f, 100}},
        {1, "-107", "-67", {-107, -103, -99, -95, -91, -87, -83, -79, -75, -71, -67}},
    };
    for (const Case& c : cases) {
        frmCombine d;
        d.Check1->setChecked(true);
        d.Option1[size_t(c.unit)]->click();
        d.Text1[0]->setText(c.lo);
        d.Text1[1]->setText(c.hi);
        d.Check9->setChecked(true);
        d.Text5->setText("0.005");
        EXPECT_FALSE(IsRed(d.Text5));
        d.Command2->click();
        EXPECT_EQ(CombRainbow, -1);
        EXPECT_FLOAT_EQ(DMax, 0.01f);
        for (int k = 0; k <= 10; ++k)
            EXPECT_FLOAT_EQ(LevelValues[size_t(k)], c.levels[size_t(k)]) << k;
    }
    // A range that is no number leaves DMax.
    frmCombine d;
    d.Text5->setText("abc");
    d.Command2->click();
    EXPECT_FLOAT_EQ(DMax, 0.01f);
}

TEST_F(CombineDialog, SelectionRectangleChoosesTheArea)
{
    UseSelection = -1;
    {
        frmCombine d;
        EXPECT_FALSE(d.Option3[1]->isEnabled());
        EXPECT_TRUE(d.Option3[0]->isChecked());
        EXPECT_EQ(UseSelection, 0);
    }
    picture->Shape2.Visible = true;
    frmCombine d;
    EXPECT_TRUE(d.Option3[1]->isEnabled());
    EXPECT_TRUE(d.Option3[1]->isChecked());
    EXPECT_EQ(UseSelection, -1);
}

TEST_F(CombineDialog, CancelKeepsEditsAndForgetsTheChoice)
{
    UnitSelected(1) = 3;
    frmCombine d;
    d.show();
    d.Text1[0]->setText("-100");
    d.Text4->setText("33");
    d.Combo3->setCurrentIndex(d.Combo3->findText("panel.ant"));
    d.List1->item(1)->setSelected(true);
    d.Combo1->setCurrentIndex(0);
    d.Combo2->setCurrentIndex(0);
    d.Command3->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FLOAT_EQ(CombThresholds(1), -100);
    EXPECT_FLOAT_EQ(NetMemberHeight(2, 1), 33);
    EXPECT_EQ(UnitAntennaFile(1), "panel.ant");
    EXPECT_EQ(UnitSelected(2), 0);
    EXPECT_EQ(CombMobile, 3);
    EXPECT_EQ(CombNet, 2);
    EXPECT_EQ(p->fx->calls, 0);
}

TEST_F(CombineDialog, CtrlASelectsAllOrNone)
{
    frmCombine d;
    d.show();
    d.List1->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    d.List1->setFocus();
    QTest::keyClick(d.List1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(d), QStringList({"Hill", "Tower", "Car"}));
    EXPECT_EQ(d.List1->currentRow(), 2);
    QTest::keyClick(d.Check2, Qt::Key_A, Qt::ControlModifier);   // from a control without text of its own
    EXPECT_TRUE(Selected(d).isEmpty());
    EXPECT_EQ(d.List1->currentRow(), 2);
    EXPECT_FALSE(d.Command2->isEnabled());
    // In a text box Ctrl+A selects the box's text, so that typing replaces it; the
    // stations stay as they are.
    d.Check9->setChecked(true);
    for (QLineEdit* box : {d.Text2, d.Text5}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setEnabled(true);
        box->setText(QStringLiteral("125"));
        box->setFocus();
        box->setCursorPosition(1);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(box->selectedText(), QStringLiteral("125"));
        QTest::keyClicks(box, QStringLiteral("7"));
        EXPECT_EQ(box->text(), QStringLiteral("7"));
        EXPECT_TRUE(Selected(d).isEmpty());
    }
}

// The A key with Ctrl in the Ukrainian group ("ф", as the X server sends it under
// "ua,us") is Ctrl+A here too, as the program's key filter makes it: the list's
// stations all, then none; a text box's own text.
TEST_F(CombineDialog, CtrlAByTheAKeyInTheUkrainianGroup)
{
    InstallLatinShortcutKeys(QCoreApplication::instance());
    frmCombine d;
    d.show();
    d.List1->setFocus();
    SendXKey(d.List1, xkeys::CtrlAUkrainianLetter());
    EXPECT_EQ(Selected(d), QStringList({"Hill", "Tower", "Car"}));
    SendXKey(d.Check2, xkeys::CtrlAUkrainianLetter());
    EXPECT_TRUE(Selected(d).isEmpty());
    d.Check9->setChecked(true);
    d.Text2->setEnabled(true);
    d.Text2->setText(QStringLiteral("125"));
    d.Text2->setFocus();
    d.Text2->setCursorPosition(1);
    SendXKey(d.Text2, xkeys::CtrlAUkrainianLetter());
    EXPECT_EQ(d.Text2->selectedText(), QStringLiteral("125"));
    EXPECT_TRUE(Selected(d).isEmpty());
}

TEST_F(CombineDialog, PointedNetAntennaTakesAzimuthAndTiltTowardItsTarget)
{
    NetMemberAzimuth(2, 1) = 10003;   // Hill points at Car
    PlotFlags = int16_t(PlotFlags | PlotFlag::NetAntenna);
    frmCombine d;
    EXPECT_FALSE(d.Combo3->isEnabled());
    EXPECT_FALSE(d.Text3->isEnabled());
    if (!testsupport::haveTool("GeodSolve"))
        GTEST_SKIP() << "GeodSolve is not installed";
    const QByteArray line = QStringLiteral("%1 %2 %3 %4\n")
                                .arg(Units(1).lat, 0, 'f', 8).arg(Units(1).lon, 0, 'f', 8)
                                .arg(Units(3).lat, 0, 'f', 8).arg(Units(3).lon, 0, 'f', 8)
                                .toLatin1();
    double expected = testsupport::runProgram("GeodSolve", {"-i", "-e", "6367000", "0"}, nullptr, line)
                          .split(' ').value(0).toDouble();
    if (expected < 0)
        expected += 360;
    EXPECT_NEAR(UnitAntennaAzimuth(1), expected, 0.01);
    EXPECT_NEAR(CheckRangeValue(d.Text3->text()), expected, 0.01);
    EXPECT_FLOAT_EQ(UnitAntennaTilt(1), float(UnitElevationAngle(2, 1, 3)));
}

// The cell size box takes "nan" as no number: 0, clamped into 1..50, never a
// size outside the box's range stored for the settings.
TEST_F(CombineDialog, NotANumberInTheCellSizeBoxStoresASizeInRange)
{
    frmCombine d;
    for (const char* text : {"nan", "NaN", "-nan"}) {
        CombSize = 7;
        d.Text2->setText(QStringLiteral("12"));
        d.Text2->setText(QString::fromLatin1(text));
        EXPECT_EQ(CombSize, 1) << text;
    }
}

TEST_F(CombineDialog, DrawPreviewAndLoadDataOnTheMap)
{
    CombSize = 4;
    UnitSelected(1) = 3;
    // Preview: the outline of the ticked station with bit 2 (yellow over black).
    {
        frmCombine d;
        d.Check6->setChecked(false);
        d.Check7->setChecked(true);   // small: the outline fits the 64-pixel map
        d.Command8->click();
        EXPECT_GT(p->fx->CountPixels(qRgb(255, 255, 0)), 50);
        EXPECT_EQ(p->fx->calls, 0);
        p->fx->box->Cls();
    }
    // Draw: the key, then the study on the map, with its data file.
    PlotFlags = int16_t(PlotFlags | PlotFlag::DataFile);
    const QString data = p->folder + "/CoverageData.txt";
    QueuePromptText(data);
    frmCombine d;
    d.show();
    d.Text7->setText("7");
    d.Command2->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(GetIniSetting("IntfSI", "?"), "7");
    EXPECT_GT(p->fx->calls, 100);
    EXPECT_EQ(CombMobile, 3);
    EXPECT_EQ(CombNet, 2);
    EXPECT_GT(p->fx->CountPixels(qRgb(255, 255, 0)), 100);   // the single fill colour
    EXPECT_TRUE(StatusText.startsWith("Площа зони охоплення = "));
    ASSERT_TRUE(QFile::exists(data));
    // Load data: the file drawn again, here with the rainbow.
    p->fx->box->Cls();
    const int calls = p->fx->calls;
    frmCombine l;
    l.Check1->setChecked(true);
    QueuePromptText(data);
    l.Command7->click();
    EXPECT_EQ(CoverageTextName, data);
    EXPECT_EQ(LegendKind == 1 || LegendKind == 0, true);
    EXPECT_EQ(p->fx->calls, calls);   // nothing computed again
    int coloured = 0;
    for (int y = 0; y < p->fx->box->Image.height(); ++y)
        for (int x = 0; x < p->fx->box->Image.width(); ++x)
            coloured += (p->fx->box->Image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(coloured, 200);
    bool asked = false;
    for (const PromptRequest& r : AskedPrompts())
        asked = asked || r.title == "Завантажити дані покриття";
    EXPECT_TRUE(asked);
}

TEST_F(CombineDialog, EqualThresholdsDrawWithoutDividingByZero)
{
    CombSize = 8;
    for (bool rainbow : {true, false}) {
        SCOPED_TRACE(rainbow);
        frmCombine d;
        d.Check1->setChecked(rainbow);
        d.Text1[0]->setText("-80");
        d.Text1[1]->setText("-80");
        d.Command2->click();
        EXPECT_FLOAT_EQ(CombThresholds(1), CombThresholds(5));
        EXPECT_TRUE(StatusText.startsWith("Площа зони охоплення = "));
    }
}

TEST_F(CombineDialog, PngFramesOpenTheOverlayWindowFirst)
{
    CombSize = 16;
    int overlays = 0;
    int callsAtOverlay = -1;
    CombinedPngOverlayHook = [&] {
        ++overlays;
        callsAtOverlay = p->fx->calls;
    };
    CoverageFileName = p->folder + "/study.cov";
    frmCombine d;
    d.Check4->setChecked(true);
    EXPECT_TRUE(d.Check17->isVisibleTo(&d));
    d.Check17->setChecked(true);
    EXPECT_EQ(PlotFlags & (PlotFlag::Frames | PlotFlag::PngFrames), PlotFlag::Frames | PlotFlag::PngFrames);
    d.Command2->click();
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(callsAtOverlay, 0);
    EXPECT_TRUE(QFile::exists(p->folder + "/frames001/cov0001_Hill.png"));
}

TEST_F(CombineDialog, SettingsFileButtons)
{
    UnitSelected(1) = 3;
    UnitAntennaFile(1) = QStringLiteral("yagi.ant");
    UnitAntennaAzimuth(1) = 45;
    UnitAntennaTilt(1) = 2;
    frmCombine d;
    d.List1->item(1)->setSelected(true);   // Tower is stored on save
    const QString path = p->folder + "/set.cov";
    QueuePromptText(path);
    d.Command5->click();
    EXPECT_EQ(CoverageFileName, path);
    EXPECT_EQ(UnitSelected(2), 1);
    const QByteArray bytes = testsupport::readBytes(path);
    EXPECT_TRUE(bytes.startsWith("1223.122\r\nNet 2                         \r\nCar\r\n1\r\n5\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n2\r\nHill\t1\t45\tyagi.ant\t2\t\r\nTower\t0\t0\tomni.ant\t0\t\r\n0\r\n"));

    // Loading it back after other choices restores them, refills, and says nothing.
    CombNet = 1;
    CombMobile = 1;
    UnitSelected(1) = 0;
    UnitSelected(2) = 0;
    ClearPrompts();
    QueuePromptText(path);
    d.Command4->click();
    EXPECT_EQ(d.Combo2->currentText(), "Net 2");
    EXPECT_EQ(d.Combo1->currentText(), "Car");
    EXPECT_EQ(Selected(d), QStringList({"Hill", "Tower"}));
    int messages = 0;
    for (const PromptRequest& r : AskedPrompts())
        messages += r.kind == PromptKind::Message;
    EXPECT_EQ(messages, 0);

    // A net the project lacks: its message (style 49), then the refill.
    QByteArray other = bytes;
    other.replace("Net 2", "Net 7");
    testsupport::writeBytes(p->folder + "/other.cov", other);
    ClearPrompts();
    QueuePromptText(p->folder + "/other.cov");
    d.Command4->click();
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_EQ(AskedPrompts().last().text, "Мережа Net 7 не виявлено");
    EXPECT_EQ(AskedPrompts().last().style, 49);

    // A file that is no coverage file, or one past a coverage file's bound,
    // changes nothing and says so with its name (style 48).
    const QString notCoverage = p->folder + "/route.cov";
    testsupport::writeBytes(notCoverage, "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n");
    const QString huge = p->folder + "/huge.cov";
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(readbound::kCoverageFile + 1));   // sparse
    }
    const struct {
        QString file, said;
    } refusals[] = {
        {notCoverage, notCoverage + QStringLiteral("\r\nЦе не файл покриття: його перший рядок не містить позначки "
                                                   "файлу покриття. Нічого не змінено.")},
        {huge, huge + QStringLiteral("\r\n") + FileTooLargeReason(readbound::kCoverageFile + 1, readbound::kCoverageFile)},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.file.toStdString());
        CombNet = 2;
        ClearPrompts();
        QueuePromptText(r.file);
        d.Command4->click();
        EXPECT_EQ(CombNet, 2);
        ASSERT_FALSE(AskedPrompts().isEmpty());
        EXPECT_EQ(AskedPrompts().last().text, r.said);
        EXPECT_EQ(AskedPrompts().last().style, 48);
    }

    // A failed write keeps the old file and says so (style 48).
    SaveFileFaultHook = [](const QString&) { return ENOSPC; };
    ClearPrompts();
    QueuePromptText(path);
    d.Command5->click();
    SaveFileFaultHook = nullptr;
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_TRUE(AskedPrompts().last().text.startsWith("Не вдається зберегти " + path));
    EXPECT_EQ(AskedPrompts().last().style, 48);
    EXPECT_EQ(testsupport::readBytes(path), bytes);
    SaveDialogPicture(&d, "combined_dialog.png");
}

// Names with commas and double quotes come back as saved: "УКХ, резерв" is not
// read as "УКХ", nor "Hill, North" as "Hill", and a quoted name is not refused.
TEST_F(CombineDialog, SettingsFileKeepsNamesWithCommasAndQuotes)
{
    Nets(1).name = FixedText(QStringLiteral("УКХ"), kNetNameLength);
    Nets(2).name = FixedText(QStringLiteral("УКХ, резерв"), kNetNameLength);
    Units(1).name = FixedText(QStringLiteral("Hill"), kUnitNameLength);
    Units(2).name = FixedText(QStringLiteral("Hill, North"), kUnitNameLength);
    Units(3).name = FixedText(QStringLiteral("Car \"A\", 2"), kUnitNameLength);
    struct Round {
        int net, mobile;
        QString netText, mobileText;
    };
    const Round rounds[] = {
        {2, 2, QStringLiteral("УКХ, резерв"), QStringLiteral("Hill, North")},
        {1, 3, QStringLiteral("УКХ"), QStringLiteral("Car \"A\", 2")},
        {2, 1, QStringLiteral("УКХ, резерв"), QStringLiteral("Hill")},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.mobileText.toStdString());
        CombNet = int16_t(r.net);
        CombMobile = int16_t(r.mobile);
        UnitSelected(1) = UnitSelected(2) = UnitSelected(3) = 0;
        frmCombine d;
        ASSERT_EQ(d.Combo2->currentText(), r.netText);
        ASSERT_EQ(d.Combo1->currentText(), r.mobileText);
        d.List1->item(r.mobile == 1 ? 2 : 0)->setSelected(true);
        const QString path = p->folder + "/names.cov";
        ClearPrompts();
        QueuePromptText(path);
        d.Command5->click();
        ASSERT_TRUE(QFile::exists(path));

        // Other choices, then the load gives back the saved ones without a word.
        CombNet = int16_t(3 - r.net);
        CombMobile = int16_t(r.mobile == 1 ? 2 : 1);
        d.Combo2->setCurrentIndex(CombNet - 1);
        d.Combo1->setCurrentIndex(CombMobile - 1);
        ClearPrompts();
        QueuePromptText(path);
        d.Command4->click();
        EXPECT_EQ(CombNet, r.net);
        EXPECT_EQ(CombMobile, r.mobile);
        EXPECT_EQ(d.Combo2->currentText(), r.netText);
        EXPECT_EQ(d.Combo1->currentText(), r.mobileText);
        QStringList messages;
        for (const PromptRequest& q : AskedPrompts())
            if (q.kind == PromptKind::Message)
                messages << q.text;
        EXPECT_EQ(messages, QStringList());
    }
}

}  // namespace

namespace {

// Long station names stay whole: the list widens (and the dialog with it) rather
// than cutting "Washington Monument" to "Washing"; every caption shows whole.
TEST_F(CombineDialog, StationNamesAndCaptionsShowWhole)
{
    Units(1).name = QStringLiteral("Washington Monument ");
    Units(2).name = QStringLiteral("Mount Greylock Tower");
    frmCombine d;
    d.show();
    // The suite's virtual screen (800 x 600) is smaller than the dialog: the toolkit
    // then squeezes a new window to part of it. At the size the dialog asks for,
    // as on a planner's screen, everything must show whole.
    d.resize(d.sizeHint());
    QCoreApplication::processEvents();
    const QFontMetrics fm(d.List1->font());
    for (int i = 0; i < d.List1->count(); ++i) {
        const QString name = d.List1->item(i)->text();
        EXPECT_LE(fm.horizontalAdvance(name), d.List1->viewport()->width() - 4) << name.toStdString();
    }
    const QStringList clipped = ClippedTexts(&d);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(" | ").toStdString();
    // OVX_SCREENSHOT_DIR keeps a grab to look at.
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        d.grab().save(QString::fromLocal8Bit(out) + "/frmcombine.png");
}

}  // namespace
