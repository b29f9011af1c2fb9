// Closing the main window: stop-only, refusal, the written keys and their order,
// the cancel in the save offer and the final wait.
#include "shell_fixture.h"

#include "terrain/settings_vars.h"
#include "testing/fulldisk.h"

#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

namespace {

// The keys the close writes, in the order of its table.
QStringList ExpectedCloseKeys()
{
    QStringList k = {"MainLeft", "MainTop", "MainWidth", "MainHeight", "UnitFontSize",
                     "DrawFontName", "DrawFontSize", "DrawFontBold", "DrawFontItalic",
                     "DrawTransparent", "DrawObject", "AdrgDrive", "ObjectDrive", "Def_h1", "Def_h2",
                     "GPSstatus", "GPSserial", "GPSspeed", "GPSunit", "GPSlog", "GPSudp", "GPSport",
                     "GPSTTL", "GPStx", "GPSdraw", "GPSplay", "LocalGPSHost", "LocalGPSport",
                     "AprsHost", "AprsPort", "AprsMode", "AprsMinUnit", "AprsServerFilter", "AprsLog",
                     "ColorFile", "ColorFile2", "PngTransparency", "PngWhiteTrans", "PngOptPallette",
                     "KeepChoice", "UnitShowIfMember", "NetHeight", "SU1", "SU2", "SU3", "SU4",
                     "HomeLat", "HomeLon", "HomeSize", "CombSav", "UseLandCover", "WmapMode",
                     "RadioSysIndex", "SetSlave", "NetAutoRedraw", "StratLegend", "StratLegendCov",
                     "RainbowNbCol"};
    for (int i = 0; i < 8; ++i)
        k << QString("Previous%1").arg(i);
    k << "ActBut";
    return k;
}

QString IniValue(const QString& path, const QString& key)
{
    const QList<QByteArray> lines = testsupport::readBytes(path).split('\n');
    for (QByteArray l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
        const int tab = l.indexOf('\t');
        if (tab > 0 && QString::fromLatin1(l.left(tab)).compare(key, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(l.mid(tab + 1));
    }
    return "<none>";
}

}  // namespace

using CloseRun = ShellRun;

namespace {

// A close that waits for a picture read looks again every few tens of
// milliseconds whether the read is over; anything a close went on to do would
// come at one of those looks. A busy machine only lets fewer looks fall in this
// time: it can make a check after it see less, never fail it.
constexpr int kLooksUnderTheReadMs = 200;

// Serves events until done answers true or ms have passed; answers done().
bool ServeUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return done();
}

}  // namespace

TEST_F(CloseRun, DuringAnOperationTheFirstRequestOnlyStops)
{
    ASSERT_EQ(Start(), 0);
    RunLevel = 5;
    EXPECT_FALSE(MainForm->close());
    EXPECT_EQ(RunLevel, 0);
    EXPECT_TRUE(CloseCancelled);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    // The next one asks.
    QueuePromptButton(MsgAnswer::No);
    EXPECT_FALSE(MainForm->close());
    const auto asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].text, QStringLiteral("Ви впевнені, що хочете припинити роботу програми "));
    EXPECT_EQ(asked[0].style, 36);
}

// A picture read ends at once on a stop: one close stops it (no question while it
// is under way, even before it shows in a frame) and the close goes on, question
// and all, once the read is over.
TEST_F(CloseRun, DuringAPictureReadOneRequestStopsTheReadAndCloses)
{
    ASSERT_EQ(Start(), 0);
    MainForm->show();
    const quint64 stopsBefore = StopRequestCount();
    auto read = std::make_unique<QuickStopWait>();
    EXPECT_FALSE(MainForm->close());
    EXPECT_EQ(StopRequestCount(), stopsBefore + 1);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_TRUE(CloseAfterStop);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    // Nothing more while the read is still under way.
    QueuePromptButton(MsgAnswer::Yes);
    ServeUntil([] { return false; }, kLooksUnderTheReadMs);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_TRUE(ended.empty());
    read.reset();
    ASSERT_TRUE(ServeUntil([this] { return !ended.empty(); }, 20000));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, CloseQuestion);
    EXPECT_FALSE(CloseAfterStop);
    EXPECT_FALSE(MainForm->isVisible());
}

// Another operation's first close only stops it: the window stays, nothing waits.
TEST_F(CloseRun, DuringAnOperationNothingWaitsToClose)
{
    ASSERT_EQ(Start(), 0);
    RunLevel = 5;
    EXPECT_FALSE(MainForm->close());
    EXPECT_FALSE(CloseAfterStop);
    ServeUntil([] { return false; }, kLooksUnderTheReadMs);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_TRUE(ended.empty());
}

TEST_F(CloseRun, NoWritesNothingAndTheTimerKeepsRunning)
{
    testsupport::writeBytes(Ini(), "AppId\tA1B2");
    ASSERT_EQ(Start(), 0);
    const QByteArray before = testsupport::readBytes(Ini());
    QueuePromptButton(MsgAnswer::No);
    EXPECT_FALSE(MainForm->close());
    EXPECT_EQ(testsupport::readBytes(Ini()), before);
    EXPECT_TRUE(MainForm->Timer1.isActive());
    EXPECT_TRUE(ended.empty());
}

