// The visual horizon on the dialog project's flat 64 x 64 map (100 m ground, 1 km
// per cell) with the observer "Hill" on a 1100 m mountain top in the middle and a
// 1500 m ridge along the east edge: closed forms of the flat-earth-with-drop
// geometry for the azimuths that end at the map's edge, the dip, the chart's red
// dip points and notice, the scales, the corner observer, the read-out, the
// clipboard, the export under C and uk_UA and the two settings keys.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/plots/horizon.h"
#include "coverage/plots/polarsetup.h"
#include "picture/ui/pictureboxview.h"
#include "coverage/plots/ui/frmhorizon.h"
#include "geo/coordtext.h"
#include "geo/cursorinfo.h"
#include "picture/picturebox.h"
#include "platform/codepage.h"
#include "platform/launcher.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"
#include "terrain/cursorreadout.h"
#include "terrain/ui/cursorinfo_ui.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QKeyEvent>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Horizon : ::testing::Test {
    std::unique_ptr<DialogProject> p;
    QString folder;
    void SetUp() override
    {
        p = std::make_unique<DialogProject>();
        folder = p->folder + "/program";
        QDir().mkpath(folder);
        SetProgramFolder(folder);
        SetLaunchRecording(true);
        ClearRecordedLaunches();
        DegreeSign = QStringLiteral("°");
        // The ridge: columns 55..63 (grid x from the west) at 1500 m.
        for (int x = 55; x <= ElevationGrid.UpperX(); ++x)
            for (int y = 0; y <= ElevationGrid.UpperY(); ++y)
                ElevationGrid(x, y) = 1500;
        Units(1).elevation = 1100;   // Hill at picture (32, 32): grid (32, 31)
        SensorH = 10;
        TargetH = 2;
        CurrentUnit = 1;
    }
    void TearDown() override
    {
        SetLaunchRecording(false);
        p.reset();
    }
    // Flat ground at 100 m seen from the eye altitude e at distance d km: the
    // terrain top's angle, falling with the distance up to about 113 km.
    static double FlatAngle(double dKm, double e)
    {
        const double d = dKm * 1000;
        return std::atan((100 - d * d / 12750000.0 - e) / d) / kDeg;
    }
};

TEST(HorizonDip, WorkedValues)
{
    // Values of python's math: -degrees(atan(sqrt((1 + E / 6367000) ** 2 - 1))).
    for (auto [e, dip] : std::vector<std::pair<double, double>>{
             {30, -0.17588547665021748}, {0, 0}, {1110, -1.0697939804802488}})
        EXPECT_NEAR(HorizonDipFor(e), dip, 1e-12) << e;
    EXPECT_NEAR(HorizonDipFor(30), -0.1759, 5e-5);
}

// The azimuth labels never run together: "100120140" came from 20 px apart labels
// of about 20 px.
TEST(HorizonScales, AzimuthLabelsKeepAGap)
{
    EXPECT_EQ(HorizonAzimuthLabelStep(12), 20);
    EXPECT_EQ(HorizonAzimuthLabelStep(19), 40);
    EXPECT_EQ(HorizonAzimuthLabelStep(21), 40);
    EXPECT_EQ(HorizonAzimuthLabelStep(40), 60);
    EXPECT_EQ(HorizonAzimuthLabelStep(500), 180);
    // Every label step keeps 360 labelled.
    for (double w : {5.0, 20.0, 35.0, 55.0})
        EXPECT_EQ(360 % HorizonAzimuthLabelStep(w), 0) << w;
}

TEST(HorizonScales, AutomaticAndManual)
{
    const HorizonScale a = AutomaticHorizonScale(-1.2f, 0.7f, -0.1);
    EXPECT_EQ(a.lowest, -5);
    EXPECT_EQ(a.highest, 5);
    EXPECT_EQ(a.span, 10);
    const HorizonScale dipAbove = AutomaticHorizonScale(-30.f, -20.f, -0.5);   // the dip raises the top
    EXPECT_EQ(dipAbove.span, 40);   // span 30.5
    EXPECT_EQ(dipAbove.lowest, -35);   // Int(-30 - 4.75)
    EXPECT_EQ(dipAbove.highest, 5);
    EXPECT_EQ(AutomaticHorizonScale(-89.f, 89.f, 0).span, 90);
    const HorizonScale m = ManualHorizonScale(2, 1);
    EXPECT_EQ(m.lowest, 2);
    EXPECT_FLOAT_EQ(m.highest, 2.001f);
    const HorizonScale held = ManualHorizonScale(-120, 200);
    EXPECT_EQ(held.lowest, -90);
    EXPECT_EQ(held.highest, 90);
}

