// The polar coverage dialog driven headless through its controls on a three-unit,
// two-net project: captions, the net list, the threshold boxes in four units under
// the C and uk_UA locales, Draw's stores and levels, the automatic thresholds, the
// control rules, the colour and viewer buttons, the style preview, closing, and a
// whole plot on the free-space test map.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/plots/ui/frmcoverage.h"
#include "geo/unitconversion.h"
#include "render/tests/legendswatch.h"
#include "runtime/operation.h"
#include "terrain/settings_vars.h"
#include "tools/ui/colourscaledialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PolarDialog : ::testing::Test {
    std::unique_ptr<DialogProject> p;
    void SetUp() override
    {
        p = std::make_unique<DialogProject>();
        frmCoverage::PreviewRandom = [] { return 0.0; };
    }
    void TearDown() override
    {
        frmCoverage::PreviewRandom = nullptr;
        ShowUnitConverterHook = nullptr;
        p.reset();
    }
    // The dialog with central and mobile unit chosen and a small sector, so a
    // Draw that plots stays quick.
    std::unique_ptr<frmCoverage> Open(int central = 1, int mobile = 2)
    {
        PlotUnits = {int16_t(central), int16_t(mobile), PlotUnits.net};
        auto d = std::make_unique<frmCoverage>();
        d->Text2->setText("20");
        d->Text3->setText("5");
        return d;
    }
};

TEST_F(PolarDialog, LoadedCaptionsAndUnitButtons)
{
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), "Покриття у полярних координатах");
    EXPECT_EQ(d->Check11->text(), "Зберегти дані покриття (TXT)");
    EXPECT_EQ(d->Frame3->title(), "Сектор (°)");
    EXPECT_EQ(d->Label1->text(), "Азимут (°)");
    EXPECT_EQ(d->Label10->text(), "Кут піднесення (°)");
    EXPECT_EQ(d->Option1[2]->text(), "мкВ");
    EXPECT_EQ(d->Option1[3]->text(), "dBмкВ/m");
    EXPECT_EQ(d->findChild<QComboBox*>("Combo2(0)"), d->Combo2[0]);
    EXPECT_EQ(d->findChild<QCheckBox*>("Check1(3)"), d->Check1[3]);
    EXPECT_EQ(d->Combo2[0]->count(), 3);
    EXPECT_EQ(d->Combo2[1]->itemText(2), "Car");
    EXPECT_EQ(d->Combo1->itemText(0), "omni.ant");
    EXPECT_EQ(d->Combo1->count(), 3);
    // The land-cover indicator while "LandCoverIcon" is on.
    ASSERT_NE(d->findChild<QLabel*>("LandIcon"), nullptr);
    LandCoverIconShown = false;
    EXPECT_EQ(Open()->findChild<QLabel*>("LandIcon"), nullptr);
    LandCoverIconShown = true;
}

// The land-cover indicator in the top-left corner covers no control: the
// "Центральна станція" label and every other shown control lie clear of it.
TEST_F(PolarDialog, LandIndicatorCoversNoControl)
{
    LandCoverIconShown = true;
    auto d = Open();
    d->show();
    QCoreApplication::processEvents();
    const auto* icon = d->findChild<QLabel*>("LandIcon");
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->isVisible());
    const QRect iconRect = icon->geometry();
    EXPECT_EQ(iconRect.topLeft(), QPoint(0, 0));
    const auto* central = d->findChild<QLabel*>("Label4");
    ASSERT_NE(central, nullptr);
    ASSERT_EQ(central->text(), "Центральна станція");
    int controls = 0;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        if (w == icon || !w->isVisible() || w->isWindow())
            continue;
        ++controls;
        const QRect r(w->mapTo(d.get(), QPoint(0, 0)), w->size());
        EXPECT_FALSE(r.intersects(iconRect)) << w->objectName().toStdString() << " at " << r.x() << "," << r.y();
    }
    EXPECT_GT(controls, 20);
    EXPECT_GE(central->mapTo(d.get(), QPoint(0, 0)).y(), iconRect.bottom());
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR"))   // the corner, to look at
        d->grab().save(qEnvironmentVariable("OVX_SHOT_DIR") + "/polar-dialog.png");
}

