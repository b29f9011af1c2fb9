// The observation view and flights: what the engine's renderer receives (a
// recording engine), the observation window, the eyes of a stereo pair, the
// flight's frame files, playback in the animation window on an injected clock,
// and the parameters dialog.
#include "engine/view3d_engine.h"
#include "network/netmodel.h"
#include "network/netservices.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/ui/picwindow.h"
#include "platform/numeric.h"
#include "platform/clock.h"
#include "platform/promptsink.h"
#include "radio/linkstate.h"
#include "radio/observation.h"
#include "radio/settings_vars.h"
#include "radio/ui/animate_window.h"
#include "radio/ui/commands.h"
#include "render/drawmap.h"
#include "render/settings_vars.h"
#include "render/view3d.h"
#include "runtime/commandindex.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "runtime/ui/helpers_widgets.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr double kDeg = 0.017453292519943278;

void Key(QWidget* w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

class Observation : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        SetProgramFolder(dir);
        SettingsFilePath = dir + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
        log = dir + "/3d.log";
        qputenv("OVX_RECORD3D_FILE", QFile::encodeName(log));
        UseEngine(OVX_RECORD_ENGINE_DIR);
        ClearPrompts();
        RunLevel = 0;
        NewPictureFlag = 0;
        ObservationWindowCount = 0;
        View3D = View3DType();
        FixElevThreshold = 0;
        Def_h1 = 10;
        Def_h2 = 30;
        // A 10 km map of 50 x 1000 cells (upper bounds), flat at 200 m.
        ElevationGrid.Redim(51, 1001);
        ElevationGrid.Fill(200);
        MapRecord = {};
        MapRecord.lon = 30;
        MapRecord.lat = 50;
        MapRecord.size = 10;
        ComputeMapCorners(MapRecord);
        InitNetData(1, 3, 1);
        Units(1).name = " Альфа ";
        Units(2).name = "Бета  ";
        Units(1).elevation = Units(2).elevation = 200;
        Place(1, 10, 900);   // picture pixels
        Place(2, 40, 100);
        map = WindowOf(OpenPicture(QString(), -1, true));
        FreeDib(map->dib);
        map->dib = NewWhiteDib(51, 1001);
        map->PicCls();
        map->Pictype = 1;
        map->Source = "Relief.map";
        map->lon1 = map->lon4 = MapCorners.lon1;
        map->lon2 = map->lon3 = MapCorners.lon2;
        map->lat1 = map->lat2 = MapCorners.lat1;
        map->lat3 = map->lat4 = MapCorners.lat3;
        ResetWindowRegistry();
        RegisterFlightWindows();
    }
    void TearDown() override
    {
        qunsetenv("OVX_RECORD3D_FILE");
        qunsetenv("OVX_RECORD3D_ROW");
        UseEngine(QString());
        OperationHooks.ProcessEvents = nullptr;
        NetServices.ScreenMetrics = nullptr;
        SetMonotonicSource({});
        ResetWindowRegistry();
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ElevationGrid.Redim(1, 1);
        RunLevel = 0;
        NewPictureFlag = 0;
        ClearPrompts();
        SettingsFilePath.clear();
    }
    static void UseEngine(const QString& folder)
    {
        EngineFolder = folder;
        EngineUnload();
    }
    // Puts a unit at picture pixel (x, y) of the 51 x 1001 map picture.
    static void Place(int unit, double x, double y)
    {
        Units(unit).lon = float(MapCorners.lon1 + x / 50 * (double(MapCorners.lon2) - MapCorners.lon1));
        Units(unit).lat = float(MapCorners.lat1 - y / 1000 * (double(MapCorners.lat1) - MapCorners.lat3));
    }
    // The recorded calls, each as its numbers.
    std::vector<std::vector<double>> Calls()
    {
        std::vector<std::vector<double>> out;
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.value(0) != "drawpic3D")
                continue;
            std::vector<double> v;
            for (int i = 1; i < parts.size(); ++i)
                v.push_back(parts[i].toDouble());
            out.push_back(v);
        }
        return out;
    }
    // Fields of a recorded call.
    enum { NX, NY, TW, TH, OW, OH, SIZE, ANGLE, HALF, EX, EY, EH, TX, TY, TH2, C1, C2, C3 };
    // The unit's pixel as the picture places it.
    QPointF PixelOf(int unit)
    {
        float x = 0, y = 0;
        EXPECT_TRUE(LatLonToPixel(FrameOfPicture(map), Units(unit).lon, Units(unit).lat, x, y));
        return {x, y};
    }

    QString dir, log;
    frmPic* map = nullptr;
};

