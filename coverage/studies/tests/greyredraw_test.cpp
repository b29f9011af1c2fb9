// The grey redraw that a coverage offers before it draws: whatever the answer,
// the coverage goes on to its result. The redraw is an operation of its own (the
// map drawing opens and ends its frame); a plot that asks inside its own frame
// must not take that end for the user's Стій.
#include "coveragefixture.h"

#include "coverage/plots/interference.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/plots/visual.h"
#include "coverage/studies/fresnel.h"
#include "coverage/studies/runservices.h"
#include "network/netdraw.h"
#include "picture/picdoc.h"
#include "picture/picturehost.h"
#include "render/drawmap.h"
#include "render/overlays.h"
#include "runtime/engine.h"
#include "terrain/palette.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "testing/stoppresser.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr int kGreyMapCells = 64;
constexpr int32_t kGreyPlotColour = 0x0000FF;   // red as 0x00BBGGRR
const QString kGreyStoppedText = QStringLiteral("Зупинено користувачем.");

struct GreyRedrawRun : ::testing::Test {
    std::unique_ptr<CoverageFixture> fx;
    int redraws = 0;
    int levelInRedraw = -1;

    void SetUp() override
    {
        fx = std::make_unique<CoverageFixture>(kGreyMapCells, 3);
        BindCoverageServices();
        SetProgramFolder(testsupport::scratchDir() + "/greyredraw");
        QDir().mkpath(ProgramFolder());
        // The map drawing as the program runs it: a frame of its own, begun and
        // ended, that leaves the picture as it was here.
        CoverageRedrawMap = [this](const CoverageTarget&) {
            ++redraws;
            OperationScope draw(OperationCode::DrawMap);
            levelInRedraw = RunLevel;
            return draw.End();
        };
        SaveIniSetting("NotAskGray", "0");
        KeepWithoutAsking = true;   // the result is kept while its frame is up
        ClearPrompts();
        SetStatus("");
        RunLevel = 0;
    }
    void TearDown() override
    {
        CoverageRedrawMap = nullptr;
        SaveIniSetting("NotAskGray", "0");
        KeepWithoutAsking = false;
        RunLevel = 0;
        fx.reset();
    }
    int Drawn() const { return kGreyMapCells * kGreyMapCells - fx->CountPixels(0xFFFFFF); }
};

// The picture the plots draw on: a picture of the program's when set, else the
// fixture's own surface.
PicDoc* plotPicture = nullptr;
CoverageTarget TargetOf(CoverageFixture& fx)
{
    return plotPicture ? CoverageTargetOf(plotPicture) : fx.Target();
}

struct PlotThatAsks {
    const char* name;
    std::function<bool(CoverageFixture&)> run;
};

std::vector<PlotThatAsks> PlotsThatAsk()
{
    return {
        {"polar",
         [](CoverageFixture& fx) {
             PolarRun r;
             r.unitA = 1, r.unitB = 2, r.net = 1;
             r.dMax = 20, r.dMin = 0.01f;
             r.low = float(-107 + 147 - CoverageFixture::FreeSpace(100, 20));   // the disc's edge 20 km out
             r.high = r.low + 40;
             r.areaColour = kGreyPlotColour;
             r.netLineStyle = {175, 181, 129};
             r.patternFile = "omni.ant";
             return PolarCoverage(r, TargetOf(fx), CurrentFeedback());
         }},
        {"interference",
         [](CoverageFixture& fx) {
             fx.Place(1, 16, 32);
             fx.Place(3, kGreyMapCells - 16, 32);
             InterferenceRun r;
             r.wanted = 1, r.interferer = 3, r.mobile = 2, r.net = 1;
             r.thresholdMode = 1;
             r.low = float(40 - CoverageFixture::FreeSpace(100, 20));   // reached 20 km out
             r.high = r.low + 30;
             r.ratio = 0;
             r.colourReached = kGreyPlotColour, r.colourMissed = 0x00FF00, r.colourDelay = 0xFF0000;
             r.cellSize = 1;
             r.flags = PlotFlag::Opaque;
             r.antennas[0].file = r.antennas[1].file = "omni.ant";
             r.threads = 1;
             return InterferenceCoverage(r, TargetOf(fx), CurrentFeedback());
         }},
        {"visual",
         [](CoverageFixture& fx) {
             fx.Place(1, 32, 32);
             VisualRun r;
             r.lon = Units(1).lon, r.lat = Units(1).lat, r.elevation = 100;
             r.sensorHeight = 20;
             r.dMax = 20;
             r.areaStyle = 3;
             r.fillColour = kGreyPlotColour;
             return VisualCoverage(r, TargetOf(fx), CurrentFeedback());
         }},
        {"Fresnel",
         [](CoverageFixture& fx) {
             fx.Place(1, 32, 32);
             FresnelRun r;
             r.unitA = 1, r.unitB = 2, r.net = 1;
             r.dMax = 1000;
             r.fresnelMin = -100, r.fresnelMax = 100;
             r.colour = kGreyPlotColour;
             r.solid = true;
             OperationFeedback fb;
             return FresnelCoverage(r, TargetOf(fx), fb);
         }},
    };
}