TEST_F(CloseRun, YesWritesTheTableInOrderThenEnds)
{
    if (!testsupport::haveTool("python3") || !testsupport::haveTool("iconv"))
        GTEST_SKIP() << "python3 and iconv are the oracle";
    testsupport::writeBytes(Ini(), "AppId\tA1B2");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(SettingsFilePath, Ini());
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_TRUE(MainForm->close());
    EXPECT_FALSE(CloseCancelled);
    ASSERT_EQ(ended, std::vector<int>({0}));

    int code = -1;
    const QByteArray out = testsupport::runProgram(
        "python3", {OVX_TEST_DATA_DIR "/ini_keys.py", Ini()}, &code);
    ASSERT_EQ(code, 0);
    QStringList keys = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(keys.value(0), "AppId");
    keys.removeFirst();
    EXPECT_EQ(keys, ExpectedCloseKeys());
    // Values in their write forms.
    EXPECT_EQ(IniValue(Ini(), "AppId"), "A1B2");
    EXPECT_EQ(IniValue(Ini(), "ActBut").size(), 64);
    EXPECT_EQ(IniValue(Ini(), "DrawFontBold"), "True");
    EXPECT_EQ(IniValue(Ini(), "UseLandCover"), "True");
}

TEST_F(CloseRun, PlacementRoundTripThroughMaximised)
{
    // First start: normal at 1000, 1000, 6500 x 6500 twips (to the nearest pixel at 96 dpi).
    SetRegistry("GPSstatus", "6");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(MainForm->ChildState, 0);
    EXPECT_FALSE(MainForm->isMaximized());
    const QRect p = MainForm->PlacementTwips();
    EXPECT_NEAR(p.x(), 1000, 8);
    EXPECT_NEAR(p.y(), 1000, 8);
    EXPECT_NEAR(p.width(), 6500, 8);
    EXPECT_NEAR(p.height(), 6500, 8);
    // Close while maximised: the four keys read "0".
    MainForm->showMaximized();
    QCoreApplication::processEvents();
    QueuePromptButton(MsgAnswer::Yes);
    MainForm->close();
    for (const char* k : {"MainLeft", "MainTop", "MainWidth", "MainHeight"})
        EXPECT_EQ(Registry(k), "0") << k;
    EXPECT_EQ(Registry("GPSstatus"), "4");  // the replay bit stays cleared
    delete MainForm.data();
    ResetState();
    // The next start opens maximised with the default restore bounds.
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(MainForm->ChildState, 2);
    EXPECT_TRUE(MainForm->isMaximized());
    const QRect n = MainForm->normalGeometry();
    EXPECT_NEAR(n.width() * 15, 6500, 8);
    EXPECT_NEAR(n.height() * 15, 6500, 8);
}

TEST_F(CloseRun, CancelInTheSaveOfferKeepsTheProgramAlive)
{
    ASSERT_EQ(Start(), 0);
    CloseHooks.cleanNet = [] { return true; };
    int closedTiles = 0;
    TileFileSlots[0] = {3, 1.0, [&closedTiles] { ++closedTiles; }};
    const QString log = testsupport::scratchDir() + "/GPS.TXT";
    testsupport::writeBytes(log, "$GPRMC,1*00\r\n$GPRMC,2*00\r\n");
    GpsReplayLog = OpenReplayLogFile(log);
    ASSERT_NE(GpsReplayLog, nullptr);
    EXPECT_EQ(GpsReplayLog->readLine(), "$GPRMC,1*00\r");
    GpsSettings.GPSstatus = 2 | 4;
    SetRegistry("MainLeft", "x");
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_FALSE(MainForm->close());
    EXPECT_TRUE(CloseCancelled);
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_NE(Registry("MainLeft"), "x");  // the settings were written
    EXPECT_TRUE(MainForm->Timer1.isActive());
    EXPECT_EQ(MainForm->Timer1.interval(), 200);
    EXPECT_EQ(closedTiles, 1);
    EXPECT_EQ(TileFileSlots[0].fileNumber, 0);
    // The replay goes on where it stood, its bit kept in memory and in the store.
    ASSERT_NE(GpsReplayLog, nullptr);
    EXPECT_EQ(GpsReplayLog->readLine(), "$GPRMC,2*00\r");
    EXPECT_EQ(GpsSettings.GPSstatus, 6);
    EXPECT_EQ(Registry("GPSstatus"), "6");
    EXPECT_TRUE(ended.empty());
    // A log that went away meanwhile ends the replay at the next cancelled close.
    QFile::remove(log);
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_FALSE(MainForm->close());
    EXPECT_EQ(Registry("GPSstatus"), "6");
    EXPECT_EQ(GpsReplayLog, nullptr);
    EXPECT_EQ(GpsSettings.GPSstatus, 4);
}

