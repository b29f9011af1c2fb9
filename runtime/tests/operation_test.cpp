// The long-operation frame against a recording stand-in of the main window.
#include "runtime/operation.h"
#include "runtime/tests/recordingwindow.h"

#include "platform/clock.h"
#include "runtime/engine.h"
#include "runtime/uitext/uitext.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>
#include <cmath>
#include <limits>

namespace {

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramCodePage = 0;
        IsMainProgram = true;
        InitLanguage();
        RunLevel = 0;
        OperationProgress = {};
        PauseFlag = SlowMode = false;
        StatusText.clear();
        ProgressDisplay = {};
        for (bool& s : win.selected)
            s = true;
        OperationHost = &win;
        OperationHooks = {};
        OperationHooks.ProcessEvents = [this] {
            ++events;
            if (onEvents)
                onEvents();
        };
        OperationHooks.GridColumns = [] { return 100; };
        OperationHooks.GridRows = [] { return 50; };
        OperationHooks.ClearPictureOverlays = [this] { ++overlayClears; };
        SetMonotonicSource([this] { return nowMs; });
        SetSleepHook([this](int ms) {
            sleeps.append(ms);
            nowMs += ms;
        });
    }
    void TearDown() override
    {
        OperationHost = nullptr;
        OperationHooks = {};
        RunLevel = 0;
        SetMonotonicSource({});
        SetSleepHook({});
        SetSecondsSinceMidnightSource({});
    }
    // Lets the redraw interval pass.
    void Later() { nowMs += 1000; }

    RecordingWindow win;
    qint64 nowMs = 1000000;
    int events = 0;
    int overlayClears = 0;
    QList<int> sleeps;
    std::function<void()> onEvents;
};

} // namespace

TEST_F(Frame, ShowProgressPercentagesAndBar)
{
    struct Case {
        float total, value;
        QString label;
        int width;   // of a 200-pixel frame; a 25-pixel frame below
    } cases[] = {
        {512, 256, "50%", 100},
        {512, 600, "100%", 200},
        {512, 0.0001f, "1%", 2},
        {0, 0.37f, "37%", 74},
        {0, 0.125f, "12%", 24},     // 12.5 rounds to the even 12
        {0, 0.375f, "38%", 76},     // 37.5 rounds to the even 38
        {-3, 0.5f, "50%", 100},     // a total not above 0: the value is a fraction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        Later();
        OperationProgress.ProgressTotal = c.total;
        ShowProgress(c.value);
        EXPECT_EQ(win.label1, c.label);
        EXPECT_EQ(win.barWidth, c.width);
        EXPECT_TRUE(win.barVisible);
    }
    // Bar width rounds halves to even as well: 25 x 50% = 12.5 -> 12.
    Later();
    win.frameWidth = 25;
    OperationProgress.ProgressTotal = 0;
    ShowProgress(0.5f);
    EXPECT_EQ(win.barWidth, 12);

    for (float hide : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        win.barVisible = true;
        ShowProgress(hide);
        EXPECT_FALSE(win.barVisible) << hide;
    }

    // A hidden status bar: nothing is written, the percentage is still kept.
    Later();
    win.statusBar = false;
    const int writes = win.labelWrites;
    ShowProgress(0.9f);
    EXPECT_EQ(win.labelWrites, writes);
    EXPECT_EQ(ProgressDisplay.Percent, 90);
}

TEST_F(Frame, ShowProgressRedrawsTheSamePercentageAtMostEveryHalfSecond)
{
    OperationProgress.ProgressTotal = 512;
    ShowProgress(256);
    ASSERT_EQ(win.label1, "50%");
    win.label1 = "x";            // anything a redraw would overwrite
    nowMs += 400;
    ShowProgress(256.5f);        // same whole percentage within 0.5 s: no redraw
    EXPECT_EQ(win.label1, "x");
    ShowProgress(300);           // a changed percentage redraws at once
    EXPECT_EQ(win.label1, "59%");
    win.label1 = "x";
    nowMs += 501;
    ShowProgress(300);           // the same percentage once 0.5 s have passed
    EXPECT_EQ(win.label1, "59%");

    // The clock of the day plays no part: a wall clock jumping back at midnight
    // changes nothing.
    SetSecondsSinceMidnightSource([] { return 0.1; });
    win.label1 = "x";
    nowMs += 100;
    ShowProgress(300);
    EXPECT_EQ(win.label1, "x");
}