// Every plot that offers the grey redraw, answered "Так" (the map redrawn, a
// frame of its own opened and ended inside the plot) and "Ні" twice: the plot
// draws its result either way, and its end is not told as a stop.
TEST_F(GreyRedrawRun, EveryPlotThatAsksDrawsItsResultAfterEitherAnswer)
{
    struct Answer {
        const char* name;
        std::vector<int> buttons;
        int redraws;
    };
    const Answer answers[] = {
        {"Так", {MsgAnswer::Yes}, 1},
        {"Ні, Ні", {MsgAnswer::No, MsgAnswer::No}, 0},
    };
    for (const PlotThatAsks& plot : PlotsThatAsk()) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(testing::Message() << plot.name << ", " << a.name);
            fx.reset();   // the old one's end unsets the engine
            fx = std::make_unique<CoverageFixture>(kGreyMapCells, 3);
            fx->values.Mapmode = 1;
            redraws = 0;
            levelInRedraw = -1;
            KeepWithoutAsking = true;
            ClearPrompts();
            SetStatus("");
            for (const int b : a.buttons)
                QueuePromptButton(b);
            EXPECT_TRUE(plot.run(*fx));
            EXPECT_EQ(QueuedPromptCount(), 0);
            ASSERT_FALSE(AskedPrompts().isEmpty());
            EXPECT_EQ(AskedPrompts().first().text, QStringLiteral("Перемалювати зображення в сірому режимі"));
            EXPECT_EQ(redraws, a.redraws);
            if (a.redraws)
                EXPECT_EQ(levelInRedraw, int(OperationCode::DrawMap));
            EXPECT_GT(Drawn(), 0);
            EXPECT_EQ(fx->commits, 1);
            EXPECT_NE(StatusText, kGreyStoppedText);
            EXPECT_EQ(RunLevel, 0);
        }
    }
}

// Стій pressed while the map is redrawn still stops the plot that asked.
TEST_F(GreyRedrawRun, AStopDuringTheRedrawStillStops)
{
    CoverageRedrawMap = [this](const CoverageTarget&) {
        ++redraws;
        OperationScope draw(OperationCode::DrawMap);
        RequestStop();
        return draw.End();
    };
    fx->values.Mapmode = 1;
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_FALSE(PlotsThatAsk()[2].run(*fx));   // the visual coverage asks inside its frame
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(StatusText, kGreyStoppedText);
}