TEST_F(CloseRun, CompletedCloseEndsTwoSecondsLaterAlsoAcrossMidnight)
{
    ASSERT_EQ(Start(), 0);
    qint64 mono = 5'000'000;
    double tod = 86399.0;  // one second before midnight
    SetMonotonicSource([&mono] { return mono; });
    SetSecondsSinceMidnightSource([&tod] { return tod; });
    SetSleepHook([&](int ms) {
        mono += ms;
        tod += ms / 1000.0;
        if (tod >= 86400)
            tod -= 86400;
    });
    qint64 endedAt = -1;
    EndProgramHook = [&](int status) {
        ended.push_back(status);
        endedAt = mono;
    };
    const qint64 start = mono;
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_TRUE(MainForm->close());
    ASSERT_EQ(ended, std::vector<int>({0}));
    EXPECT_GE(endedAt - start, 2000);
    EXPECT_LT(endedAt - start, 2100);
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_FALSE(MainForm->Timer1.isActive());
}

TEST_F(CloseRun, SettingsThatCannotBeWrittenAreToldOnceAndClosingGoesOn)
{
    testsupport::writeBytes(Ini(), "AppId\tA1B2");
    ASSERT_EQ(Start(), 0);
    testsupport::FullDisk disk;
    const QString ini = disk.dir() + QStringLiteral("/ovx.ini");
    ASSERT_TRUE(testsupport::writeBytes(ini, "AppId\tA1B2"));
    SettingsFilePath = ini;
    disk.fill();
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_TRUE(MainForm->close());
    EXPECT_EQ(testsupport::readBytes(ini), QByteArray("AppId\tA1B2"));
    const auto asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 2);
    // The reason in the toolkit's words, translated once the program has set its
    // language (another test of this program may have done so before).
    EXPECT_EQ(asked[1].text, QStringLiteral("Не вдається зберегти налаштування\r\n") + ini + QStringLiteral("\r\n")
                                 + QCoreApplication::translate("QIODevice", "No space left on device"));
    EXPECT_EQ(asked[1].style, 48);
    EXPECT_FALSE(CloseCancelled);
    EXPECT_EQ(ended, std::vector<int>({0}));
}

// A per-user settings store with binary junk in it and a section of the user's own
// after the junk, and a number stored with the Ukrainian decimal comma: start-up
// reads the number, the close writes its settings once, reports no failure, tells
// once that lines are kept unread, and keeps the junk and the user's section.
TEST_F(CloseRun, ASettingsStoreWithJunkKeepsItAndTellsItOnce)
{
    const QString path = RegistryFilePath(QString::fromLatin1(kRegistryApp));
    static const char junkBytes[] = "\x01\x7f\"[oops\x00\xff\xfe=\n\x80\x81 binary \x1b\n";
    const QByteArray junk(junkBytes, sizeof junkBytes - 1);
    const QByteArray mine = "\n[Mine]\nnote=keep me\n";
    ASSERT_TRUE(testsupport::writeBytes(path, "[Settings]\nAppId=A1B2\nHomeLat=50,25\nMergeBri%2003=0,75\n" + junk + mine));
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(HomePosition.lat, 50.25f);
    ClearPrompts();
    // The first close is cancelled in the save offer, so the settings are written twice.
    const auto cleanNet = CloseHooks.cleanNet;
    CloseHooks.cleanNet = [] { return true; };
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_FALSE(MainForm->close());
    CloseHooks.cleanNet = cleanNet;
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_TRUE(MainForm->close());
    const auto asked = AskedPrompts();
    QStringList texts;
    for (const auto& a : asked)
        texts << a.text;
    ASSERT_EQ(asked.size(), 3) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(asked[0].text, CloseQuestion);
    EXPECT_TRUE(asked[1].text.startsWith(QStringLiteral("Файл налаштувань містить рядки, які програма не може прочитати")));
    EXPECT_TRUE(asked[1].text.contains(path));
    // The lines as the file holds them after the write (the keys written before them).
    const QByteArray after = testsupport::readBytes(path);
    const qsizetype junkLine = after.left(after.indexOf(junk)).count('\n') + 1;
    EXPECT_TRUE(asked[1].text.endsWith(QStringLiteral("Рядки: %1-%2").arg(junkLine).arg(junkLine + 1))) << asked[1].text.toStdString();
    EXPECT_EQ(asked[2].text, CloseQuestion);
    for (const QString& t : texts)
        EXPECT_FALSE(t.startsWith(QStringLiteral("Не вдається зберегти налаштування")));
    EXPECT_TRUE(after.startsWith("[Settings]\nAppId=A1B2\nHomeLat=50.25\nMergeBri%2003=0,75\n")) << after.toStdString();
    EXPECT_TRUE(after.endsWith(junk + mine)) << after.toStdString();
    EXPECT_NE(Registry("MainLeft"), QStringLiteral("<none>"));
    EXPECT_NE(Registry("Previous7"), QStringLiteral("<none>"));
    EXPECT_EQ(RegistryGet(QString::fromLatin1(kRegistryApp), QStringLiteral("Mine"), QStringLiteral("note"), {}),
              QStringLiteral("keep me"));
    EXPECT_EQ(ended, std::vector<int>({0}));
}
