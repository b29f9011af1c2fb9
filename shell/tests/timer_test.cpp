// The periodic duties on an injected time.
#include "live/settings_vars.h"
#include "live/livehooks.h"
#include "network/unitclicks.h"
#include "platform/clock.h"
#include "runtime/operation.h"
#include "shell/timer.h"
#include "testing/testsupport.h"
#include "platform/promptsink.h"
#include "platform/readbounds.h"
#include "runtime/dialogs.h"

#include <QStringList>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct FakeLog : ReplayLog {
    QStringList lines;
    int next = 0;
    bool closed = false;
    bool atEnd() override { return next >= lines.size(); }
    QString readLine() override { return lines[next++]; }
    void close() override { closed = true; }
};

class TimerDuties : public ::testing::Test {
protected:
    void SetUp() override
    {
        TimerHooks = {};
        LiveHooks = {};
        GpsSettings = {};
        AprsSettings = {};
        RunLevel = 0;
        SplashShown = false;
        PreviousTick = 0;
        LampOffTime = {};
        GpsSendDue = GpsDrawDue = GpsReplayDue = 0;
        InfoLabelShownAt = 0;
        UnitsMoved = false;
        TileFileSlots = {};
        GpsReplayLog = nullptr;
        TimerHooks.setLamp = [this](int i, QRgb c) { lamps.push_back({i, c}); };
        LiveHooks.readGpsPort = [this] { calls << "gps"; return false; };
        LiveHooks.processUdp = [this] { calls << "udp"; return false; };
        LiveHooks.sendUnitUdp = [this](int u) { calls << QString("send%1").arg(u); };
        LiveHooks.parseNmea = [this](const QString& s) { parsed << s; return 0; };
    }
    void TearDown() override
    {
        TimerHooks = {};
        LiveHooks = {};
        GpsSettings = {};
        GpsReplayLog = nullptr;
    }
    std::vector<std::pair<int, QRgb>> lamps;
    QStringList calls, parsed;
};

}  // namespace