TEST_F(Observation, PlainAndStereoViewsGiveTheEngineTheirEyesAndColours)
{
    PictureBox box(QStringLiteral("Picture1"));
    box.Resize(64, 48);
    PictureBox* target = &box;
    DrawObservationView(target, 0, 1, 2, 40, false, 0);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    const QPointF a = PixelOf(1), b = PixelOf(2);
    const std::vector<double>& c = calls[0];
    EXPECT_EQ(c[NX], 51);
    EXPECT_EQ(c[NY], 1001);
    EXPECT_EQ(c[TW], 51);
    EXPECT_EQ(c[OW], 64);
    EXPECT_EQ(c[OH], 48);
    EXPECT_FLOAT_EQ(c[SIZE], 10);
    EXPECT_FLOAT_EQ(c[ANGLE], float(40 * kDeg));
    EXPECT_EQ(c[HALF], 0.5);
    EXPECT_FLOAT_EQ(c[EX], float(a.x()));
    EXPECT_FLOAT_EQ(c[EY], float(a.y()));
    EXPECT_EQ(c[EH], 210);   // Def_h1 + ground
    EXPECT_FLOAT_EQ(c[TX], float(b.x()));
    EXPECT_EQ(c[TH2], 230);
    EXPECT_EQ(c[C1], 166 + 256 * 202 + 65536 * 240);
    EXPECT_EQ(c[C2], 20 + 256 * 100 + 65536 * 20);
    EXPECT_EQ(c[C3], 0);
    EXPECT_EQ(box.Picture.isNull(), true) << "a free box is not committed";
    EXPECT_TRUE(PictureWindows().size() == 1) << "no window opened";

    // The stereo pair: 20 m on a 10 km map of 1000 rows is 2 cells each way.
    QFile::remove(log);
    DrawObservationView(target, 0, 1, 2, 40, true, 0);
    calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    const double theta = std::atan2(b.y() - a.y(), b.x() - a.x());
    const double t = theta < 0 ? theta + 2 * M_PI : theta;
    EXPECT_NEAR(calls[0][EX], a.x() + 2 * std::sin(t), 1e-3);
    EXPECT_NEAR(calls[0][EY], a.y() - 2 * std::cos(t), 1e-3);
    EXPECT_NEAR(calls[1][EX], a.x() - 2 * std::sin(t), 1e-3);
    EXPECT_NEAR(calls[1][EY], a.y() + 2 * std::cos(t), 1e-3);
    const double red[3] = {200, 50, 255}, cyan[3] = {256 * 200 + 65536 * 200, 256 * 50 + 65536 * 50, 256 * 255 + 65536 * 255};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(calls[0][C1 + k], red[k]);
        EXPECT_EQ(calls[1][C1 + k], cyan[k]);
    }

    // Heights at or above a non-zero threshold are above sea level already.
    QFile::remove(log);
    FixElevThreshold = 20;
    DrawObservationView(target, 0, 1, 2, 40, false, 0);
    calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][EH], 210);
    EXPECT_EQ(calls[0][TH2], 30);
}

TEST_F(Observation, TheMarkerShowsWhenTheTargetRowIsBelowTheCentre)
{
    PictureBox box(QStringLiteral("Picture1"));
    box.Resize(64, 48);
    PictureBox* target = &box;
    struct Case {
        const char* row;
        bool marked;
    };
    for (const Case c : {Case{"40", true}, Case{"24", true}, Case{"47", true}, Case{"23", false}, Case{"48", false}}) {
        qputenv("OVX_RECORD3D_ROW", c.row);
        DrawObservationView(target, 0, 1, 2, 40, false, 0);
        // The white ring of radius 5 around the centre (32, 24).
        EXPECT_EQ((box.Image.pixel(37, 24) & 0xFFFFFF) == 0xFFFFFF, c.marked) << c.row;
        EXPECT_EQ(box.Image.pixel(0, 0) & 0xFFFFFF, 0x404040u) << c.row;
    }
}

