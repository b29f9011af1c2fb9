#include "platform/clock.h"
#include "platform/helpers.h"
#include "platform/helplauncher.h"
#include "platform/memoryfigures.h"
#include "platform/launcher.h"
#include "platform/tempdir.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using testsupport::haveTool;
using testsupport::runProgram;
using testsupport::scratchDir;
using testsupport::writeBytes;

TEST(Helpers, HexValCountsEveryCharacterAndWrapsLikeA32BitRegister)
{
    struct {
        const char* text;
        qint32 value;
    } cases[] = {
        {"FFFFFF", 16777215}, {"ff", 255}, {"", 0}, {"0", 0}, {"7FFFFFFF", 2147483647},
        {"FFFFFFFF", -1}, {"80000000", qint32(0x80000000u)}, {"100000000", 0},
        {"G", 16},   // any character counts as its code - 48, less 7 above 9
        {"/", -1},   // code 47 gives -1
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexVal(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(Helpers, VMinVMaxAnswerTheSecondArgumentWhenEqual)
{
    // +0.0 and -0.0 compare equal, so the sign shows which argument came back.
    EXPECT_TRUE(std::signbit(VMin(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(VMin(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(VMax(0.0, -0.0)));
    EXPECT_EQ(VMax(1, VMin(100, 150)), 100);
    EXPECT_EQ(VMax(1, VMin(100, -5)), 1);
}

TEST(Helpers, Utf8ConversionsAndXmlHeader)
{
    EXPECT_EQ(AnsiToUtf8(QString::fromUtf8("мкВ")), QByteArray("\xD0\xBC\xD0\xBA\xD0\x92"));
    EXPECT_EQ(Utf8ToAnsi(QByteArray("\xD0\xBC\xD0\xBA\xD0\x92")), QString::fromUtf8("мкВ"));
    EXPECT_EQ(XmlHeaderUtf8(), QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(XmlEscape(QStringLiteral("a&b<c>'d\"")), QStringLiteral("a&amp;b&lt;c&gt;&apos;d&quot;"));
}

TEST(Helpers, TempFileNamesArePrivateAndNeverTaken)
{
    EXPECT_TRUE(TempFileNameFor(300, 4521133, QStringLiteral("txt")).endsWith(QStringLiteral("ovxtmp12C44FCAD.txt")));
    EXPECT_EQ(TempFileNameFor(0, 0, QStringLiteral("zip")), QStringLiteral("ovxtmp00.zip"));

    const QString dir = GetTempDir();
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_TRUE(dir.endsWith(QLatin1Char('/')));
    EXPECT_FALSE(dir.startsWith(QDir::tempPath() + QStringLiteral("/ovxtmp")));
    int code = 0;
    EXPECT_EQ(runProgram(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), dir}, &code).trimmed(),
              QByteArray("700"));

    // Freeze the clock at t = 4,521,133 hundredths and take every name of that
    // instant but one: the one free name is the one given out.
    SetSecondsSinceMidnightSource([] { return 45211.33; });
    SetSleepHook([](int) {});
    const int freeR = 517;
    for (quint32 r = 0; r <= 1000; ++r)
        if (int(r) != freeR)
            ASSERT_TRUE(CreateExclusiveFile(dir + TempFileNameFor(r, 4521133, QStringLiteral("tmp"))));
    const QString name = TempFileName(QStringLiteral("tmp"));
    EXPECT_EQ(name, dir + TempFileNameFor(freeR, 4521133, QStringLiteral("tmp")));
    // The name given out is reserved: an empty file of ours that nobody else can take.
    EXPECT_TRUE(QFileInfo(name).isFile());
    EXPECT_EQ(QFileInfo(name).size(), 0);
    EXPECT_FALSE(CreateExclusiveFile(name));
    EXPECT_FALSE(CreateExclusiveFile(dir + TempFileNameFor(0, 4521133, QStringLiteral("tmp"))));
    SetSecondsSinceMidnightSource({});
    SetSleepHook({});
    for (const QString& f : QDir(dir).entryList({QStringLiteral("ovxtmp*.tmp")}, QDir::Files))
        QFile::remove(dir + f);
}

TEST(Helpers, PrivateTempFolderIsRemovedAndMadeAnew)
{
    const QString base = scratchDir();
    SetPrivateTempBase(base);
    RemovePrivateTempDir();
    const QString a = PrivateTempDir();
    ASSERT_TRUE(a.startsWith(base));
    writeBytes(a + QStringLiteral("/x"), "1");
    RemovePrivateTempDir();
    EXPECT_FALSE(QFileInfo::exists(a));
    const QString b = PrivateTempDir();
    EXPECT_TRUE(QFileInfo(b).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(b).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    RemovePrivateTempDir();
    SetPrivateTempBase({});
}

// SIGTERM, SIGINT and SIGHUP end a program busy in a long computation (one that
// never comes back to an event loop) by that signal, and its private temporary
// folder goes with it, files and nested folders too. Each runs in a process of
// its own (this test run again from its start), under a base folder this process
// hands on in the environment.
TEST(Helpers, PrivateTempFolderGoesWhenAnEndSignalEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (qEnvironmentVariableIsEmpty("OVX_TEST_SIGNAL_BASE"))
        qputenv("OVX_TEST_SIGNAL_BASE", QFile::encodeName(scratchDir()));
    const QString base = qEnvironmentVariable("OVX_TEST_SIGNAL_BASE");
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        const QString mine = base + QStringLiteral("/%1").arg(sig);
        QDir().mkpath(mine);
        const auto child = [&] {
            SetPrivateTempBase(mine);
            const QString dir = PrivateTempDir();
            QDir().mkpath(dir + QStringLiteral("/unzip-N45W074/deeper/still"));
            writeBytes(dir + QStringLiteral("/unzip-N45W074/N45W074.hgt"), QByteArray(1 << 20, '\7'));
            writeBytes(dir + QStringLiteral("/unzip-N45W074/deeper/still/x"), "x");
            writeBytes(dir + QStringLiteral("/ovxtmp1.zip"), "zip");
            // Another thread sends the signal once this one computes.
            static std::atomic<bool> computing{false};
            std::thread([sig] {
                while (!computing)
                    std::this_thread::yield();
                ::kill(::getpid(), sig);
            }).detach();
            computing = true;
            volatile double sum = 0;
            for (;;)
                sum = sum + 1;
        };
        EXPECT_EXIT(child(), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(QDir(mine).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // A signal the program ignores stays ignored: the folder is made with it so.
    const QString ignored = base + QStringLiteral("/ignored");
    QDir().mkpath(ignored);
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            SetPrivateTempBase(ignored);
            PrivateTempDir();
            ::kill(::getpid(), SIGHUP);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(QDir(ignored).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST(Helpers, FileExistsFollowsADirectorySearch)
{
    const QString dir = scratchDir();
    writeBytes(dir + QStringLiteral("/a.txt"), "x");
    QDir(dir).mkdir(QStringLiteral("sub"));
    struct {
        QString path;
        bool exists;
    } cases[] = {
        {dir + QStringLiteral("/a.txt"), true},
        {dir + QStringLiteral("/sub"), true},
        {dir + QStringLiteral("/sub/"), false},
        {QString(), false},
        {dir + QStringLiteral("/*.txt"), true},
        {dir + QStringLiteral("/?.TXT"), true},  // the directory search ignores case
        {dir + QStringLiteral("/*.dat"), false},
        {dir + QStringLiteral("/b.txt"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path.toStdString();
}

TEST(Helpers, ReadWholeFileTakesOneToNineMillionNineHundredNinetyNineThousandBytes)
{
    const QString dir = scratchDir();
    writeBytes(dir + QStringLiteral("/empty"), {});
    writeBytes(dir + QStringLiteral("/big"), QByteArray(10000000, 'x'));
    writeBytes(dir + QStringLiteral("/max"), QByteArray(9999999, 'y'));
    EXPECT_TRUE(ReadWholeFile(dir + QStringLiteral("/empty")).isEmpty());
    EXPECT_TRUE(ReadWholeFile(dir + QStringLiteral("/missing")).isEmpty());
    EXPECT_TRUE(ReadWholeFile(dir + QStringLiteral("/big")).isEmpty());
    EXPECT_TRUE(ReadWholeFile(dir).isEmpty());
    EXPECT_EQ(ReadWholeFile(dir + QStringLiteral("/max")).size(), 9999999);
}

TEST(Helpers, VolumeSerialFollowsTheFileSystemId)
{
    if (!haveTool(QStringLiteral("stat")))
        GTEST_SKIP();
    int code = 0;
    const QByteArray out = runProgram(QStringLiteral("stat"), {QStringLiteral("-f"), QStringLiteral("-c"),
                                                               QStringLiteral("%i"), QStringLiteral(".")}, &code);
    ASSERT_EQ(code, 0);
    bool ok = false;
    const quint64 fsid = out.trimmed().toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << out.constData();
    // stat prints the two 32-bit words high then low; the serial folds them.
    const quint32 folded = quint32(fsid >> 32) ^ quint32(fsid);
    if (folded != 0)
        EXPECT_EQ(VolumeSerialHex(), QString::number(folded, 16).toUpper());
    EXPECT_EQ(VolumeSerialHexFor(0xDEADBEEF), QStringLiteral("DEADBEEF"));
    SetSecondsSinceMidnightSource([] { return 3723.4567; });
    EXPECT_EQ(VolumeSerialHexFor(0), QString::number(3723457, 16).toUpper());  // milliseconds, rounded
    SetSecondsSinceMidnightSource({});
}

namespace {
// MemTotal and MemAvailable in kB, read straight from /proc/meminfo.
std::pair<qint64, qint64> meminfoKb()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    qint64 totalKb = 0, availKb = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> p = line.simplified().split(' ');
            if (p.size() >= 2 && p[0] == "MemTotal:") totalKb = p[1].toLongLong();
            if (p.size() >= 2 && p[0] == "MemAvailable:") availKb = p[1].toLongLong();
        }
    return {totalKb, availKb};
}
}  // namespace

TEST(Helpers, MemoryStatusAgreesWithProcMeminfo)
{
    const auto [totalKb, availBefore] = meminfoKb();
    ASSERT_GT(totalKb, 0);
    const qint64 groupLimit = CurrentMemoryFigures().groupLimit;
    if (groupLimit >= 0 && groupLimit < totalKb * 1024)
        GTEST_SKIP() << "a control group's limit gives the figures here (MemoryFigures tests)";
    const QString text = MemoryStatusText();
    const qint64 availAfter = meminfoKb().second;
    const QStringList parts = QString(text).remove(QStringLiteral(" MB")).split(QLatin1Char('/'));
    ASSERT_TRUE(text.endsWith(QStringLiteral(" MB"))) << text.toStdString();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].toLongLong(), qint64(std::nearbyint(totalKb / 1024.0)));
    // Free memory moves while the test runs: it must lie within the two readings.
    const double mb = parts[0].toDouble();
    EXPECT_GE(mb, std::min(availBefore, availAfter) / 1024.0 - 64.0);
    EXPECT_LE(mb, std::max(availBefore, availAfter) / 1024.0 + 64.0);
    EXPECT_EQ(MemoryStatusTextFrom("MemTotal: 4194304 kB\nMemFree: 1 kB\nMemAvailable: 1572864 kB\n"),
              QStringLiteral("1536/4096 MB"));
}

TEST(Helpers, IsWineIsKeptForTheRunAndRunsItsHookOnce)
{
    int hookRuns = 0;
    IsWineDetectedHook = [&] { ++hookRuns; };
    ForceIsWine(false);
    EXPECT_FALSE(IsWine());
    EXPECT_EQ(hookRuns, 0);
    ForceIsWine(std::nullopt);  // the real answer of a Linux build
    EXPECT_TRUE(IsWine());
    EXPECT_TRUE(IsWine());
    EXPECT_EQ(hookRuns, 1);
    IsWineDetectedHook = nullptr;
}

// The help launcher opens the HTML pages beside a help file of another kind: the
// contents as a whole, the keyword index for a search, a topic at its anchor.
TEST(Helpers, HelpOpensTheHtmlPagesOfTheHelpFile)
{
    const QString dir = testsupport::scratchDir();
    QDir().mkpath(dir + "/help");
    SetHelpFile(dir + "/ovxukr.hlp");
    EXPECT_EQ(HelpDocument(HelpFile()), QString());   // nothing there
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    EXPECT_FALSE(ShowHelpContents());
    testsupport::writeBytes(dir + "/help/ovxukr.html", "<html></html>");
    EXPECT_EQ(HelpDocument(HelpFile()), dir + "/help/ovxukr.html");
    EXPECT_TRUE(ShowHelpContents());
    EXPECT_TRUE(ShowHelpSearch());
    EXPECT_TRUE(ShowHelpTopic(25));
    const QList<LaunchCall> calls = RecordedLaunches();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls[0].target.endsWith("/help/ovxukr.html")) << calls[0].target.toStdString();
    EXPECT_TRUE(calls[1].target.endsWith("/help/ovxukr.html#index")) << calls[1].target.toStdString();
    EXPECT_TRUE(calls[2].target.endsWith("/help/ovxukr.html#topic25")) << calls[2].target.toStdString();
    SetLaunchRecording(false);
    ClearRecordedLaunches();
    SetHelpFile(QString());
}