TEST_F(TimerDuties, SplashTickOnlyAnimates)
{
    int dots = 0;
    TimerHooks.animateSplash = [&dots] { ++dots; };
    SplashShown = true;
    LampOffTime[0] = 10;
    TileFileSlots[0].fileNumber = 3;
    TimerTick(100);
    TimerTick(100.2);
    EXPECT_EQ(dots, 2);
    EXPECT_TRUE(lamps.empty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(TileFileSlots[0].fileNumber, 3);
    EXPECT_EQ(PreviousTick, 0);
}

TEST_F(TimerDuties, LampGoesIdleOnFirstTickAfterItsTime)
{
    LampOffTime[1] = 50.0;
    TimerTick(50.0);  // not after
    EXPECT_TRUE(lamps.empty());
    TimerTick(50.2);
    ASSERT_EQ(lamps.size(), 1u);
    EXPECT_EQ(lamps[0].first, 1);
    EXPECT_EQ(lamps[0].second, qRgb(0, 96, 0));
    EXPECT_EQ(LampOffTime[1], 0);
}

TEST_F(TimerDuties, MidnightResetsSchedulesAndLampsGoOutOnTheNextTick)
{
    GpsSettings.GPSstatus = 8;
    GpsSettings.GPStx = 60;
    GpsSettings.GPSunit = 2;
    PreviousTick = 86399.9;
    LampOffTime = {86400.5, 0, 86401};
    GpsSendDue = 86450;
    GpsDrawDue = 86420;
    GpsReplayDue = 86410;
    TimerTick(0.1);
    EXPECT_EQ(GpsDrawDue, 0.1);
    EXPECT_EQ(GpsReplayDue, 0.1);
    EXPECT_EQ(GpsSendDue, 0.1);
    EXPECT_TRUE(lamps.empty());  // their time is now, not past
    TimerTick(0.3);
    EXPECT_EQ(lamps.size(), 2u);
    EXPECT_TRUE(calls.contains("send2"));  // the send schedule runs from the present
}

TEST_F(TimerDuties, UnitInfoLabelsHiddenAfterTwentySeconds)
{
    qint64 nowMs = 5'000'000;
    SetMonotonicSource([&nowMs] { return nowMs; });
    int hidden = 0;
    TimerHooks.hideUnitInfoLabels = [&hidden] { ++hidden; };
    InfoLabelShownAt = nowMs;
    nowMs += 19'900;
    TimerTick(1019.9);
    EXPECT_EQ(hidden, 0);
    nowMs += 100;
    TimerTick(1020.0);
    EXPECT_EQ(hidden, 0);  // strictly more than 20 s
    nowMs += 100;
    TimerTick(1020.1);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(InfoLabelShownAt, 0);
    SetMonotonicSource({});
}

TEST_F(TimerDuties, UnitInfoLabelsKeepTheirTwentySecondsAcrossMidnight)
{
    // Shown at 23:59:50: the time of day then starts again from 0, the label
    // stays until 20 s have really passed.
    qint64 nowMs = 9'000'000;
    SetMonotonicSource([&nowMs] { return nowMs; });
    int hidden = 0;
    TimerHooks.hideUnitInfoLabels = [&hidden] { ++hidden; };
    TimerTick(86389.8);
    InfoLabelShownAt = nowMs;
    for (double t : {86399.8, 0.2, 5.0, 9.8}) {
        nowMs = 9'000'000 + qint64((t > 80000 ? t - 86389.8 : t + 86400 - 86389.8) * 1000);
        TimerTick(t);
        EXPECT_EQ(hidden, 0) << t;
    }
    nowMs = 9'000'000 + 20'200;
    TimerTick(10.0);
    EXPECT_EQ(hidden, 1);
    SetMonotonicSource({});
}

TEST_F(TimerDuties, ScheduleRule)
{
    double due = 0;
    EXPECT_TRUE(ScheduleDue(10, due, 2));
    EXPECT_EQ(due, 12);  // 0 + 2 is behind: restart from now
    EXPECT_FALSE(ScheduleDue(12, due, 2));
    EXPECT_TRUE(ScheduleDue(12.1, due, 2));
    EXPECT_EQ(due, 14);  // D + P
}

TEST_F(TimerDuties, ReplayBitWithoutPlayIntervalStillSkipsReceiverAndUdp)
{
    FakeLog log;
    log.lines = {"$GPRMC,1*00\r"};
    GpsReplayLog = &log;
    GpsSettings.GPSstatus = 2 | 8;
    GpsSettings.GPSplay = 0;
    GpsSettings.GPStx = 1;
    GpsSettings.GPSunit = 1;
    for (double t = 10; t < 12; t += 0.2)
        TimerTick(t);
    EXPECT_TRUE(parsed.isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(GpsSettings.GPSstatus & 2, 2);
}

TEST_F(TimerDuties, ReplayReadsToNextPositionAndClosesAtTheEnd)
{
    FakeLog* log = new FakeLog;
    log->lines = {"$GPGSV,x*11\r", "$GPRMC,a*22\r", "$GPGSA,y*33\r", "$GPTXT,z*44\r"};
    GpsReplayLog = log;
    GpsSettings.GPSstatus = 2;
    GpsSettings.GPSplay = 2;
    GpsSettings.GPSunit = 3;
    std::vector<std::pair<int, int>> drawn;
    TimerHooks.drawUnits = [&drawn](int u, int m) { drawn.push_back({u, m}); };
    TimerTick(100);
    // Up to and including the position sentence, each less its last four characters.
    EXPECT_EQ(parsed, QStringList({"$GPGSV,x", "$GPRMC,a"}));
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(calls.isEmpty());
    TimerTick(101);  // not due (102)
    EXPECT_EQ(parsed.size(), 2);
    TimerTick(102.2);  // the log ends without a position sentence
    EXPECT_EQ(parsed.size(), 4);
    EXPECT_EQ(GpsSettings.GPSstatus & 2, 0);
    EXPECT_EQ(GpsReplayLog, nullptr);
    TimerTick(102.4);  // the receiver and UDP steps run again
    EXPECT_TRUE(calls.contains("gps"));
}

TEST_F(TimerDuties, ReplayLogFileOfRealFile)
{
    const QString p = testsupport::scratchDir() + "/GPS.TXT";
    testsupport::writeBytes(p, "$GPRMC,123*4A\r\n$GPGGA,5*00\r\n");
    GpsReplayLog = OpenReplayLogFile(p);
    ASSERT_NE(GpsReplayLog, nullptr);
    GpsSettings.GPSstatus = 2;
    GpsSettings.GPSplay = 1;
    TimerTick(5);
    TimerTick(6.1);
    EXPECT_EQ(parsed, QStringList({"$GPRMC,123", "$GPGGA,5"}));
    EXPECT_EQ(GpsReplayLog, nullptr);
    EXPECT_EQ(OpenReplayLogFile(p + ".none"), nullptr);
}

// A GPS log of any length replays; a line past a logged line's bound gives its
// first bytes and is told once, after the tick, with the file's name and its
// number, the replay going on.
TEST_F(TimerDuties, ReplayToldOfALinePastItsBoundByNumber)
{
    const QString p = testsupport::scratchDir() + "/GPS.TXT";
    const QByteArray over = "$GPRMC," + QByteArray(int(readbound::kGpsLogLine) + 10, '9');
    testsupport::writeBytes(p, "$GPGGA,1*00\r\n" + over + "\r\n$GPGGA,5*00\r\n");
    GpsReplayLog = OpenReplayLogFile(p);
    ASSERT_NE(GpsReplayLog, nullptr);
    GpsSettings.GPSstatus = 2;
    GpsSettings.GPSplay = 1;
    ClearPrompts();
    for (double t = 5; GpsReplayLog && t < 10; t += 1.1)
        TimerTick(t);
    EXPECT_EQ(GpsReplayLog, nullptr);
    ASSERT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed[1].size(), readbound::kGpsLogLine - 4);
    EXPECT_EQ(parsed[2], "$GPGGA,5");
    EXPECT_TRUE(QTest::qWaitFor([] { return !AskedPrompts().empty(); }, 10000));
    ASSERT_EQ(AskedPrompts().size(), 1u);
    EXPECT_TRUE(AskedPrompts().front().text.contains(p));
    EXPECT_TRUE(AskedPrompts().front().text.contains(LineTooLongReason(2, readbound::kGpsLogLine)))
        << AskedPrompts().front().text.toStdString();
    ClearPrompts();
}

TEST_F(TimerDuties, FailingReplayEndsTheTick)
{
    GpsSettings.GPSstatus = 2;
    GpsSettings.GPSplay = 1;
    TileFileSlots[0] = {4, 1.0, nullptr};
    TimerTick(100);  // due replay without a log: the tile duty waits
    EXPECT_EQ(TileFileSlots[0].fileNumber, 4);
    TimerTick(100.5);  // not due: the tick runs to its end
    EXPECT_EQ(TileFileSlots[0].fileNumber, 0);
}

TEST_F(TimerDuties, IdleTileFilesClosedAfterFiveSeconds)
{
    QStringList closed;
    const char* names[4] = {"srtm", "dted", "dem", "lcv"};
    for (int i = 0; i < 4; ++i)
        TileFileSlots[i] = {i + 1, 0, [&closed, n = names[i]] { closed << n; }};
    TileFileSlots[0].lastUse = 995.0;   // 5.0 s: stays
    TileFileSlots[1].lastUse = 994.8;   // 5.2 s: closed
    TileFileSlots[2].lastUse = 999.0;
    TileFileSlots[3].lastUse = 900.0;
    TileFileSlots[3].close = [&closed] { closed << "lcv"; throw 1; };  // errors ignored
    TimerTick(1000.0);
    EXPECT_EQ(closed, QStringList({"dted", "lcv"}));
    EXPECT_EQ(TileFileSlots[0].fileNumber, 1);
    EXPECT_EQ(TileFileSlots[1].fileNumber, 0);
    EXPECT_EQ(TileFileSlots[2].fileNumber, 3);
    EXPECT_EQ(TileFileSlots[3].fileNumber, 0);
}

TEST_F(TimerDuties, FeedsDrawAndAprsWaitDuringAnOperation)
{
    GpsSettings.GPSstatus = 0x20 | 8;
    GpsSettings.GPSdraw = 1;
    GpsSettings.GPStx = 1;
    GpsSettings.GPSunit = 4;
    AprsSettings.AprsMode = 1;
    int aprs = 0, nets = 0;
    LiveHooks.receiveAprs = [&aprs] { return ++aprs < 3; };
    TimerHooks.drawNetworks = [&nets](int) { ++nets; };
    UnitsMoved = true;
    RunLevel = 3;
    TimerTick(10);
    EXPECT_TRUE(calls.contains("gps"));
    EXPECT_TRUE(calls.contains("send4"));
    EXPECT_EQ(aprs, 0);
    EXPECT_EQ(nets, 0);
    RunLevel = 0;
    TimerTick(10.2);
    EXPECT_EQ(aprs, 3);
    EXPECT_EQ(nets, 1);
    EXPECT_FALSE(UnitsMoved);
}

// APRS frames that never stop coming end the drain loop after its budget: the tick
// comes to an end, and the next tick reads the GPS receiver again.
TEST_F(TimerDuties, AnEndlessAprsStreamDoesNotHoldTheTick)
{
    AprsSettings.AprsMode = 1;
    int aprs = 0;
    LiveHooks.receiveAprs = [&aprs] {
        ++aprs;
        QThread::msleep(1);
        return true;
    };
    for (int k = 0; k < 3; ++k) {
        calls.clear();
        const qint64 started = MonotonicMs();
        TimerTick(10 + 0.2 * k);
        const qint64 took = MonotonicMs() - started;
        EXPECT_TRUE(calls.contains("gps"));
        EXPECT_GE(took, 100);
        EXPECT_LT(took, 1000);
    }
    EXPECT_GT(aprs, 3);
}

// A feed's read lets events through (a unit is drawn for each station), and the
// main window's tick may come then. Run there, it would read on from the same
// feed and hand its bytes over before the rest of the first read's: frames out
// of order and halves of two reads spliced into one. It is passed over, and the
// next tick reads again.
TEST_F(TimerDuties, ATickThatComesDuringAFeedsReadIsPassedOver)
{
    GpsSettings.GPSstatus = 0x4;
    AprsSettings.AprsMode = 1;
    int depth = 0, deepest = 0;
    double now = 10;
    // What the event loop does when the window's tick is due during the read.
    const auto readLettingTheTickIn = [&](const char* feed) {
        calls << feed;
        deepest = std::max(deepest, ++depth);
        if (depth == 1)   // once: a tick run there would come back here
            TimerTick(now + 0.1);
        --depth;
        return false;
    };
    LiveHooks.readGpsPort = [&] { return readLettingTheTickIn("gps"); };
    LiveHooks.receiveAprs = [&] { return readLettingTheTickIn("aprs"); };
    TimerTick(now);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(calls, QStringList({"gps", "udp", "aprs"}));
    calls.clear();
    TimerTick(now += 0.2);
    EXPECT_EQ(calls, QStringList({"gps", "udp", "aprs"}));
}