// A plot around a station off the map draws nothing, asks nothing and says why
// on the status line, naming the station and where it stands (a station left at
// its default 0°, 0° is the common case).
TEST_F(GreyRedrawRun, APlotAroundAStationOffTheMapSaysWhy)
{
    const PlotThatAsks plots[] = {
        {"visual",
         [](CoverageFixture& fx) {
             VisualRun r;
             r.lon = Units(1).lon, r.lat = Units(1).lat, r.observer = Units(1).name;
             r.areaStyle = 3;
             r.fillColour = kGreyPlotColour;
             return VisualCoverage(r, fx.Target(), CurrentFeedback());
         }},
        {"polar", PlotsThatAsk()[0].run},   // around unit 1, wherever it stands
        {"Fresnel",
         [](CoverageFixture& fx) {
             FresnelRun r;
             r.unitA = 1, r.unitB = 2, r.net = 1;
             r.dMax = 1000;
             r.fresnelMin = -100, r.fresnelMax = 100;
             r.colour = kGreyPlotColour;
             OperationFeedback fb;
             return FresnelCoverage(r, fx.Target(), fb);
         }},
    };
    for (const PlotThatAsks& plot : plots) {
        SCOPED_TRACE(plot.name);
        fx.reset();
        fx = std::make_unique<CoverageFixture>(kGreyMapCells, 3);
        fx->values.Mapmode = 1;
        Units(1).lon = 0, Units(1).lat = 0;   // where a new station stands
        Units(1).name = QStringLiteral("Станція 1");
        ClearPrompts();
        SetStatus("");
        redraws = 0;
        EXPECT_FALSE(plot.run(*fx));
        EXPECT_TRUE(AskedPrompts().isEmpty()) << "not even the grey redraw is offered";
        EXPECT_EQ(redraws, 0);
        EXPECT_EQ(Drawn(), 0);
        EXPECT_TRUE(StatusText.contains(QStringLiteral("Станція 1"))) << StatusText.toStdString();
        EXPECT_TRUE(StatusText.contains(QStringLiteral("поза картою"))) << StatusText.toStdString();
        EXPECT_EQ(RunLevel, 0);
    }
}

// A grey redraw that fails (the engine missing) leaves the picture as it was;
// the plot goes on over it, and its end says why the map is not grey.
TEST_F(GreyRedrawRun, ARedrawThatFailsIsToldAtThePlotsEnd)
{
    const QString why = QStringLiteral("OVXENG32.DLL не знайдено: карту не намальовано.");
    CoverageRedrawMap = [&](const CoverageTarget&) {
        ++redraws;
        OperationScope draw(OperationCode::DrawMap);
        RefuseOperation(why);
        return draw.End();
    };
    fx->values.Mapmode = 1;
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_TRUE(PlotsThatAsk()[2].run(*fx));   // the visual coverage
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(fx->values.Mapmode, 1) << "the picture is not the grey map";
    EXPECT_GT(Drawn(), 0);
    EXPECT_EQ(StatusText, why);
}


// A colour map picture drawn by the engine, two stations on it with their marks
// and labels, and the cursor cross: what the planner sees when he starts the
// visual coverage and lets the map be redrawn in grey.
struct GreyRedrawStopped : GreyRedrawRun {
    PicDoc* pic = nullptr;
    QImage shown;   // the picture with the marks, before the coverage
    const std::uint32_t markColour = 0xFF00FF;   // the stations' text colour (toolkit number)