TEST_F(PolarDialog, NetListFollowsTheUnits)
{
    struct Case { const char* what; int central, mobile; bool carPlaced; QStringList rows; bool draw; };
    const Case cases[] = {
        {"one common net", 1, 2, true, {FixedText("Net 1", kNetNameLength)}, true},
        {"no common net", 2, 3, true, {"Немає спільної мережі"}, false},
        {"an unplaced unit", 1, 3, false, {"Немає спільної мережі"}, false},
        {"the same unit twice", 1, 1, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Units(3).flags = c.carPlaced ? 1 : 0;
        auto d = Open(c.central, c.mobile);
        QStringList rows;
        for (int i = 0; i < d->Combo3->count(); ++i)
            rows << d->Combo3->itemText(i);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(d->Command1->isEnabled(), c.draw);
        // Draw with an incomplete choice stores nothing and runs nothing.
        if (!c.draw) {
            PlotUnits = {9, 9, 9};
            d->Command1->click();
            EXPECT_EQ(p->fx->calls, 0);
        }
    }
}

TEST_F(PolarDialog, UnitButtonsShowOneTable)
{
    SaveIniSetting("CovLow", "-107");
    SaveIniSetting("CovHigh", "-67");
    UnderEachLocale([&](const QString&) {
        auto d = Open();
        struct Row { int unit; const char* low; const char* high; };
        const Row rows[] = {{1, "-107.0", "-67.0"}, {2, "1.0000", "100.0000"}, {0, "1", "40"}, {3, "50", "200"}};
        for (const Row& r : rows) {
            SCOPED_TRACE(r.unit);
            d->Option1[size_t(r.unit)]->click();
            EXPECT_EQ(d->Text6->text(), Local(r.low));
            EXPECT_EQ(d->Text7->text(), Local(r.high));
            EXPECT_FALSE(IsRed(d->Text6));
        }
    });
}

TEST_F(PolarDialog, AutomaticThresholdsFollowTheReceiver)
{
    SaveIniSetting("CovAutoset", "1");
    // Hill sends to Car (system 2, -110 dBm): the boxes keep their span.
    auto d = Open(1, 3);
    d->Option2[0]->click();
    d->Option1[1]->click();
    EXPECT_FALSE(d->Text6->isEnabled());
    d->Text6->setText(Local("-107"));
    d->Text7->setText(Local("-67"));
    d->Command1->click();
    EXPECT_EQ(CentralReceives, 0);
    EXPECT_FLOAT_EQ(CovLow, -110);
    EXPECT_FLOAT_EQ(CovHigh, -70);

    // In S-units the box is disabled, still disables both thresholds, and Draw
    // takes the boxes as the unit button wrote them.
    CovLow = -107;
    CovHigh = -67;
    SaveIniSetting("CovLow", "-107");
    SaveIniSetting("CovHigh", "-67");
    auto s = Open(1, 3);
    s->Option1[0]->click();
    EXPECT_TRUE(s->Check5->isChecked());
    EXPECT_FALSE(s->Check5->isEnabled());
    EXPECT_FALSE(s->Text6->isEnabled());
    EXPECT_FALSE(s->Text7->isEnabled());
    s->Command1->click();
    EXPECT_FLOAT_EQ(CovLow, 1);
    EXPECT_FLOAT_EQ(CovHigh, 40);
}

TEST_F(PolarDialog, WorstDirectionWithEqualGainsMakesTheCentralUnitReceive)
{
    // The dialog's choice, as the plot finds it when it starts (the plot itself
    // then takes A -> B on a tie).
    int16_t chosen = -1;
    CoverageRunHooks.askRedrawGrey = [&](const CoverageTarget&) { chosen = CentralReceives; };
    auto d = Open(1, 2);   // both on system 1 in Net 1
    d->Option2[2]->click();
    d->Command1->click();
    CoverageRunHooks.askRedrawGrey = nullptr;
    EXPECT_EQ(CovDir, 2);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(CentralReceives, 0);
}

TEST_F(PolarDialog, ControlRules)
{
    // A sector of 0..360 in steps of 0.5 hides the data box; a step of 1 shows it.
    auto d = Open();
    d->show();
    d->Text1->setText("0");
    d->Text2->setText("360");
    d->Text3->setText(Local("0.5"));
    EXPECT_FALSE(d->Check11->isVisible());
    d->Text3->setText("1");
    EXPECT_TRUE(d->Check11->isVisible());

    // An inner radius above the outer one: both red, and Draw holds it to the outer.
    d->Text2->setText("20");
    d->Text3->setText("5");
    d->Text5->setText("20");
    d->Text8->setText("30");
    EXPECT_TRUE(IsRed(d->Text8));
    EXPECT_TRUE(IsRed(d->Text5));
    d->Command1->click();
    EXPECT_FLOAT_EQ(DMax, 20);
    EXPECT_FLOAT_EQ(DMin, 20);

    // dBuV/m at loading clears the net style; the box stays disabled meanwhile.
    ThresholdMode = 3;
    PlotFlags = int16_t(PlotFlags | PlotFlag::NetStyle);
    AreaStyle = kAreaFill;
    auto f = Open();
    EXPECT_EQ(PlotFlags & PlotFlag::NetStyle, 0);
    EXPECT_FALSE(f->Check10->isChecked());
    EXPECT_FALSE(f->Check10->isEnabled());
    f->Option1[1]->click();
    EXPECT_TRUE(f->Check10->isEnabled());
    f->Option1[3]->click();
    EXPECT_FALSE(f->Check10->isEnabled());

    // "B" twice gives the first look back; Contour 2 only while the caption is bold.
    EXPECT_TRUE(f->Command4->font().bold());
    f->Check1[1]->setChecked(true);
    f->Command4->click();
    EXPECT_TRUE(f->Check1[1]->font().bold());
    EXPECT_FALSE(f->Command4->font().bold());
    f->Option1[1]->click();
    f->Command1->click();
    EXPECT_EQ(Contour, 2);
    auto g = Open();
    EXPECT_TRUE(g->Check1[1]->font().bold());   // loaded from Contour 2
    g->Command4->click();
    EXPECT_FALSE(g->Check1[1]->font().bold());
    EXPECT_TRUE(g->Command4->font().bold());
    g->Command1->click();
    EXPECT_EQ(Contour, 1);
}

TEST_F(PolarDialog, NothingToDrawStoresTheStyleAndStaysOpen)
{
    SaveIniSetting("CovLow", "-90");
    SaveIniSetting("CovHigh", "-60");
    auto d = Open();
    d->show();
    d->Check1[1]->setChecked(false);
    d->Check1[2]->setChecked(false);
    d->Option2[1]->click();
    d->Option1[2]->click();
    d->Text1->setText("100");
    d->Text5->setText("7");
    d->Command1->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(PlotUnits.unitA, 1);
    EXPECT_EQ(PlotUnits.net, 1);
    EXPECT_EQ(CovDir, 1);
    EXPECT_EQ(ThresholdMode, 2);
    EXPECT_EQ(Contour, 0);
    EXPECT_EQ(AreaStyle & kAreaFill, 0);
    EXPECT_FLOAT_EQ(CovLow, -90);
    EXPECT_FLOAT_EQ(CovHigh, -60);
    EXPECT_FLOAT_EQ(AztMin, 0);
    EXPECT_FLOAT_EQ(DMax, 50);
    EXPECT_EQ(p->fx->calls, 0);
}

TEST_F(PolarDialog, CancelAndEscWriteTheSixKeysAndRunNothing)
{
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "Cancel");
        DialogProject::ResetCoverageState();
        testsupport::writeBytes(SettingsFilePath, QByteArray());
        auto d = Open();
        d->show();
        d->Check7->setChecked(true);   // small outline: at once
        d->Check5->setChecked(false);
        if (esc)
            QTest::keyClick(d.get(), Qt::Key_Escape);
        else
            d->Command3->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_NE(PlotFlags & PlotFlag::Small, 0);
        EXPECT_EQ(GetIniSetting("CovLow", "?"), "-107");
        EXPECT_EQ(GetIniSetting("CovHigh", "?"), "-67");
        EXPECT_EQ(GetIniSetting("CovDir", "?"), "2");
        EXPECT_EQ(GetIniSetting("CovAntDraw", "?"), "0");
        EXPECT_EQ(GetIniSetting("CovIndex", "?"), "0");
        EXPECT_EQ(GetIniSetting("CovAutoset", "?"), "0");
        EXPECT_EQ(p->fx->calls, 0);
    }
}