// The engine itself, on the flat 10 km map seen from 1.4 km above it: Бета lies
// about 10 degrees below the eye, outside a level view even at 40 degrees.
class ObservationDrawn : public Observation {
protected:
    void SetUp() override
    {
        Observation::SetUp();
        UseEngine(OVX_ENGINE_DIR);
        Units(1).elevation = 1600;   // the eye at 1610 m, the target at 230 m, 8 km apart
    }
    // Saves the picture for a look when OVX_SHOT_DIR names a folder.
    static void Shot(const QImage& image, const QString& name)
    {
        const QString dir = qEnvironmentVariable("OVX_SHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            image.save(dir + "/" + name);
    }
    static constexpr QRgb kSky = 0xA6CAF0, kBeyond = 0x146414, kGround = 0xFFFFFF;   // the white map picture
};

TEST_F(ObservationDrawn, TheViewLooksDownAtTheTargetAndMarksItWhereItIs)
{
    PictureBox box(QStringLiteral("Picture1"));
    box.Resize(160, 120);
    PictureBox* target = &box;
    const int cx = 80, cy = 60;
    for (float angle : {5.0f, 10.0f, 20.0f, 40.0f, 80.0f}) {
        SCOPED_TRACE(angle);
        DrawObservationView(target, 0, 1, 2, angle, false, 0);
        const QImage& image = box.Image;
        Shot(image, QStringLiteral("observation_%1.png").arg(angle));
        // The mark: the black ring of radius 3 round the centre, inside the picture.
        EXPECT_EQ(image.pixel(cx + 3, cy) & 0xFFFFFF, 0u);
        EXPECT_EQ(image.pixel(cx - 3, cy) & 0xFFFFFF, 0u);
        // The target's own ground round it: the map below it, no sky above it.
        EXPECT_EQ(image.pixel(cx, cy + 8) & 0xFFFFFF, kGround);
        EXPECT_NE(image.pixel(cx, cy - 8) & 0xFFFFFF, kSky);
        // The sky, if any, only at the top.
        EXPECT_NE(image.pixel(cx, 119) & 0xFFFFFF, kSky);
    }
}

// The red and cyan pictures of a stereo pair each fill the whole box: every
// column of the pair shows both, away from the target's mark (black); a pair
// stopped half-way never reaches the box.
TEST_F(ObservationDrawn, TheStereoPairHasNoUnfilledColumn)
{
    NetServices.ScreenMetrics = [] { return ScreenMetricsRecord{}; };   // 1024 x 768
    NewPictureFlag = -1;
    PictureBox* target = nullptr;
    DrawObservationView(target, 0, 1, 2, 40, true, 0);
    ASSERT_EQ(PictureWindows().size(), 2);
    PicDoc* w = PictureWindows().last();
    ASSERT_EQ(target, w->Picture1);
    const QImage image = w->Picture1->Image;
    Shot(image, QStringLiteral("observation_stereo.png"));
    ASSERT_EQ(image.width(), 973);
    const int cx = int(RoundEven(image.width() / 2.0)), cy = int(RoundEven(image.height() / 2.0));
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            if (std::abs(x - cx) <= 6 && std::abs(y - cy) <= 6)
                continue;
            const QRgb p = image.pixel(x, y);
            ASSERT_TRUE(qRed(p) > 0 && qGreen(p) > 0 && qBlue(p) > 0) << x << ", " << y << ": " << std::hex << p;
        }