    void SetUp() override
    {
        GreyRedrawRun::SetUp();
        CoverageRedrawMap = nullptr;   // the program's own redraw
        EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);
        EngineUnload();
        QDir(ProgramFolder()).mkpath(QStringLiteral("object"));
        DrawObject = false;
        PictureHost.unitUpperBound = [] { return Units.Upper(); };   // a label for each station
    }
    void TearDown() override
    {
        OperationHooks.ClearPictureOverlays = nullptr;
        OperationHooks.ProcessEvents = nullptr;
        ObjectFileDrawnHook = nullptr;
        DrawObject = false;
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        PictureHost.unitUpperBound = nullptr;
        plotPicture = nullptr;
        EngineFolder.clear();
        EngineUnload();
        GreyRedrawRun::TearDown();
    }

    void Prepare()
    {
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        fx.reset();
        fx = std::make_unique<CoverageFixture>(kGreyMapCells, 3);
        for (int y = 0; y < kGreyMapCells; ++y)   // a slope, so that the map has relief to shade
            for (int x = 0; x < kGreyMapCells; ++x)
                ElevationGrid(x, y) = std::int16_t(100 + 10 * x + 5 * y);
        MapRecord.Mapmode = 1;
        MapRecord.minx = 0;
        MapRecord.maxx = 1000;
        MapRecord.con = 50;
        MapRecord.bri = 50;
        MapRecord.light = 315;
        ElevationPalette = BuiltInElevationPalette();
        for (int i = 0; i < 11; ++i)
            ElevationThresholds[i] = std::int16_t(100 * i);
        OperationHooks.ClearPictureOverlays = [] { ClearPictureOverlays(); };
        NewPictureFlag = 0;
        ASSERT_TRUE(DrawMap(nullptr));
        NewPictureFlag = 0;
        pic = SourcePicture.data();
        ASSERT_TRUE(pic);
        ASSERT_EQ(pic->Mapmode, 1);
        fx->Place(1, 32, 32);   // where the visual coverage puts its observer
        fx->Place(2, 44, 40);
        for (int u = 1; u <= 2; ++u) {
            Units(u).flags |= 1;   // shown
            Units(u).style = 1;    // a label without its box: the mark stays in sight
            Units(u).forecolor = std::int32_t(markColour);
            Units(u).backcolor = 0;
        }
        DrawUnits(0, 0);
        pic->Line1 = {true, 30, 0, 30, kGreyMapCells, 0xFFFFFF, 1};
        pic->Line2 = {true, 0, 25, kGreyMapCells, 25, 0xFFFFFF, 1};
        shown = pic->Picture1->Image.copy();
        ASSERT_TRUE(MarkOf(1) && MarkOf(2)) << "the stations' marks";
        ASSERT_TRUE(Labelled());
        redraws = 0;
        ClearPrompts();
        SetStatus("");
    }
    // Unit u's mark and name, in its colour, around its place.
    bool MarkOf(int u) const
    {
        float x = 0, y = 0;
        if (!LatLonToPixel(FrameOfPicture(pic), Units(u).lon, Units(u).lat, x, y))
            return false;
        int n = 0;
        for (int j = int(y) - 8; j <= int(y) + 8; ++j)
            for (int i = int(x) - 8; i <= int(x) + 8; ++i) {
                const QRgb c = pic->Picture1->Image.pixel(i, j);
                n += qGreen(c) == 0 && qRed(c) == qBlue(c) && qRed(c) > 0x80;
            }
        return n > 0;
    }
    bool Labelled() const
    {
        return pic->Label4.size() > 2 && pic->Label4[1].Visible && pic->Label4[2].Visible &&
               pic->Label4[1].Caption == QStringLiteral("Unit 1") && pic->Label4[2].Caption == QStringLiteral("Unit 2");
    }
    bool CrossShown() const
    {
        return pic->Line1.Visible && pic->Line2.Visible && pic->Line1.X1 == 30 && pic->Line2.Y1 == 25;
    }
    // The pixels of the surface that are not those of the picture's bitmap.
    static int DrawnOver(PicDoc* w)
    {
        const QImage now = w->Picture1->Image.copy();
        w->PicCls();
        const QImage map = w->Picture1->Image.copy();
        w->Picture1->Image = now;
        int n = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
                n += (now.pixel(x, y) & 0xFFFFFF) != (map.pixel(x, y) & 0xFFFFFF);
        return n;
    }
    // The visual coverage around unit 1, on the picture.
    bool RunVisual()
    {
        plotPicture = pic;
        const bool drawn = PlotsThatAsk()[2].run(*fx);
        plotPicture = nullptr;
        return drawn;
    }
};