TEST_F(PolarDialog, ColourButtonAndPatternViewer)
{
    // The colour scale editor as the program registers it, cancelled each time.
    struct Seen {
        int kind;
        QString title;
        double level1;
        QObject* owner;
    };
    QList<Seen> seen;
    RegisterColourScaleEditor();
    WindowShownHook = [&seen](const QString& name, QObject* w, WindowShow) {
        if (name == QLatin1String("frmAntenna"))
            PatternViewerOpenings.append(PatternViewerRequest());
        if (auto* e = qobject_cast<frmColors*>(w)) {
            seen.append({e->Kind(), e->windowTitle(), CheckRangeValue(e->Text1[1]->text()), e->parent()});
            e->Command3->click();
        }
    };
    // Rainbow: the levels from the boxes, not rounded, and the editor opens.
    auto d = Open();
    d->Check1[2]->setChecked(true);
    d->Check3->setChecked(true);
    d->Option1[1]->click();
    d->Text6->setText(Local("-107.3"));
    d->Text7->setText(Local("-67"));
    d->Command2[2]->click();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].kind, 1);
    EXPECT_EQ(seen[0].title, "Кольори веселки");
    EXPECT_EQ(seen[0].owner, d.get()) << "the editor belongs to the dialog that opened it";
    EXPECT_NEAR(LevelValues[1], -107.3 + 4.03, 1e-4);
    EXPECT_NEAR(seen[0].level1, -107.3 + 4.03, 1e-4);
    // Net style: kind 3 with the box's caption.
    d->Check1[3]->setChecked(true);
    d->Check10->setChecked(true);
    d->Command2[2]->click();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].kind, 3);
    EXPECT_EQ(seen[1].title, "Стиль цієї мережі");
    EXPECT_EQ(seen[1].owner, d.get());
    // A single colour: the colour dialog through the prompt sink.
    d->Check10->setChecked(false);
    d->Check3->setChecked(false);
    PromptAnswer red;
    red.accepted = true;
    red.value = QColor(255, 0, 0);
    QueuePromptAnswer(red);
    d->Command2[2]->click();
    EXPECT_EQ(d->FillColorChoice, 0x0000FF);
    EXPECT_EQ(seen.size(), 2);
    ResetWindowRegistry();
    // The viewer with -2 and the central antenna.
    d->Combo1->setCurrentIndex(d->Combo1->findText("yagi.ant"));
    d->Text4->setText("30");
    d->Command5->click();
    ASSERT_EQ(PatternViewerOpenings.size(), 1);
    EXPECT_EQ(PatternViewerOpenings[0].viewAzimuth, -2);
    EXPECT_EQ(PatternView.ViewAzimuth, -2);
    EXPECT_EQ(PatternViewerOpenings[0].file, "yagi.ant");
    EXPECT_FLOAT_EQ(PatternViewerOpenings[0].azimuth, 30);
}

