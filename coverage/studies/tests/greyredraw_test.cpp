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
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "testing/testsupport.h"

#include <QDir>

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
             return PolarCoverage(r, fx.Target(), CurrentFeedback());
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
             return InterferenceCoverage(r, fx.Target(), CurrentFeedback());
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
             return VisualCoverage(r, fx.Target(), CurrentFeedback());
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
             return FresnelCoverage(r, fx.Target(), fb);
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

}  // namespace