// Стій at any step of the grey redraw that a coverage asked for: the coverage
// draws nothing after it, the status says the stop, and the picture shows what
// it showed before the coverage: the terrain (or, once the grey map was whole,
// the grey map), the stations' marks and labels and the cursor cross.
TEST_F(GreyRedrawStopped, StopAtEachStepKeepsTheMarksLabelsAndCross)
{
    enum When { FrameUp, EngineRow, AmongOverlays };
    struct Step {
        const char* what;
        When when;
        int row;
    };
    const Step steps[] = {
        {"as the redraw's frame goes up", FrameUp, 0},
        {"at the engine's first row", EngineRow, 1},
        {"halfway through the map", EngineRow, kGreyMapCells / 2},
        {"at its last row", EngineRow, kGreyMapCells},
        {"among the grey map's overlays", AmongOverlays, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Prepare();
        const int marksBefore = DrawnOver(pic);
        ASSERT_GT(marksBefore, 0);
        testsupport::stopAtEngineRow = step.row;
        if (step.when == EngineRow) {
            OperationHooks.ClearPictureOverlays = [] {
                ClearPictureOverlays();
                if (RunLevel == int(OperationCode::DrawMap))   // the redraw's own clearing, before the engine
                    EngineRegisterProgress(&testsupport::StopAtEngineRow);
            };
        }
        bool stopped = false;
        if (step.when == FrameUp) {
            OperationHooks.ProcessEvents = [&stopped] {
                if (!stopped && !AskedPrompts().isEmpty()) {   // the first events after "Так"
                    stopped = true;
                    RequestStop();
                }
            };
        }
        if (step.when == AmongOverlays) {
            DrawObject = true;
            ASSERT_TRUE(testsupport::writeBytes(ProgramFolder() + "/object/F0a.plt", "x\n"));
            ObjectFileDrawnHook = [](const QString&) { RequestStop(); };
        }
        QueuePromptButton(MsgAnswer::Yes);
        EXPECT_FALSE(RunVisual());
        OperationHooks.ProcessEvents = nullptr;
        ObjectFileDrawnHook = nullptr;
        DrawObject = false;
        QFile::remove(ProgramFolder() + "/object/F0a.plt");

        EXPECT_EQ(StatusText, kGreyStoppedText);
        EXPECT_EQ(RunLevel, 0);
        ASSERT_EQ(SourcePicture.data(), pic);
        EXPECT_TRUE(MarkOf(1)) << "the first station's mark";
        EXPECT_TRUE(MarkOf(2)) << "the second station's mark";
        EXPECT_TRUE(Labelled()) << "the stations' labels";
        EXPECT_TRUE(CrossShown()) << "the cursor cross";
        if (step.when == AmongOverlays) {
            EXPECT_EQ(pic->Mapmode, 0) << "the grey map was whole and stays";
            EXPECT_EQ(DrawnOver(pic), marksBefore) << "over it the marks alone, no part of the coverage";
        } else {
            EXPECT_EQ(pic->Mapmode, 1);
            EXPECT_TRUE(pic->Picture1->Image == shown) << "the picture and its marks as they were, nothing over them";
        }
    }
}

// Every plot that offers the grey redraw, stopped while the map is redrawn:
// none of them goes on to draw (the plots that ask before their own frame went
// on to a whole coverage), and the picture is as it was.
TEST_F(GreyRedrawStopped, NoPlotDrawsAfterAStopInTheRedraw)
{
    for (const PlotThatAsks& plot : PlotsThatAsk()) {
        SCOPED_TRACE(plot.name);
        Prepare();
        plotPicture = pic;
        testsupport::stopAtEngineRow = kGreyMapCells / 2;
        OperationHooks.ClearPictureOverlays = [] {
            ClearPictureOverlays();
            if (RunLevel == int(OperationCode::DrawMap))
                EngineRegisterProgress(&testsupport::StopAtEngineRow);
        };
        QueuePromptButton(MsgAnswer::Yes);
        EXPECT_FALSE(plot.run(*fx));
        plotPicture = nullptr;
        EXPECT_EQ(StatusText, kGreyStoppedText);
        EXPECT_EQ(RunLevel, 0);
        EXPECT_EQ(pic->Mapmode, 1);
        EXPECT_TRUE(pic->Picture1->Image == shown) << "the picture and its marks as they were, nothing over them";
        EXPECT_TRUE(Labelled());
        EXPECT_TRUE(CrossShown());
    }
}

}  // namespace