TEST_F(Horizon, AnglesTargetsAndTheChart)
{
    frmHorizon w;
    EXPECT_EQ(w.windowTitle(), "Візуальний горизонт");
    EXPECT_EQ(w.Combo1->currentText(), "Hill");
    EXPECT_EQ(w.Combo1->itemText(w.Combo1->count() - 1), "Курсор");
    EXPECT_EQ(w.Label6->text(), "Мінімум (°)");
    EXPECT_TRUE(w.Check1->isChecked());
    EXPECT_FALSE(w.Text2->isEnabled());
    w.Command1_Click();
    ASSERT_EQ(w.ChartLeft, 84);
    const double e = 1110;
    EXPECT_NEAR(w.Result.dip, HorizonDipFor(e), 1e-12);
    // West, north and south end at the map's edge. Hill's cell is (32, 31) with
    // rows from the south; halves round to even, so the last samples lie at 32.5
    // (column -0.5 -> 0), 32 (row 63.5 -> 64 is off) and 31.5 cells.
    EXPECT_NEAR(w.Result.angle[270], FlatAngle(32.5, e), 1e-4);
    EXPECT_NEAR(w.Result.angle[0], FlatAngle(32, e), 1e-4);
    EXPECT_NEAR(w.Result.angle[180], FlatAngle(31.5, e), 1e-4);
    EXPECT_LT(w.Result.angle[270], w.Result.dip);
    // On flat ground every farther sample raises the horizon: the target is the last.
    EXPECT_FLOAT_EQ(w.Result.targetDistance[270], 32500.f);
    EXPECT_NEAR(w.Result.targetLon[270], MapCorners.lon1, 1e-5);
    // East: the ridge's first column (55) at 23 cells is the highest angle.
    EXPECT_NEAR(w.Result.angle[90], std::atan((1500 - 23000.0 * 23000 / 12750000 - e) / 23000) / kDeg, 1e-4);
    EXPECT_GT(w.Result.angle[90], 0);
    // Behind the ridge's edge a 2 m target is hidden: the edge is the farthest target.
    EXPECT_FLOAT_EQ(w.Result.targetDistance[90], 23000.f);
    EXPECT_NEAR(w.Result.targetLon[90], MapCorners.lon1 + 55.0 / 63 * (MapCorners.lon2 - MapCorners.lon1), 1e-5);

    const QImage& chart = w.Picture1Box->Image;
    auto redIn = [&](int a) {
        for (int y = 0; y < chart.height(); ++y)
            if ((chart.pixel(84 + a, y) & 0xFFFFFF) == 0xFF0000)
                return true;
        return false;
    };
    EXPECT_TRUE(redIn(270));
    EXPECT_FALSE(redIn(90));
    int notice = 0;   // "Межі карти нижче ..." along the top
    for (int x = 84; x < 84 + 360; ++x)
        for (int y = 0; y < 12; ++y)
            notice += qGray(chart.pixel(x, y)) < 128;
    EXPECT_GT(notice, 50);
    QString dir = qEnvironmentVariable("OVX_SHOT_DIR");
    if (dir.isEmpty())
        dir = testsupport::scratchDir();
    const QString shot = dir + "/horizon_chart.png";
    chart.save(shot);
    std::cout << "[ PICTURE  ] " << shot.toStdString() << "\n";

    // "Копіювати": the clipboard's image is the chart.
    w.Command2_Click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              chart.convertToFormat(QImage::Format_RGB32));
}