TEST_F(PolarDialog, PointedNetAntennaShowsTheAzimuthToItsTarget)
{
    NetMemberAzimuth(1, 1) = 10002;   // Hill points at Tower
    NetMemberSystem(1, 1) = 2;         // whose system has the yagi
    PlotFlags = int16_t(PlotFlags | PlotFlag::NetAntenna);
    auto d = Open(1, 2);
    ASSERT_TRUE(d->Check8->isChecked());
    EXPECT_FALSE(d->Combo1->isEnabled());
    EXPECT_EQ(d->Combo1->currentText(), "yagi.ant");
    EXPECT_EQ(PatternFile, "yagi.ant");
    double expected = 0;
    if (testsupport::haveTool("GeodSolve")) {
        const QByteArray line = QStringLiteral("%1 %2 %3 %4\n")
                                    .arg(Units(1).lat, 0, 'f', 8).arg(Units(1).lon, 0, 'f', 8)
                                    .arg(Units(2).lat, 0, 'f', 8).arg(Units(2).lon, 0, 'f', 8)
                                    .toLatin1();
        const QByteArray out = testsupport::runProgram("GeodSolve", {"-i", "-e", "6367000", "0"}, nullptr, line);
        expected = out.split(' ').value(0).toDouble();
        if (expected < 0)
            expected += 360;
    } else {
        GTEST_SKIP() << "GeodSolve is not installed";
    }
    EXPECT_NEAR(AntAzt, std::nearbyint(expected * 10) / 10, 1e-4);
    EXPECT_EQ(d->Text4->text(), testsupport::localNumber(QString::number(std::nearbyint(expected * 10) / 10)));
}