    // A stop while the right (cyan) eye is rendered, 40 columns in: no half pair
    // reaches the box, so no column shows the red eye alone.
    PictureBox box(QStringLiteral("Picture1"));
    box.Resize(160, 120);
    PictureBox* small = &box;
    NewPictureFlag = 0;
    int events = 0;   // while the right eye is rendered (the progress counter is 1)
    OperationHooks.ProcessEvents = [&events] {
        if (OperationProgress.TilesDone == 1 && ++events == 40)
            RunLevel = 0;
    };
    DrawObservationView(small, 0, 1, 2, 40, true, 0);
    OperationHooks.ProcessEvents = nullptr;
    ASSERT_GE(events, 40) << "stopped in the right eye's render";
    int redAlone = 0;
    for (int x = 0; x < 160; ++x)
        for (int y = 0; y < 120; ++y) {
            const QRgb p = box.Image.pixel(x, y);
            redAlone += qRed(p) > 0 && qGreen(p) == 0 && qBlue(p) == 0;
        }
    EXPECT_EQ(redAlone, 0);
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(Observation, ANewObservationWindowIsNamedSizedAndKept)
{
    NetServices.ScreenMetrics = [] { return ScreenMetricsRecord{}; };   // 1024 x 768
    NewPictureFlag = -1;
    PictureBox* target = nullptr;
    DrawObservationView(target, 0, 1, 2, 40, false, 0);
    ASSERT_EQ(PictureWindows().size(), 2);
    PicDoc* w = PictureWindows().last();
    EXPECT_EQ(target, w->Picture1);
    EXPECT_EQ(w->filename, "Показати1.bmp");
    EXPECT_EQ(w->Caption(), "Показати1.bmp");
    EXPECT_EQ(w->Pictype, 4);
    EXPECT_EQ(w->Source, "Вигляд спостереження з Альфа до Бета");
    EXPECT_EQ(w->lon1, Units(1).lon);
    EXPECT_EQ(w->lat2, Units(2).lat);
    EXPECT_EQ(w->Picture1->Width(), 973);
    EXPECT_EQ(w->Picture1->Height(), 576);
    EXPECT_TRUE(w->dib) << "committed";
    EXPECT_EQ(RunLevel, 0);

    // Unit A equal to B, or a unit off the map picture: nothing is drawn.
    QFile::remove(log);
    const int windows = int(PictureWindows().size());
    DrawObservationView(target, 0, 1, 1, 40, false, 0);
    Units(2).lon = MapCorners.lon2 + 1;
    DrawObservationView(target, 0, 1, 2, 40, false, 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(int(PictureWindows().size()), windows);
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(Observation, AFlightWritesItsFramesAndAsksBeforeReplacingThem)
{
    // A 10 km path at 500 m/s and 3 frames a second: 60 frames.
    PathProfile.Heights[1] = 100;
    PathProfile.Heights[2] = 100;
    frmAnimate* anim = qobject_cast<frmAnimate*>(LoadRegisteredWindow("frmAnimate"));
    ASSERT_TRUE(anim);
    PictureBox* target = anim->Picture1;
    DrawObservationView(target, 0, 1, 2, 40, false, 1);
    const QString frames = dir + "/frames/";
    EXPECT_EQ(QDir(frames).entryList({"flig*.bmp"}, QDir::Files).size(), 60);
    EXPECT_TRUE(QFile::exists(frames + "flig0001.bmp"));
    EXPECT_TRUE(QFile::exists(frames + "flig0060.bmp"));
    EXPECT_EQ(anim->windowTitle(), "flig0060.bmp (60/60)");
    EXPECT_EQ(LinkResults.Distance, 10);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 60u);
    const QPointF a = PixelOf(1), b = PixelOf(2);
    EXPECT_NEAR(calls.back()[EX], a.x() + (b.x() - a.x()) * 59 / 60, 1e-3);
    EXPECT_NEAR(calls.back()[EY], a.y() + (b.y() - a.y()) * 59 / 60, 1e-3);
    // A 24-bit BMP of 320 x 200, read by python.
    int code = -1;
    const QByteArray header = testsupport::runProgram(
        "python3",
        {"-c", "import struct,sys; d=open(sys.argv[1],'rb').read(); "
               "print(d[:2].decode(), *struct.unpack_from('<iiHH', d, 18))",
         frames + "flig0007.bmp"},
        &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(header.trimmed(), "BM 320 200 1 24");

    // Again: No keeps the old frames and draws nothing; Yes removes them all first.
    ASSERT_TRUE(testsupport::writeBytes(frames + "flig0099.bmp", "x"));
    QFile::remove(log);
    QueuePromptButton(MsgAnswer::No);
    DrawObservationView(target, 0, 1, 2, 40, false, 1);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, "Перезаписати flig BMP файли?");
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(QFile::exists(frames + "flig0099.bmp"));
    QueuePromptButton(MsgAnswer::Yes);
    View3D.FlightSpeed = 1000;   // 30 frames
    DrawObservationView(target, 0, 1, 2, 40, false, 1);
    EXPECT_EQ(QDir(frames).entryList({"flig*.bmp"}, QDir::Files).size(), 30);
    EXPECT_FALSE(QFile::exists(frames + "flig0099.bmp"));
}

TEST_F(Observation, FrameCountsAndAnUnwritableFolder)
{
    struct Case {
        double length;
        float speed, fps;
        int frames;
    };
    const Case cases[] = {{10000, 500, 3, 60},  {10000, 0.5f, 0.001f, 10}, {50, 500, 3, 0},
                          {1e6, 1, 0.04f, 0},   {500, 1, 3, 1500},        {1e6, 0.1f, 10, 0},
                          {250, 500, 3, 2},     {417, 500, 3, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(FlightFrameCount(c.length, c.speed, c.fps), c.frames) << c.length << " " << c.speed;
    EXPECT_NEAR(EyeOffsetCells(20, 1000, 10), 2, 1e-12);
    EXPECT_NEAR(EyeOffsetCells(20, 1000, 0.0005f), 20000, 1e-9);
    EXPECT_EQ(FlightFrameName(7), "flig0007.bmp");

    // "frames" is a file: the flight ends with a message naming the folder.
    ASSERT_TRUE(testsupport::writeBytes(dir + "/frames", "not a folder"));
    PathProfile.Heights[1] = 100;
    PathProfile.Heights[2] = 100;
    PictureBox box(QStringLiteral("Picture1"));
    box.Resize(32, 20);
    PictureBox* target = &box;
    DrawObservationView(target, 0, 1, 2, 40, false, 1);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.contains(QDir::toNativeSeparators(dir + "/frames/"))) << AskedPrompts()[0].text.toStdString();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(Observation, PlaybackFollowsTheFramesFoundOnAMonotonicClock)
{
    qint64 now = 86399000;   // a second before midnight: the clock only grows
    SetMonotonicSource([&] { return now; });
    frmAnimate* anim = nullptr;
    std::vector<std::pair<qint64, int>> shown;   // time, slider value when a frame changed
    std::function<void()> script;
    OperationHooks.ProcessEvents = [&] {
        now += 10;
        if (!anim)
            anim = LoadedWindowAs<frmAnimate>("frmAnimate");
        if (script)
            script();
    };

    // No frames: paused at once on frame 1.
    int presses = 0;
    script = [&] {
        if (RunLevel == 2) {
            EXPECT_EQ(anim->HScroll1->maximum(), 1);
            EXPECT_EQ(anim->Command1->text(), "Грати");
            if (presses++ == 0)
                anim->Command1->click();   // tries frame 1 again
            else
                Key(anim, Qt::Key_A);
        }
    };
    PlayFlightFrames(3);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(RunLevel, 0);

    // 250 frames at 3 a second.
    QDir().mkpath(dir + "/frames");
    for (int i = 1; i <= 250; ++i) {
        QImage frame(4, 4, QImage::Format_RGB32);
        frame.fill(qRgb(i, 0, 0));
        ASSERT_TRUE(frame.save(dir + "/frames/" + FlightFrameName(i)));
    }
    int pauses = 0;
    script = [&] {
        const int red = qRed(anim->Picture1->Image.pixel(0, 0));
        if (shown.empty() || shown.back().second != red)
            shown.emplace_back(now, red);
        if (RunLevel == 2 && pauses++ == 0) {
            EXPECT_EQ(anim->HScroll1->maximum(), 251);
            EXPECT_EQ(red, 250);
            anim->Command1->click();   // starts again at frame 1
        } else if (RunLevel == 1 && pauses > 0 && red == 3) {
            Key(anim, Qt::Key_Escape);
        }
    };
    PlayFlightFrames(3);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_FALSE(anim->isVisible()) << "Esc closes the window";
    ASSERT_GE(shown.size(), 250u);
    EXPECT_EQ(shown[0].second, 1);
    EXPECT_EQ(shown[249].second, 250);
    // A frame every third of a second (the fake clock moves 10 ms per event pass).
    EXPECT_NEAR(double(shown[249].first - shown[0].first) / 249, 1000.0 / 3, 15);
    EXPECT_EQ(shown[250].second, 1) << "again from the first frame";
}

TEST_F(Observation, ParametersDialogHoldsItsRangesAndCancelRestores)
{
    auto* d = qobject_cast<frmObs*>(LoadRegisteredWindow("frmObs"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Параметри");
    EXPECT_EQ(d->Text1->text(), "20");
    EXPECT_EQ(d->Text2->text(), "3");
    EXPECT_EQ(d->Text3->text(), "500");
    struct Case {
        QLineEdit* box;
        const char* text;
        float View3DType::*field;
        float want;
        bool red;
    };
    const Case cases[] = {
        {d->Text1, "0", &View3DType::EyeDistance, 0.01f, true},
        {d->Text1, "20000", &View3DType::EyeDistance, 10000, true},
        {d->Text3, "0.01", &View3DType::FlightSpeed, 0.1f, true},
        {d->Text3, "200000", &View3DType::FlightSpeed, 100000, true},
        {d->Text2, "11", &View3DType::FlightFramesPerSecond, 10, true},
        {d->Text2, "abc", &View3DType::FlightFramesPerSecond, 0.1f, true},
        {d->Text2, "5", &View3DType::FlightFramesPerSecond, 5, false},
    };
    for (const Case& c : cases) {
        c.box->setText(c.text);
        EXPECT_FLOAT_EQ(View3D.*c.field, c.want) << c.text;
        EXPECT_EQ(c.box->palette().color(QPalette::Text) == QColor(255, 0, 0), c.red) << c.text;
    }
    d->Command2_Click();
    EXPECT_EQ(View3D.EyeDistance, 20);
    EXPECT_EQ(View3D.FlightSpeed, 500);
    EXPECT_EQ(View3D.FlightFramesPerSecond, 3);
}

}  // namespace