TEST_F(Frame, StatusTextsAndTotalsOfTheOperationCodes)
{
    // Texts as the operation table prints them; totals with grid columns 100, rows
    // 50, TileCount 7, merge picture 300 high, a 600 by 257 source picture, 12 units.
    OperationHooks.MergeTargetHeight = [] { return 300; };
    OperationHooks.SourcePictureSize = [] { return QSize(600, 257); };
    OperationHooks.UnitCount = [] { return 12; };
    OperationProgress.TileCount = 7;
    struct Case {
        int code;
        const char* text;
        float total;   // -1: unchanged
    } cases[] = {
        {1, "Малювати зображення 2D карти...", 50},
        {2, "Видобування даних GTOPO30...", 50},
        {3, "Відкриття файлу карти...", 512},
        {4, "Готую статистику карти...", 100},
        {5, "Видобування даних Clutter...", 50},
        {6, "Видобування даних DTED...", 7},
        {7, "Малювання 3D-карти...", 5000},
        {9, "Малювання картини спостереження...", -1},
        {10, "Об'єднання зображень...", 300},
        {11, "Обчислюємо дані покриття...", -1},
        {12, "Малювання 2D стереокартини...", 50},
        {13, "Об’єднання карти Quo Vadis...", 7},
        {14, "Видобування даних SRTM...", 7},
        {15, "Перетворення у відтінки сірого...", 6},   // (600\256+1) x (257\256+1) = 3 x 2
        {16, "Extracting TW data...", 50},
        {17, "Видобування даних BIL...", 50},
        {18, "Змінення 2D зображення...", 50},
        {19, "Отримання файлу з Інтернету...", 100},
        {20, "Видобування даних про висоту та обчислення мережевих зв’язків...", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RunLevel = 0;
        StatusText = "before";
        OperationProgress.ProgressTotal = -42;
        BeginOperation(c.code);
        EXPECT_EQ(RunLevel, c.code);
        EXPECT_EQ(StatusText, QString::fromUtf8(c.text));
        EXPECT_EQ(win.label2, QString::fromUtf8(c.text));
        EXPECT_EQ(OperationProgress.ProgressTotal, c.total < 0 ? -42.0f : c.total);
    }

    // Code 8: no text, total kept. Code 0: the frame is set up, RunLevel stays 0.
    RunLevel = 0;
    StatusText = "before";
    OperationProgress.ProgressTotal = 33;
    BeginOperation(8);
    EXPECT_EQ(StatusText, "before");
    EXPECT_EQ(OperationProgress.ProgressTotal, 33);
    RunLevel = 0;
    BeginOperation(0);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(StatusText, "before");
    EXPECT_TRUE(win.stopEnabled);
    BeginOperation(21);
    EXPECT_EQ(StatusText, "before");
}

TEST_F(Frame, BeginKeepsOverlaysAndCounterOfANestedStart)
{
    BeginOperation(11);               // idle, code 11: overlays stay
    EXPECT_EQ(overlayClears, 0);
    RunLevel = 0;
    OperationProgress.TilesDone = 5;
    BeginOperation(14);               // idle: overlays cleared, counter reset
    EXPECT_EQ(overlayClears, 1);
    EXPECT_EQ(OperationProgress.TilesDone, 0);
    OperationProgress.TilesDone = 3;
    BeginOperation(1);                // nested: both kept
    EXPECT_EQ(overlayClears, 1);
    EXPECT_EQ(OperationProgress.TilesDone, 3);
    EXPECT_EQ(RunLevel, 1);
}

TEST_F(Frame, BeginAndEndSwitchTheWindow)
{
    win.selected[5] = false;          // button 5 switched off in ToolbarButtons
    win.landSelected = false;
    for (bool& v : win.visible)
        v = true;
    SlowMode = PauseFlag = true;

    BeginOperation(3);
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(win.menus[i]) << i;
    EXPECT_TRUE(win.stopEnabled);
    for (int k = 0; k < 63; ++k)
        EXPECT_FALSE(win.visible[k]) << k;
    EXPECT_TRUE(win.visible[63]);     // only Stop shows
    EXPECT_FALSE(win.label4);
    EXPECT_FALSE(win.lines);
    EXPECT_TRUE(win.picturesBusy);
    EXPECT_TRUE(win.linksBusy);
    EXPECT_FALSE(SlowMode);
    EXPECT_FALSE(PauseFlag);
    EXPECT_EQ(win.label1, "1%");
    EXPECT_TRUE(win.barVisible);
    EXPECT_GE(events, 100);

    int ftpCloses = 0;
    OperationHooks.CloseFtpConnection = [&] { ++ftpCloses; };
    EndOperation();                   // ran to its end
    EXPECT_EQ(StatusText, "Завершено.");
    EXPECT_EQ(win.label1, "Готовий");
    EXPECT_EQ(RunLevel, 0);
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(win.menus[i]) << i;
    EXPECT_FALSE(win.stopEnabled);
    EXPECT_FALSE(win.visible[5]);     // stays hidden
    EXPECT_TRUE(win.visible[4]);
    EXPECT_TRUE(win.visible[62]);
    EXPECT_FALSE(win.visible[63]);
    EXPECT_FALSE(win.label4);
    EXPECT_FALSE(win.barVisible);
    EXPECT_FALSE(win.picturesBusy);
    EXPECT_FALSE(win.linksBusy);
    EXPECT_EQ(ftpCloses, 1);
    EXPECT_EQ(win.relayouts, 1);

    BeginOperation(3);
    RunLevel = 0;                     // stop request
    EXPECT_EQ(EngineProgressCallback(1), 0);
    EndOperation();
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    EXPECT_EQ(win.label1, "Готовий");

    // Start-up's pair: BeginOperation(0) then EndOperation reads as a stop.
    BeginOperation(0);
    EndOperation();
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
}

// The status line says what runs from the frame's first step: before Stop is
// offered and before any event is served (a user, or a watcher, who sees Stop
// sees what it stops), for a start from idle, a quiet frame with words of its
// own and a frame raised again under the work it holds.
TEST_F(Frame, TheStatusLineSaysWhatRunsBeforeStopOrAnyEvent)
{
    const QString reading = QStringLiteral("Читання зображення a.png...");
    struct Case {
        const char* what;
        std::function<void()> start;
        QString status;
    } cases[] = {
        {"coverage", [] { BeginOperation(11); }, OperationStatusText(11)},
        {"download", [] { BeginOperation(OperationCode::Download); }, OperationStatusText(19)},
        {"quiet frame with words", [&] { BeginOperation(8, reading); }, reading},
        {"a scope's quiet frame", [&] { OperationScope op(OperationCode::Quiet, reading); op.HandOver(); }, reading},
        {"raised again", [&] { ResumeOperation(8, reading); }, reading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetStatus(QStringLiteral("Завершено."));
        win.stopOffers = 0;
        win.statusAtStop.clear();
        QString atFirstEvent;
        bool served = false;
        onEvents = [&] {
            if (!served)
                atFirstEvent = win.label2;
            served = true;
        };
        c.start();
        onEvents = nullptr;
        EXPECT_EQ(win.statusAtStop, c.status);
        EXPECT_TRUE(served);
        EXPECT_EQ(atFirstEvent, c.status);
        EXPECT_EQ(StatusText, c.status);
        EXPECT_NE(RunLevel, 0);
        EndOperation();
    }
}

// Стій pressed while the frame is set up (it is offered, and the events served,
// from the frame's first steps), at every step of it, for a start from idle and
// one under a running operation: the operation starts stopped, its loops end at
// once, and its end says "Зупинено користувачем." and that it did not run to its
// end. A stop asked before the start is not this operation's.
TEST_F(Frame, AStopAskedWhileTheFrameIsSetUpHolds)
{
    BeginOperation(3);
    const int setUpEvents = events;
    EXPECT_TRUE(EndOperation());
    ASSERT_GT(setUpEvents, 2);
    QStringList lost;   // where the stop did not hold
    for (const bool nested : {false, true}) {
        for (int at = 1; at <= setUpEvents; ++at) {
            if (nested)
                BeginOperation(11);
            events = 0;
            onEvents = [&] {
                if (events == at)
                    RequestStop();
            };
            BeginOperation(3);
            onEvents = nullptr;
            const bool loopsEnd = RunLevel == 0 && EngineProgressCallback(1) == 0;
            const bool ranToEnd = EndOperation();
            if (!loopsEnd || ranToEnd || StatusText != QStringLiteral("Зупинено користувачем."))
                lost << QStringLiteral("%1 at event %2: %3").arg(nested ? "nested" : "from idle").arg(at).arg(StatusText);
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << 2 * setUpEvents << ", first "
                                << lost.value(0).toStdString() << ", last " << lost.value(lost.size() - 1).toStdString();
    RequestStop();
    BeginOperation(3);
    EXPECT_EQ(RunLevel, 3);
    EXPECT_TRUE(EndOperation());
    EXPECT_EQ(StatusText, "Завершено.");
}

// A refusal ends the run like a stop (the loops see RunLevel 0, the run did not
// run to its end) but the status line gives its reason, on one line; the user's
// stop alone says "Зупинено користувачем.", also in the next run after a refusal.
TEST_F(Frame, ARefusalIsNoStopOnTheStatusLine)
{
    const struct {
        const char* what;
        bool refuse;
        QString status;
    } cases[] = {
        {"refused", true, QStringLiteral("Недостатньо пам'яті для сітки висот")},
        {"stopped after a refusal", false, QStringLiteral("Зупинено користувачем.")},
        {"refused again", true, QStringLiteral("Недостатньо пам'яті для сітки висот")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BeginOperation(4);
        if (c.refuse)
            RefuseOperation(QStringLiteral("Недостатньо пам'яті\r\nдля сітки висот"));
        else
            RunLevel = 0;
        EXPECT_EQ(EngineProgressCallback(1), 0);
        EXPECT_FALSE(EndOperation());
        EXPECT_EQ(StatusText, c.status);
        EXPECT_EQ(StoppedStatusText(), c.status);
        EXPECT_EQ(OperationRefusal().isEmpty(), !c.refuse);
    }
    BeginOperation(4);
    EXPECT_TRUE(EndOperation());
    EXPECT_EQ(StatusText, "Завершено.");
}

TEST_F(Frame, EngineProgressCallbackUpdatesAtEveryEighthCount)
{
    BeginOperation(4);   // total: 100 grid columns
    Later();
    const int before = events;
    const int writes = win.labelWrites;
    EXPECT_EQ(EngineProgressCallback(5), 1);
    EXPECT_EQ(events, before + 1);          // only events were processed
    EXPECT_EQ(win.labelWrites, writes);
    EXPECT_EQ(EngineProgressCallback(8), 1);
    EXPECT_EQ(win.label1, "8%");
    Later();
    EXPECT_EQ(EngineProgressCallback(0), 1);   // 0 is a multiple of 8 too: a
    EXPECT_FALSE(win.barVisible);              // progress of 0 hides the bar
    RunLevel = 0;
    EXPECT_EQ(EngineProgressCallback(16), 0);
}

TEST_F(Frame, EngineProgressCallbackValueByOperation)
{
    // RunLevel 6, highest column 100, TilesDone 2 of TileCount 4, n = 48:
    // (min(1, 48/100) + 2) / 4 = 62%.
    OperationProgress.TileCount = 4;
    BeginOperation(6);
    OperationProgress.TilesDone = 2;
    Later();
    EngineProgressCallback(48);
    EXPECT_EQ(win.label1, "62%");

    // RunLevel 14 with one tile follows the rows: 40/50 of the single tile.
    RunLevel = 0;
    OperationProgress.TileCount = 1;
    BeginOperation(14);
    Later();
    EngineProgressCallback(40);
    EXPECT_EQ(win.label1, "80%");

    // RunLevel 5 reports the finished tiles whatever n is.
    RunLevel = 0;
    BeginOperation(5);               // total 50 rows
    OperationProgress.TilesDone = 25;
    Later();
    EngineProgressCallback(8);
    EXPECT_EQ(win.label1, "50%");

    // RunLevel 12 refreshes the source picture.
    int refreshes = 0;
    OperationHooks.RefreshSourcePicture = [&] { ++refreshes; };
    BeginOperation(12);
    EngineProgressCallback(16);
    EngineProgressCallback(17);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(Frame, PauseWaitsForTheNextSpaceAndSlowModeWaitsPerStep)
{
    BeginOperation(1);
    // Space in a picture window: the pause shows its mode text and waits inside the
    // key handler until the next Space arrives through the event queue.
    int passes = 0;
    QString shownWhilePaused;
    onEvents = [&] {
        if (PauseFlag && ++passes == 5) {
            shownWhilePaused = StatusText;
            OperationKey(Qt::Key_Space, true);   // the next Space
        }
    };
    EXPECT_TRUE(OperationKey(Qt::Key_Space, true));
    EXPECT_FALSE(PauseFlag);
    EXPECT_EQ(passes, 5);
    EXPECT_EQ(shownWhilePaused, "Orvanta нормально пауза");
    EXPECT_EQ(sleeps.count(100), 5);
    onEvents = nullptr;

    // "s" slows: 10 ms at each progress step.
    sleeps.clear();
    EXPECT_TRUE(OperationKey(Qt::Key_S, true));
    EXPECT_TRUE(SlowMode);
    EXPECT_EQ(StatusText, "Orvanta повільно");
    sleeps.clear();
    EngineProgressCallback(3);
    EngineProgressCallback(4);
    EXPECT_EQ(sleeps, QList<int>({10, 10}));
    EXPECT_FALSE(OperationKey(Qt::Key_S, false));   // only picture windows slow

    // A stop ends a pause.
    PauseFlag = true;
    onEvents = [] { RunLevel = 0; };
    WaitWhilePaused(false);
    onEvents = nullptr;

    // Idle: a pause left over is cleared, keys do nothing.
    RunLevel = 0;
    PauseFlag = true;
    WaitWhilePaused(true);
    EXPECT_FALSE(PauseFlag);
    EXPECT_FALSE(OperationKey(Qt::Key_Space, true));
}

TEST_F(Frame, PauseSecondsLastsOneMonotonicSecondAcrossMidnight)
{
    // The time of day wraps from 86399.9 to 0 during the wait; the monotonic clock
    // advances 10 ms per event pass.
    double tod = 86399.9;
    SetSecondsSinceMidnightSource([&] { return tod; });
    const qint64 start = nowMs;
    onEvents = [&] {
        nowMs += 10;
        tod += 0.01;
        if (tod >= 86400)
            tod -= 86400;
    };
    sleeps.clear();
    PauseSeconds(1);
    // It sleeps between event services (10 ms steps) instead of spinning.
    EXPECT_GE(nowMs - start, 1000);
    EXPECT_LE(nowMs - start, 1020);
    EXPECT_EQ(events, 51);
    ASSERT_EQ(sleeps.size(), 50);
    for (int ms : sleeps)
        EXPECT_EQ(ms, 10);
}

TEST(EngineBinding, VersionOfEachLibrary)
{
    struct Case {
        QString folder;
        int version;
    } cases[] = {
        {OVX_PROGRAM_DIR, 37},
        {OVX_STUB_ENGINE36_DIR, 36},
        {OVX_STUB_ENGINE_NOCALLBACK_DIR, 0},
        {OVX_PROGRAM_DIR "/no-such-folder", 0},
    };
    for (const Case& c : cases) {
        EngineFolder = c.folder;
        EngineUnload();
        EXPECT_EQ(EngineVersion(), c.version) << c.folder.toStdString();
        EXPECT_TRUE(EngineLibraryPath().startsWith(c.folder));
    }
    // The missing export fails; the others stay usable.
    EngineFolder = OVX_STUB_ENGINE_NOCALLBACK_DIR;
    EngineUnload();
    EXPECT_EQ(EngineCallback(0), 0);
    EXPECT_EQ(EngineRegisterProgress(nullptr), 1);
    EngineFolder.clear();
    EngineUnload();
}

TEST_F(Frame, MapStatThroughTheEngineReportsEachColumnAndStops)
{
    EngineFolder = OVX_PROGRAM_DIR;
    EngineUnload();
    std::vector<std::int16_t> grid(100 * 50, 0);
    grid[7] = -5;
    grid[100 * 49 + 99] = 25;
    grid[300] = 10;
    OperationHooks.GridColumns = [] { return 99; };

    BeginOperation(4);
    int calls = 0;
    QList<int> shown;
    onEvents = [&] {
        ++calls;
        shown.append(ProgressDisplay.LastShown);
    };
    float hmin = 9999, hmax = -999, hmoy = -1;
    ASSERT_TRUE(EngineGetMapStat(grid.data(), 100, 50, 0, hmin, hmax, hmoy));
    EXPECT_EQ(calls, 100);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(ProgressDisplay.LastShown, 97);   // n = 96 of 99 columns
    EXPECT_EQ(hmin, -5);
    EXPECT_EQ(hmax, 25);
    EXPECT_EQ(hmoy, 10);

    // A stop from within the callback ends the engine's loop; the fields stay.
    calls = 0;
    onEvents = [&] {
        if (++calls == 30)
            RunLevel = 0;
    };
    hmin = 9999, hmax = -999, hmoy = -1;
    ASSERT_TRUE(EngineGetMapStat(grid.data(), 100, 50, 0, hmin, hmax, hmoy));
    EXPECT_EQ(calls, 30);
    EXPECT_EQ(hmin, 9999);
    EXPECT_EQ(hmax, -999);
    EXPECT_EQ(hmoy, -1);

    // The map model's form: a record with the three fields and a grid.
    struct Record {
        float hmin = 9999, hmax = -999, hmoy = 0;
    } record;
    struct Grid {
        std::vector<std::int16_t> cells{-7, 0, 3, 0, 0, 10};
        const std::int16_t* data() const { return cells.data(); }
        int nx() const { return 3; }
        int ny() const { return 2; }
    } small;
    RunLevel = 4;
    onEvents = nullptr;
    ASSERT_TRUE(EngineGetMapStat(record, small, 0));
    EXPECT_EQ(record.hmin, -7);
    EXPECT_EQ(record.hmax, 10);
    EXPECT_EQ(record.hmoy, 2);

    EngineRegisterProgress(nullptr);
    EngineFolder.clear();
    EngineUnload();
}