TEST_F(PolarDialog, PreviewRingsOnFixedCircles)
{
    auto d = Open();
    d->Check1[1]->setChecked(false);
    d->Check1[2]->setChecked(true);
    d->Check1[3]->setChecked(true);
    d->Check10->setChecked(true);
    // With u = 0 every row lies on a circle of (13 - d) R / 24, R = 36.5, around
    // (36.5, 36.5): red between rows 0 and 1, yellow to row 6, green inside.
    auto row = [](int r) { return (13 - r) * 36.5 / 24; };
    const QImage solid = d->PreviewImage();
    int red = 0, yellow = 0, green = 0;
    for (int y = 0; y < solid.height(); ++y)
        for (int x = 0; x < solid.width(); ++x) {
            const double dist = std::hypot(x + 0.5 - 36.5, y + 0.5 - 36.5);
            const QRgb c = solid.pixel(x, y) & 0xFFFFFF;
            if (c == 0xFF0000u) {
                ++red;
                EXPECT_TRUE(dist > row(1) - 1.5 && dist < row(0) + 1.5) << x << "," << y;
            } else if (c == 0xFFFF00u) {
                ++yellow;
                EXPECT_TRUE(dist > row(6) - 1.5 && dist < row(1) + 1.5) << x << "," << y;
            } else if (c == 0x00FF00u) {
                ++green;
                EXPECT_LT(dist, row(6) + 1.5) << x << "," << y;
            } else {
                EXPECT_TRUE(dist > row(0) - 1.5 || dist < row(12) + 1.5) << x << "," << y;
            }
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(yellow, 400);
    EXPECT_GT(green, 250);
    // Without "Суцільний" the colour is ANDed with the relief beneath.
    d->Check10->setChecked(false);
    d->Check1[3]->setChecked(false);
    d->Check3->setChecked(false);
    d->FillColorChoice = 0x00FFFF;   // yellow
    d->DrawCov();
    const QImage tinted = d->PreviewImage();
    int anded = 0;
    for (int y = 0; y < tinted.height(); ++y)
        for (int x = 0; x < tinted.width(); ++x) {
            const QRgb c = tinted.pixel(x, y);
            const double dist = std::hypot(x + 0.5 - 36.5, y + 0.5 - 36.5);
            if (dist < row(0) - 1.5 && dist > row(12) + 1.5) {
                EXPECT_EQ(qBlue(c), 0);
                EXPECT_EQ(qRed(c), qGreen(c));
                anded += qRed(c) > 50 && qRed(c) < 255;
            }
        }
    EXPECT_GT(anded, 500);
    SaveDialogPicture(d.get(), "polar_dialog.png");
}

// The rainbow preview shows the colours of the signal legend: ring o, counted
// from the outside, the colour of level o; with the default palette and with a
// colour file of all "0000FF" levels (red).
TEST_F(PolarDialog, RainbowRingsShowTheColoursOfTheLegend)
{
    const LevelPaletteKeeper keeper;
    auto d = Open();
    d->Check1[1]->setChecked(false);
    d->Check1[2]->setChecked(true);
    d->Check1[3]->setChecked(true);
    d->Check10->setChecked(false);
    d->Check3->setChecked(true);
    RainbowNbCol = 12;
    auto row = [](int r) { return (13 - r) * 36.5 / 24; };
    for (int palette = 0; palette < kLegendCheckPalettes; ++palette) {
        SCOPED_TRACE(palette);
        UseLegendCheckPalette(palette);
        d->DrawCov();
        const QImage rings = d->PreviewImage();
        const LegendSwatches legend(1);
        for (int o = 1; o <= 10; ++o) {
            // The colour most pixels well inside the ring show.
            std::map<QRgb, int> seen;
            for (int y = 0; y < rings.height(); ++y)
                for (int x = 0; x < rings.width(); ++x) {
                    const double dist = std::hypot(x + 0.5 - 36.5, y + 0.5 - 36.5);
                    if (dist > row(o + 1) + 0.4 && dist < row(o) - 0.4)
                        ++seen[rings.pixel(x, y) & 0xFFFFFF];
                }
            ASSERT_FALSE(seen.empty()) << o;
            const auto most = std::max_element(seen.begin(), seen.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_TRUE(legend.Shows(o, most->first)) << "ring " << o;
            if (palette == 1)
                EXPECT_EQ(most->first, 0xFF0000u) << "ring " << o;
        }
    }
}

TEST_F(PolarDialog, ShiftReleaseOpensTheConverter)
{
    auto d = Open();
    d->show();
    QLineEdit* got = nullptr;
    ShowUnitConverterHook = [&](QLineEdit* box) { got = box; };
    QTest::mouseRelease(d->Text5, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(got, d->Text5);
    EXPECT_EQ(ConversionKind, 0);
    QTest::mouseRelease(d->Text9, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(got, d->Text9);
    EXPECT_EQ(ConversionKind, 2);
}

TEST_F(PolarDialog, DrawUnloadsThenPlotsOnTheMap)
{
    auto d = Open(1, 2);
    d->show();
    d->Check3->setChecked(false);
    d->FillColorChoice = 0x00FF00;
    d->Option1[1]->click();
    d->Check5->setChecked(false);
    d->Text6->setText(Local("-150"));
    d->Text7->setText(Local("-40"));
    d->Combo1->setCurrentIndex(d->Combo1->findText("panel.ant"));
    bool openDuringRun = true;
    QString savedDuringRun;
    auto engine = LinkMarginEngine;
    LinkMarginEngine = [&, engine] {
        openDuringRun = d->isVisible();
        savedDuringRun = GetIniSetting("CovDir", "");
        return engine();
    };
    d->Command1->click();
    EXPECT_FALSE(openDuringRun);
    EXPECT_EQ(savedDuringRun, "2");
    EXPECT_GT(p->fx->calls, 0);
    EXPECT_EQ(PlotUnits.unitA, 1);
    EXPECT_EQ(PlotUnits.unitB, 2);
    EXPECT_EQ(PlotUnits.net, 1);
    EXPECT_EQ(UnitAntennaFile(1), "panel.ant");
    EXPECT_GT(p->fx->CountPixels(qRgb(0, 255, 0)), 20);
    EXPECT_EQ(StatusText.left(16), "Площа покриття =");

    // A run that is stopped answers False and is not reported as done.
    p->fx->UseFreeSpace(2);
    auto s = Open(1, 2);
    s->Command1->click();
    EXPECT_NE(StatusText, "Завершено.");
    EXPECT_FALSE(StatusText.startsWith("Площа"));
}

TEST_F(PolarDialog, EqualThresholdsPlotWithoutDividingByZero)
{
    for (bool rainbow : {true, false}) {
        SCOPED_TRACE(rainbow);
        auto d = Open(1, 2);
        d->Option1[1]->click();
        d->Check5->setChecked(false);
        d->Check3->setChecked(rainbow);
        d->Text6->setText(Local("-80"));
        d->Text7->setText(Local("-80"));
        d->Command1->click();
        EXPECT_FLOAT_EQ(CovLow, CovHigh);
        EXPECT_EQ(StatusText.left(16), "Площа покриття =");
    }
}

}  // namespace

// Draw's stores and the rainbow levels, one table.
TEST_F(PolarDialog, DrawTable)
{
    struct Case {
        const char* what;
        int unit;
        const char* low;
        const char* high;
        float covLow, covHigh;
        std::array<float, 11> levels;
    };
    const Case cases[] = {
        {"microvolts", 2, "1", "100", -107, -67,
         {1, 1.58f, 2.51f, 3.98f, 6.31f, 10, 15.85f, 25.12f, 39.81f, 63.1f, 100}},
        {"dBm", 1, "-107", "-67", -107, -67, {-107, -103, -99, -95, -91, -87, -83, -79, -75, -71, -67}},
        {"S-units", 0, "1", "40", 1, 40, {1, 4.9f, 8.8f, 12.7f, 16.6f, 20.5f, 24.4f, 28.3f, 32.2f, 36.1f, 40}},
    };
    UnderEachLocale([&](const QString&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            auto d = Open();
            d->Check1[2]->setChecked(true);
            d->Check3->setChecked(true);
            d->Check5->setChecked(false);
            d->Option1[size_t(c.unit)]->click();
            d->Text6->setText(Local(c.low));
            d->Text7->setText(Local(c.high));
            d->Command1->click();
            EXPECT_FLOAT_EQ(CovLow, c.covLow);
            EXPECT_FLOAT_EQ(CovHigh, c.covHigh);
            EXPECT_EQ(ColorArea, 0);
            for (int k = 0; k <= 10; ++k)
                EXPECT_FLOAT_EQ(LevelValues[size_t(k)], c.levels[size_t(k)]) << k;
        }
    });
}