TEST_F(Horizon, CornerObserverAndFreshTargets)
{
    frmHorizon w;
    w.Command1_Click();   // from Hill: every azimuth has targets
    ASSERT_GT(w.Result.targetDistance[0], 0);
    // The cursor at the north-east corner cell (63, 63): north and east have no
    // sample on the grid (63.5 rounds to 64), south-west runs the whole diagonal.
    ElevationGrid(0, 0) = 30000;
    CursorPosition.lon = MapCorners.lon2;
    CursorPosition.lat = MapCorners.lat2;
    CursorPosition.elevation = 1500;
    w.Combo1->setCurrentIndex(w.Combo1->count() - 1);
    EXPECT_EQ(w.Label3->text(), "1500");
    w.Command1_Click();
    ASSERT_EQ(w.ChartLeft, 84);
    for (int a : {0, 90, 360}) {
        EXPECT_FLOAT_EQ(w.Result.angle[size_t(a)], -90.f) << a;
        EXPECT_EQ(w.Result.targetDistance[size_t(a)], 0) << a;
        EXPECT_EQ(w.Result.targetLon[size_t(a)], MapCorners.lon2) << a;
        EXPECT_EQ(w.Result.targetLat[size_t(a)], MapCorners.lat2) << a;
    }
    // The spike at the far corner cell is the horizon. The radial runs the whole
    // diagonal (63 * sqrt 2 = 89.1 cells); its samples at 88.5 and 89 cells fall on
    // that cell, the nearer one is the higher angle.
    const double d = 88.5 * 1000;
    EXPECT_NEAR(w.Result.angle[225], std::atan((30000 - d * d / 12750000 - 1510) / d) / kDeg, 1e-3);

    // An observer off the grid: the chart is emptied and stays empty; the read-out
    // and the export are idle.
    CursorPosition.lon = MapCorners.lon2 + 1;
    w.Command1_Click();
    EXPECT_EQ(w.ChartLeft, 0);
    w.Readout(200);
    EXPECT_EQ(w.Label5->text(), "");
    EXPECT_FALSE(w.Line1.Visible);
    ClearPrompts();
    w.Command3_Click();
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(Horizon, ReadoutScaleAndSettings)
{
    CurrentUnit = 0;   // the first unit
    {
        frmHorizon w;
        EXPECT_EQ(w.Combo1->currentText(), "Hill");
        w.Command1_Click();
        w.Readout(-40);
        EXPECT_TRUE(w.Label5->text().startsWith(" Азимут = 0")) << w.Label5->text().toStdString();
        EXPECT_TRUE(w.Label5->text().contains(" Кут піднесення горизонту = "));
        EXPECT_TRUE(w.Label5->text().contains("  Відстань = ")) << w.Label5->text().toStdString();
        EXPECT_TRUE(w.Line1.Visible);
        EXPECT_EQ(w.Line1.X1, 84);
        w.Readout(2000);
        EXPECT_EQ(w.Line1.X1, 84 + 360);
        EXPECT_TRUE(w.Label5->text().startsWith(testsupport::localNumber(" Азимут = 0.00°"))) << w.Label5->text().toStdString();
        // West: the angle is below the dip, so the read-out shows the dip.
        w.Readout(84 + 270);
        EXPECT_TRUE(w.Label5->text().contains(BoxNumberText(w.Result.dip, "0.0") + "°"));
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Picture1, &left);
        EXPECT_EQ(w.Line1.X1, 84 + 269);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Picture1, &right);
        QCoreApplication::sendEvent(w.Picture1, &right);
        EXPECT_EQ(w.Line1.X1, 84 + 271);
        // The unit's read-out shows the target in the status read-out; "Курсор" does not.
        EXPECT_EQ(LastDecLon, ComputeCursorReadout(w.Result.targetLon[271], w.Result.targetLat[271]).decLon);
        w.Combo1->setCurrentIndex(w.Combo1->count() - 1);
        CursorPosition.lon = Units(2).lon;
        CursorPosition.lat = Units(2).lat;
        w.Command1_Click();
        LastDecLon = "untouched";
        w.Readout(84 + 45);
        EXPECT_EQ(LastDecLon, "untouched");
        EXPECT_TRUE(w.Label5->text().contains("Відстань"));

        // Manual scale with the maximum below the minimum.
        w.Check1->setChecked(false);
        EXPECT_TRUE(w.Text2->isEnabled());
        EXPECT_TRUE(w.Text3->isEnabled());
        w.Text2->setText("3");
        w.Text3->setText("1 x");
        w.close();
    }
    EXPECT_EQ(GetIniSetting("AngleMin", ""), "3");
    EXPECT_EQ(GetIniSetting("AngleMax", ""), "1 x");
    frmHorizon again;
    EXPECT_EQ(again.Text2->text(), "3");
}

TEST_F(Horizon, ExportUnderEachLocale)
{
    UnderEachLocale([&](const QString& point) {
        frmHorizon w;
        w.Command1_Click();
        const QString path = folder + "/a b \"c\";d.txt";
        QFile::remove(path);
        ClearPrompts();
        ClearRecordedLaunches();
        QueuePromptText(path);
        w.Command3_Click();
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].title, "Експортувати горизонт у файл");
        EXPECT_TRUE(AskedPrompts()[0].defaultText.endsWith("горизонт")) << AskedPrompts()[0].defaultText.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark, as the desktop reads it";
        const QString text = QString::fromUtf8(bytes.mid(3));
        QStringList lines = text.split("\r\n");
        ASSERT_EQ(lines.size(), 364);   // 363 lines, each ended by CR LF
        EXPECT_EQ(lines.last(), "");
        EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n")));
        EXPECT_EQ(lines[0], "Спостерігати з\tШирота(°)\tДовгота(°)\tВисота (м)\tВисота по датчику (м)\tВисота цілі (м)");
        EXPECT_EQ(lines[1], "Hill\t" + FormatLat(Units(1).lat) + "\t" + FormatLon(Units(1).lon) + "\t1100" + point
                                + "0\t0010" + point + "0\t0002" + point + "0");
        EXPECT_EQ(lines[2], "Азимут (°)\tКут піднесення (°)\tВідстань (км)\tШирота\tДовгота\tВисота (м)");
        for (int a = 0; a < 360; ++a) {
            const QStringList f6 = lines[3 + a].split('\t');
            ASSERT_EQ(f6.size(), 6) << a;
            EXPECT_EQ(f6[0], QString::asprintf("%03d", a));
            const double angle = w.Result.angle[size_t(a)];
            const double shown = std::fabs(std::max(angle, w.Result.dip));
            QString expected = QString(angle >= 0 ? "+" : "-") + QString::asprintf("%06.3f", shown);
            expected.replace('.', point);
            EXPECT_EQ(f6[1], expected) << a;
        }
        EXPECT_TRUE(lines[3 + 90].split('\t')[5].startsWith("1500"));
        ASSERT_EQ(RecordedLaunches().size(), 1);
        EXPECT_EQ(RecordedLaunches()[0].kind, LaunchCall::Open);
        EXPECT_EQ(RecordedLaunches()[0].target, path);
    });
}

}  // namespace
