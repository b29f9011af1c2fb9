/*
 * Drives DownloadFile end to end against loopback HTTP, HTTPS and FTP servers and against plain
 * paths, checking the answer, the local file and what the user is shown. In these tests 1 means
 * received, 0 a connection, write or no-data failure, and 2 a refused, missing or stopped
 * transfer. The download code keeps state in globals, so SetUp and TearDown put it back around the
 * fixture tests. Within a test the usual order is: server up, operation started by BeginOperation
 * or by the call itself, download, StatusText read where it matters, EndOperation.
 */
#include "runtime/download.h"

#include "dl_servers.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"
#include "testing/fulldisk.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace testsupport;
using namespace dltest;

namespace {

const QString kConnectFailure = QStringLiteral("*** Не вдалося підключитися до Інтернету ***");

QByteArray PngBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(10, 120, 240));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

QByteArray ImageBytes(const char* format)
{
    QImage img(5, 4, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 30));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

// A real zip archive made by the zip tool.
QByteArray ZipBytes(const QString& dir)
{
    writeBytes(dir + "/inner.txt", QByteArray(5000, 'z') + "tail");
    int code = -1;
    // -j stores the file without its directory. Both the input and the archive stay in dir, so
    // callers pass a scratch folder of its own rather than the served root.
    runProgram("zip", {"-j", "-q", dir + "/made.zip", dir + "/inner.txt"}, &code);
    return readBytes(dir + "/made.zip");
}

// Common ground of the download tests. RunLevel, the settings record, the kept handles and the
// converter hook are globals that outlive a test, so SetUp brings them to a known start and
// TearDown releases the FTP connection, the Wine override and the hook.
class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Proxy variables inherited from the shell could lead the requests away from the loopback
        // servers.
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        qunsetenv("ftp_proxy");
        qunsetenv("all_proxy");
        qunsetenv("HTTPS_PROXY");
        qunsetenv("ALL_PROXY");
        InternetSettings = InternetSettingsRecord{};
        InternetSettings.UserAgent = QString::fromLatin1(kDefaultUserAgent);
        // Comes after the settings record is reset: an open handle keeps the user agent it was
        // opened with, so a leftover one would carry an earlier test's value.
        CloseInternet();
        CloseFtpConnection();
        ForceIsWine(std::nullopt);
        RunLevel = 0;
        ClearPrompts();
        // Three separate folders: root is served, out receives the downloads, and the log lies
        // outside both so that it does not mix with their files.
        root = scratchDir();
        out = scratchDir();
        logFile = scratchDir() + "/http.log";
        // A converter for the PNG-to-JPEG hook: it decodes the PNG before deleting it, drops any
        // alpha through Format_RGB888, and answers false with the PNG left in place when it does
        // not decode.
        DownloadPngToJpeg = [](const QString& png, const QString& jpeg) {
            QImage img(png, "PNG");
            if (img.isNull())
                return false;
            QFile::remove(png);
            return img.convertToFormat(QImage::Format_RGB888).save(jpeg, "JPEG");
        };
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body before its own EndOperation, and a test may also
        // finish with its operation open; closing it here keeps the next test from inheriting it.
        if (RunLevel != 0)
            EndOperation();
        CloseFtpConnection();
        ForceIsWine(std::nullopt);
        DownloadPngToJpeg = nullptr;
    }
    // A download as the tile loaders make it: status shown, operation 19 started.
    qint16 Fetch(const QString& address, const QString& local)
    {
        // The fourth argument picks a message box over the status line. The last two read true,
        // false here, where the call starts the operation; tests that call BeginOperation(19)
        // first pass false, true.
        const qint16 r = DownloadFile(address, local, "x", false, true, false);
        EndOperation();
        return r;
    }

    QString root, out, logFile;
};

TEST_F(Download, TypeCheckOfTheFirstBlock)
{
    const QByteArray zip = ZipBytes(scratchDir());
    ASSERT_TRUE(zip.startsWith("PK"));
    const QByteArray html = "<html><body>Not here</body></html>";
    writeBytes(root + "/a.zip", zip);
    writeBytes(root + "/page.html", html);
    writeBytes(root + "/a.jpg", ImageBytes("JPEG"));
    // The length is given because the data holds zero bytes; without it the array would end after
    // the \x05, at 7 bytes instead of 10.
    writeBytes(root + "/a.gif", QByteArray("GIF89a\x05\x00\x04\x00", 10));
    writeBytes(root + "/a.png", PngBytes(3, 3));
    writeBytes(root + "/pk", "PK");
    writeBytes(root + "/p", "P");
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());

    // "pk" and "p" mark the boundary: two bytes are enough to pass as a zip, one is not.
    struct Case {
        const char* served;
        const char* local;
        qint16 answer;
    } cases[] = {
        {"a.zip", "t.zip", 1},       {"page.html", "t.zip", 2},  {"pk", "t.zip", 1},
        {"p", "t.zip", 2},           {"a.jpg", "t.jpeg", 1},     {"a.png", "t.jpeg", 2},
        {"a.jpg", "t.JPG", 1},       {"page.html", "t.jpg", 2},  {"a.png", "t.png", 1},
        {"page.html", "t.png", 2},   {"a.gif", "t.gif", 1},      {"a.zip", "t.gif", 2},
        {"page.html", "t.hgt", 1},   {"page.html", "t.lcv", 1},  {"page.html", "t.html", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.served) + " -> " + c.local);
        const QString local = out + "/" + c.local;
        EXPECT_EQ(Fetch(http.url(QString("/f/") + c.served), local), c.answer);
        if (c.answer == 1)
            EXPECT_EQ(readBytes(local), readBytes(root + "/" + c.served));
        else
            EXPECT_FALSE(QFile::exists(local));
        QFile::remove(local);
    }
    // The served archive is byte for byte what the zip tool made.
    ASSERT_EQ(Fetch(http.url("/f/a.zip"), out + "/same.zip"), 1);
    if (haveTool("cmp")) {
        int code = -1;
        runProgram("cmp", {root + "/a.zip", out + "/same.zip"}, &code);
        EXPECT_EQ(code, 0);
    }
    EXPECT_TRUE(DownloadedZip);
    // Blanks and letters outside ASCII in an address are sent encoded.
    writeBytes(root + QStringLiteral("/мій тайл.hgt"), "tile");
    EXPECT_EQ(Fetch(http.url(QStringLiteral("/f/мій тайл.hgt")), out + "/t.hgt"), 1);
    EXPECT_EQ(readBytes(out + "/t.hgt"), QByteArray("tile"));
}

// The sides 31 and 17 are unequal and odd, so a swapped or rounded size would show. The result
// counts as JPEG and no longer as PNG.
TEST_F(Download, PngForJpgNameBecomesJpegOfTheSameSize)
{
    writeBytes(root + "/tile.png", PngBytes(31, 17));
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    const QString local = out + "/tile.jpg";
    EXPECT_EQ(Fetch(http.url("/f/tile.png"), local), 1);
    const QByteArray bytes = readBytes(local);
    ASSERT_GE(bytes.size(), 2);
    // FF D8 opens every JPEG file. The cast matters: a signed char would hold 0xFF as -1 and the
    // comparison would fail.
    EXPECT_EQ(uchar(bytes[0]), 0xFF);
    EXPECT_EQ(uchar(bytes[1]), 0xD8);
    EXPECT_EQ(QImage(local, "JPEG").size(), QSize(31, 17));
    EXPECT_TRUE(DownloadedJpeg);
    EXPECT_FALSE(DownloadedPng);

    // Without a converter the PNG stays and is not reported as a JPEG.
    DownloadPngToJpeg = nullptr;
    EXPECT_EQ(Fetch(http.url("/f/tile.png"), local), 1);
    EXPECT_FALSE(DownloadedJpeg);
}

TEST_F(Download, FailedRequestsLeaveNoFileThatCountsAsData)
{
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    // An error status gives 2 even with an empty body, whereas a successful answer without data
    // and a dropped connection give 0.
    struct Case {
        const char* path;
        const char* local;
        qint16 answer;
    } cases[] = {
        {"/status/404", "e.hgt", 2},  {"/status/500", "e.html", 2}, {"/status/404/empty", "e.hgt", 2},
        {"/empty", "e.hgt", 0},       {"/drop", "e.zip", 0},        {"/drop", "e.hgt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString local = out + "/" + c.local;
        // Old content is planted first, so the check below also proves that a failed request
        // removes what was there before; a refused connection behaves differently, see
        // RefusedConnectionLeavesTheLocalFileAlone.
        writeBytes(local, "old content");
        EXPECT_EQ(Fetch(http.url(c.path), local), c.answer);
        EXPECT_FALSE(QFile::exists(local));
    }
    // A failed read shows the connection failure on the status line, or in a box.
    EXPECT_EQ(DownloadFile(http.url("/drop"), out + "/b.hgt", "b", true, true, false), 0);
    EndOperation();
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_EQ(AskedPrompts().last().style, 48);
}

// A caller that goes on past a failed download learns afterwards which failed and
// why: the server's status, a type or connection failure, no data; nothing for a
// file received. The innermost log living takes them.
TEST_F(Download, AFailureLogSaysWhyEachDownloadBroughtNoFile)
{
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    writeBytes(root + "/tile.zip", ZipBytes(scratchDir()));
    // Nothing listens on this port, so the connection is refused and no HTTP status exists; the
    // log then holds 0.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/f/x.zip").arg(ClosedPort());
    // The d.png case shows why status and answer are kept apart: the server said 200, yet the data
    // is a zip, so the answer is 2.
    const struct {
        QString address;
        const char* local;
        qint16 answer;
        long status;
        QString reason;   // what the reason holds; empty: no failure logged
    } cases[] = {
        {http.url("/f/tile.zip"), "a.zip", 1, 0, {}},
        {http.url("/f/missing.zip"), "b.zip", 2, 404, "HTTP 404"},
        {http.url("/status/500/x.zip"), "c.zip", 2, 500, "HTTP 500"},
        {http.url("/f/tile.zip"), "d.png", 2, 200, "the answer is no png file"},
        {http.url("/empty"), "e.zip", 0, 200, "no data received"},
        {closed, "f.zip", 0, 0, "127.0.0.1"},
    };
    // Lives around the inner log to show nesting: it stays empty while log exists and takes the
    // next failure once log has been destroyed.
    DownloadFailureLog outer;
    {
        DownloadFailureLog log;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.address.toStdString());
            const qsizetype before = log.failures.size();
            EXPECT_EQ(Fetch(c.address, out + "/" + c.local), c.answer);
            ASSERT_EQ(log.failures.size(), before + (c.reason.isEmpty() ? 0 : 1));
            if (c.reason.isEmpty())
                continue;
            const DownloadFailure& f = log.failures.last();
            EXPECT_EQ(f.address, c.address);
            EXPECT_EQ(f.answer, c.answer);
            EXPECT_EQ(f.httpStatus, c.status);
            EXPECT_TRUE(f.reason.contains(c.reason)) << f.reason.toStdString();
        }
        EXPECT_TRUE(outer.failures.isEmpty());
    }
    EXPECT_EQ(Fetch(http.url("/f/missing.zip"), out + "/g.zip"), 2);
    ASSERT_EQ(outer.failures.size(), 1);
    EXPECT_EQ(outer.failures[0].reason, "HTTP 404");
}

TEST_F(Download, LocalWriteFailureAfterTheFirstBlockAnswersZero)
{
    writeBytes(root + "/big.hgt", QByteArray(40 * 1024, 'h'));
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    // A file size limit of 8 KB for this process makes the local writes fail
    // after the first blocks went through.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit goes down, which is why it can be raised again without privileges. The
    // server is already running and keeps its own limit.
    small.rlim_cur = 8 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The answer is kept and judged after the limit and the handler are back, since the test's own
    // output could also hit the limit.
    const qint16 answer = DownloadFile(http.url("/f/big.hgt"), out + "/big.hgt", "b", false, true, false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EndOperation();
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(QFile::exists(out + "/big.hgt"));
}

// A full disk under the local file: the answer is 0 as for a lost connection,
// shown the same way (status line for a second, or a box of style 16) with the
// file named, and no partial file is left. Downloads and path copies alike.
TEST_F(Download, WriteFailuresAreShownLikeALostConnection)
{
    FullDisk disk;
    if (!disk.real())
        GTEST_SKIP() << "no private mount here";
    writeBytes(root + "/tile.png", PngBytes(300, 300));
    writeBytes(root + "/small.png", PngBytes(4, 4));
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    // Filled only after the sources are written and the server is up, so the failures come from
    // the target side.
    disk.fill();
    const struct {
        QString address;
        const char* local;
        bool box;
    } cases[] = {
        {http.url("/f/tile.png"), "a.png", false},
        {http.url("/f/small.png"), "b.png", false},   // fails only at the last flush
        {http.url("/f/tile.png"), "c.png", true},
        {root + "/tile.png", "d.png", false},         // a path source
        {root + "/small.png", "e.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        ClearPrompts();
        const QString local = disk.dir() + "/" + c.local;
        BeginOperation(19);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(DownloadFile(c.address, local, "x", c.box, false, true), 0);
        const QString status = StatusText;
        EndOperation();
        EXPECT_FALSE(QFileInfo::exists(local));
        // Ends at the opening bracket, so the cause given inside it is left open. The box shows
        // this text bare, the status line wraps it in asterisks.
        const QString said = QStringLiteral("Не вдалося записати файл: ") + local + " (";
        if (c.box) {
            ASSERT_EQ(AskedPrompts().size(), 1);
            EXPECT_TRUE(AskedPrompts()[0].text.startsWith(said)) << AskedPrompts()[0].text.toStdString();
            EXPECT_EQ(AskedPrompts()[0].style, 16);
        } else {
            EXPECT_TRUE(AskedPrompts().isEmpty());
            EXPECT_TRUE(status.startsWith("*** " + said) && status.endsWith(") ***")) << status.toStdString();
            // The line stays for a second; 900 ms leaves room for timer tolerance.
            EXPECT_GE(timer.elapsed(), 900);
        }
    }
}

// No download waits for ever, and none that keeps moving is cut short: a server
// that sends 2 bytes a second, or that stops sending, ends the fetch by the speed
// floor, within its window, with its reason for the caller, no file left, and
// shown in the window as a lost connection; one that sends a large file slowly
// but steadily, for several windows, delivers it whole. The floor every download
// takes by default is 1 KB/s over a minute.
TEST_F(Download, ASlowServerEndsTheFetchOnlyWhenItStalls)
{
    const DownloadTimeLimits programs;
    EXPECT_EQ(programs.floorBytesPerSecond, 1024);
    EXPECT_EQ(programs.floorWindowSeconds, 60);

    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    const DownloadTimeLimits saved = DownloadLimits;
    // Short windows keep the test quick. atLeastMs follows from them: one window of 2 s for the
    // drip, two of 1 s for the stall; 200 KB at 40 KB/s takes about 5 s, checked as 4 s.
    const struct {
        const char* path;
        DownloadTimeLimits limits;
        qint16 answer;
        const char* reason;   // null: received
        qint64 atLeastMs;
        qint64 size;          // received
    } cases[] = {
        {"/drip/30", {1024, 2}, 0, "less than 1024 bytes a second for 2 s", 2000, 0},
        // 2 KB at once, then nothing: the first window is met, the second is not.
        {"/stall", {1024, 1}, 0, "less than 1024 bytes a second for 1 s", 2000, 0},
        // 200 KB at about 40 KB/s: five windows and more, each above the floor.
        {"/trickle/200/25", {1024, 1}, 1, nullptr, 4000, 200 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DownloadLimits = c.limits;
        DownloadFailureLog log;
        const QString local = out + "/slow.bin";
        QElapsedTimer timer;
        timer.start();
        BeginOperation(19);
        const qint16 answer = DownloadFile(http.url(c.path), local, "x", false, false, true);
        const QString status = StatusText;
        EndOperation();
        const qint64 took = timer.elapsed();
        // Restored before the first check, so an ASSERT that leaves the test cannot pass short
        // limits on to later tests.
        DownloadLimits = saved;
        EXPECT_EQ(answer, c.answer);
        EXPECT_GE(took, c.atLeastMs);
        if (c.reason) {
            ASSERT_EQ(log.failures.size(), 1);
            EXPECT_EQ(log.failures[0].reason, QString::fromLatin1(c.reason));
            EXPECT_FALSE(QFileInfo::exists(local));
            EXPECT_EQ(status, kConnectFailure);
            // Ended at its floor (and the second the failure stays on the status
            // line), long before the server would have stopped by itself.
            EXPECT_LT(took, c.atLeastMs + 6000);
        } else {
            EXPECT_TRUE(log.failures.isEmpty());
            EXPECT_EQ(QFileInfo(local).size(), c.size);
            QFile::remove(local);
        }
    }
}

// A connection that is not made fails before the local file is touched, so an older copy survives.
// Failed web requests that did reach the server remove it.
TEST_F(Download, RefusedConnectionLeavesTheLocalFileAlone)
{
    const QString local = out + "/keep.hgt";
    writeBytes(local, "precious");
    const QString address = QStringLiteral("http://127.0.0.1:%1/f/x.hgt").arg(ClosedPort());
    BeginOperation(19);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(DownloadFile(address, local, "x", false, false, true), 0);
    EXPECT_GE(timer.elapsed(), 900);   // the failure stays on the status line for 1 s
    EXPECT_EQ(StatusText, kConnectFailure);
    EXPECT_EQ(readBytes(local), QByteArray("precious"));
    EndOperation();
    // With message boxes: style 16, no wait needed.
    EXPECT_EQ(DownloadFile(address, local, "x", true, true, false), 0);
    EndOperation();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, kConnectFailure);
    EXPECT_EQ(AskedPrompts()[0].style, 16);
    EXPECT_EQ(readBytes(local), QByteArray("precious"));
}

// A stop is RunLevel dropping to 0 while the download runs. It answers 2, like missing data, and
// leaves no part of the file.
TEST_F(Download, StopEndsTheTransferAndRemovesThePartialFile)
{
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    // Stop while data flows slowly, and while none arrives at all.
    for (const char* path : {"/trickle/400/20", "/stall"}) {
        SCOPED_TRACE(path);
        const QString local = out + "/slow.bin";
        // Fires from the event loop, so it works only because DownloadFile keeps events running
        // while it waits. The 600 ms give the transfer time to get under way.
        QTimer::singleShot(600, [] { RunLevel = 0; });
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(DownloadFile(http.url(path), local, "slow", false, true, false), 2);
        // By default the speed floor takes a full minute to act, so ending within 20 s shows that
        // the stop did it in the /stall case.
        EXPECT_LT(timer.elapsed(), 20000);
        EXPECT_FALSE(QFile::exists(local));
        EndOperation();
    }
    // Without a running operation nothing is read.
    writeBytes(root + "/a.bin", "data");
    RunLevel = 0;
    EXPECT_EQ(DownloadFile(http.url("/f/a.bin"), out + "/a.bin", "a", false, false, false), 2);
    EXPECT_FALSE(QFile::exists(out + "/a.bin"));
}

TEST_F(Download, StatusLineShowsKilobytesAtMostOnceASecond)
{
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    QStringList seen;
    QList<int> levels;
    // Samples from inside the download, which must run the event loop for this to work; seen gets
    // a line only when the text changes, levels a value at each tick.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (seen.isEmpty() || seen.last() != StatusText)
            seen << StatusText;
        levels << RunLevel;
    });
    sampler.start(50);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(DownloadFile(http.url("/trickle/60/50"), out + "/x.zip.bin", "x.zip", false, true, false), 1);
    const double seconds = timer.elapsed() / 1000.0;
    sampler.stop();
    EndOperation();
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_TRUE(levels.contains(19));
    const QRegularExpression form("^Отримання файлу з Інтернету\\.\\.\\.x\\.zip  (\\d+)k$");
    int counts = 0;
    for (const QString& s : seen)
        if (form.match(s).hasMatch())
            ++counts;
    EXPECT_GE(counts, 2) << seen.join(" | ").toStdString();
    // At one update a second a transfer of 3.4 s may show 3 + 2 = 5 counts: the whole seconds,
    // plus one for the start and one for the cut-off fraction.
    EXPECT_LE(counts, int(seconds) + 2);
}

TEST_F(Download, ProgressCounterFollowsItsCurve)
{
    struct Case {
        int blocks;
        double low, high;
    } cases[] = {{30, 30, 30}, {330, 59.99, 60.01}, {13000, 99.6, 99.7}, {13330, 99.99, 100.01}};
    for (const Case& c : cases)
        writeBytes(root + QStringLiteral("/b%1.bin").arg(c.blocks), QByteArray(c.blocks * 1024, 'b'));
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        ASSERT_EQ(Fetch(http.url(QStringLiteral("/f/b%1.bin").arg(c.blocks)), out + "/b.bin"), 1);
        EXPECT_GE(LastDownloadProgress(), c.low);
        EXPECT_LE(LastDownloadProgress(), c.high);
    }
}

TEST_F(Download, UserAgentAndProxyApplyAfterCloseInternet)
{
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    const QString local = out + "/ua.txt";
    ASSERT_EQ(Fetch(http.url("/ua"), local), 1);
    EXPECT_EQ(readBytes(local), QByteArray("Mozilla/5.0 (compatible: Orvanta)"));

    // Changing the record alone has no effect on an open handle, so the next request still sends
    // the old name.
    InternetSettings.UserAgent = "TestAgent/2";
    ASSERT_EQ(Fetch(http.url("/ua"), local), 1);
    EXPECT_EQ(readBytes(local), QByteArray("Mozilla/5.0 (compatible: Orvanta)"));  // kept handle
    CloseInternet();
    ASSERT_EQ(Fetch(http.url("/ua"), local), 1);
    EXPECT_EQ(readBytes(local), QByteArray("TestAgent/2"));

    // The proxy: the request goes to it with the whole address.
    HttpServer proxy(root, scratchDir() + "/proxy.log");
    ASSERT_TRUE(proxy.ok());
    InternetSettings.Proxyname = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    CloseInternet();
    // Names under .invalid never resolve, so this answer can only have come by way of the proxy.
    ASSERT_EQ(Fetch("http://tiles.example.invalid/ua", local), 1);
    EXPECT_EQ(readBytes(local), QByteArray("TestAgent/2"));
    EXPECT_TRUE(proxy.log().contains("PROXY http://tiles.example.invalid/ua"));
}

// The test-only allow-list refuses every host but 127.0.0.1 before connecting, by
// name (the server listening on loopback sees nothing) and through a proxy.
TEST_F(Download, AllowListRefusesOtherHostsWithoutConnecting)
{
    // Without the variable the requests below could really leave the machine, so the test stops
    // here.
    ASSERT_TRUE(qEnvironmentVariableIsSet("OVX_LOOPBACK_ONLY"));
    writeBytes(root + "/a.txt", "served");
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    const QString local = out + "/a.txt";
    BeginOperation(19);
    // The first address leads to the listening server itself, so only the check of the host name
    // can refuse it.
    const QString other[] = {QStringLiteral("http://localhost:%1/f/a.txt").arg(http.port()),
                             QStringLiteral("http://tiles.example.invalid/a.txt"),
                             QStringLiteral("ftp://localhost:%1/f/a.txt").arg(http.port())};
    for (const QString& address : other) {
        EXPECT_EQ(DownloadFile(address, local, "x", true, false, true), 0) << address.toStdString();
        EXPECT_FALSE(QFileInfo::exists(local));
    }
    // Here the target host is allowed and the proxy is not, so the proxy's name has to be checked
    // as well.
    InternetSettings.Proxyname = QStringLiteral("localhost:%1").arg(http.port());
    CloseInternet();
    EXPECT_EQ(DownloadFile(http.url("/f/a.txt"), local, "x", true, false, true), 0);
    EXPECT_EQ(http.log(), QByteArray());
    InternetSettings.Proxyname.clear();
    CloseInternet();
    // The counterpart: same address, proxy cleared, and the file arrives, so the refusals were not
    // due to a dead server.
    ASSERT_EQ(DownloadFile(http.url("/f/a.txt"), local, "x", true, false, true), 1);
    EXPECT_EQ(readBytes(local), QByteArray("served"));
}

TEST_F(Download, OnlyHttpHttpsAndFtpAreSpoken)
{
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    const QString dir = scratchDir();
    int code = -1;
    // Makes a throwaway certificate signed by itself, which no certificate store vouches for;
    // -nodes leaves the key without a passphrase so the server can load it unattended.
    runProgram("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/k.pem",
                           "-out", dir + "/c.pem", "-days", "1", "-subj", "/CN=127.0.0.1"},
               &code);
    ASSERT_EQ(code, 0);
    HttpServer https(root, scratchDir() + "/https.log", {"--tls", dir + "/c.pem", dir + "/k.pem"});
    ASSERT_TRUE(https.ok());
    // The file does exist and .hgt data is not type-checked, so the 0 of the https case comes
    // neither from a missing file nor from the content.
    writeBytes(root + "/a.hgt", "tile");

    BeginOperation(19);
    const QString local = out + "/t.hgt";
    const QString addresses[] = {
        http.url("/tofile"),
        QStringLiteral("smb://127.0.0.1/share/t.hgt"),
        QStringLiteral("https://127.0.0.1:%1/f/a.hgt").arg(https.port()),
    };
    for (const QString& a : addresses) {
        SCOPED_TRACE(a.toStdString());
        EXPECT_EQ(DownloadFile(a, local, "t", true, false, true), 0);
        EXPECT_FALSE(QFile::exists(local));
    }
    EndOperation();
}

TEST_F(Download, RedirectsStayOnTheWebAndTransfersStopAtTheirCap)
{
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    const QString ftpRoot = scratchDir();
    writeBytes(ftpRoot + "/a.hgt", "tile over ftp");
    FtpServer ftp("127.0.0.1", 0, ftpRoot, scratchDir() + "/ftp.log");
    ASSERT_TRUE(ftp.ok());
    ForceIsWine(false);
    InternetSettings.ProxyFlag = 1;   // FTP through the URL opener, passive
    BeginOperation(19);

    // The FTP server named directly serves; a web answer pointing at it is not
    // followed.
    const QString local = out + "/r.hgt";
    // Served directly first, to show that server and client can talk; the failure of the
    // redirected request then means something.
    EXPECT_EQ(DownloadFile(QStringLiteral("ftp://127.0.0.1:%1/a.hgt").arg(ftp.port()), local, "r", false, false, true), 1);
    EXPECT_EQ(readBytes(local), QByteArray("tile over ftp")) << ftp.log().toStdString();
    QFile::remove(local);
    // Taken after the direct fetch, so growth would reveal a connection made for the redirect.
    const qint64 logged = ftp.log().size();
    EXPECT_NE(DownloadFile(http.url(QStringLiteral("/toftp/%1/a.hgt").arg(ftp.port())), local, "r", false, false, true), 1);
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_EQ(ftp.log().size(), logged) << "no connection to the FTP server";

    // Caps by what is fetched.
    EXPECT_EQ(DownloadSizeCap("/tmp/ovxtmp1.hgt.zip"), 26 * 1024 * 1024);
    EXPECT_EQ(DownloadSizeCap("/tmp/ovxtmp1.html"), 1024 * 1024);
    // The longer ending .hgt.zip has to be told from plain .zip, which has the higher cap.
    EXPECT_GT(DownloadSizeCap("/tmp/ovxtmp1.zip"), DownloadSizeCap("/tmp/ovxtmp1.hgt.zip"));

    // A version answer streaming past its 1 MB: stopped, nothing left, "missing".
    const QString answer = out + "/v.html";
    EXPECT_EQ(DownloadFile(http.url("/endless/3000"), answer, "v", false, false, true), 2);
    EXPECT_FALSE(QFile::exists(answer));
    // Under the cap it arrives whole; a setting raises the cap.
    EXPECT_EQ(DownloadFile(http.url("/endless/900"), answer, "v", false, false, true), 1);
    EXPECT_EQ(QFileInfo(answer).size(), 900 * 1024);
    // 4 MB are 4096 KB, enough for the 3000. The value is global and SetUp does not touch it, so
    // it goes back to 0 right after the call.
    DownloadLimitMB = 4;
    EXPECT_EQ(DownloadFile(http.url("/endless/3000"), answer, "v", false, false, true), 1);
    DownloadLimitMB = 0;
    EXPECT_EQ(QFileInfo(answer).size(), 3000 * 1024);
    EndOperation();
}

// A path in place of an address is copied, with backslashes taken as separators. A folder or a
// missing file answers 2, as a missing file on a web server does.
TEST_F(Download, PathSourcesAreCopied)
{
    const QString src = root + "/sub/tile.hgt";
    QDir().mkpath(root + "/sub");
    writeBytes(src, "elevation bytes");
    BeginOperation(19);
    struct Case {
        QString address;
        qint16 answer;
    } cases[] = {
        {src, 1},
        {QString(src).replace('/', '\\'), 1},
        {root + "/sub", 2},
        {root + "/missing.hgt", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const QString local = out + "/copy.hgt";
        writeBytes(local, "old");
        EXPECT_EQ(DownloadFile(c.address, local, "c", false, false, true), c.answer);
        if (c.answer == 1)
            EXPECT_EQ(readBytes(local), QByteArray("elevation bytes"));
        QFile::remove(local);
    }
    EndOperation();
}

// Runs without the fixture, so it clears the prompts itself before counting them.
TEST(DownloadMessages, MapDownloadFailure)
{
    ClearPrompts();
    ShowMapDownloadFailure();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Не вдалося отримати зображення карти\r\n"
                                                     "Будь ласка, підтвердьте своє підключення до Інтернету"));
    EXPECT_EQ(AskedPrompts()[0].style, 48);
}

// ---- FTP ----

class FtpDownload : public Download {
protected:
    void SetUp() override
    {
        Download::SetUp();
        ftpRoot = scratchDir();
        QDir().mkpath(ftpRoot + "/pub");
        // Starts with PK because the data is fetched under .zip names and has to pass the type
        // check.
        payload = QByteArray("PK\x03\x04", 4) + QByteArray(3000, 'f');
        writeBytes(ftpRoot + "/pub/a.zip", payload);
    }
    void TearDown() override
    {
        DirectFtpPort = 21;
        Download::TearDown();
    }
    QString ftpRoot;
    QByteArray payload;
};

TEST_F(FtpDownload, DirectLoginIsAnonymousAndActive)
{
    FtpServer ftp("127.0.0.1", 0, ftpRoot, scratchDir() + "/ftp.log");
    ASSERT_TRUE(ftp.ok());
    // The address below carries no port, so the direct connection takes this one.
    DirectFtpPort = ftp.port();
    // With Wine reported the download uses the kept FTP connection; otherwise it goes through the
    // URL opener, as the next test shows.
    ForceIsWine(true);
    BeginOperation(19);
    EXPECT_EQ(DownloadFile("ftp://127.0.0.1/pub/a.zip", out + "/a.zip", "a", false, false, true), 1);
    EXPECT_EQ(readBytes(out + "/a.zip"), payload);
    EXPECT_NE(FtpConnection, nullptr);
    // The connection lives until the operation ends.
    EndOperation();
    EXPECT_EQ(FtpConnection, nullptr);
    const QByteArray log = ftp.log();
    EXPECT_TRUE(log.contains("USER anonymous"));
    EXPECT_TRUE(log.contains("PASS anonymous@\n"));
    EXPECT_TRUE(log.contains("TYPE I"));
    EXPECT_TRUE(log.contains("RETR /pub/a.zip"));
    // Active mode: the client names a port and the server connects back. Either command that does
    // so is accepted.
    EXPECT_TRUE(log.contains("EPRT") || log.contains("PORT"));
    EXPECT_FALSE(log.contains("PASV") || log.contains("EPSV"));
}

TEST_F(FtpDownload, UrlOpenerIsPassiveWithBitValueOne)
{
    ForceIsWine(false);
    for (const int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        // A new server with a new log for each flag, so commands of the passive round cannot show
        // up in the active one.
        FtpServer ftp("127.0.0.1", 0, ftpRoot, scratchDir() + "/ftp.log");
        ASSERT_TRUE(ftp.ok());
        InternetSettings.ProxyFlag = qint16(flag);
        const QString address = QStringLiteral("ftp://127.0.0.1:%1/pub/a.zip").arg(ftp.port());
        EXPECT_EQ(Fetch(address, out + "/a.zip"), 1);
        EXPECT_EQ(readBytes(out + "/a.zip"), payload);
        EXPECT_EQ(FtpConnection, nullptr);   // not the direct connection
        const QByteArray log = ftp.log();
        const bool passive = log.contains("PASV") || log.contains("EPSV");
        EXPECT_EQ(passive, flag == 1) << log.toStdString();
        // A missing file: no request, nothing touched.
        writeBytes(out + "/none.zip", "old");
        BeginOperation(19);
        // Appending x asks for a.zipx, which is not there. Over FTP this is 0 and the old file
        // stays, unlike the 2 of a web server's 404.
        EXPECT_EQ(DownloadFile(address + "x", out + "/none.zip", "n", true, false, true), 0);
        EndOperation();
        EXPECT_EQ(readBytes(out + "/none.zip"), QByteArray("old"));
    }
}

TEST_F(FtpDownload, DirectAddressWithoutPathMakesNoRequest)
{
    ForceIsWine(true);
    BeginOperation(19);
    SetStatus("before");
    ClearPrompts();
    // Boxes are on, yet nothing is shown: an address without a path fails silently, leaving
    // prompts and status line as they were.
    EXPECT_EQ(DownloadFile("ftp://127.0.0.1", out + "/x.zip", "x", true, false, true), 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(StatusText, QStringLiteral("before"));
    EndOperation();
}

TEST_F(FtpDownload, EachHostGetsItsOwnConnection)
{
    const QString root2 = scratchDir();
    QDir().mkpath(root2 + "/pub");
    const QByteArray other = QByteArray("PK") + QByteArray(2000, 's');
    writeBytes(root2 + "/pub/a.zip", other);
    FtpServer first("127.0.0.1", 0, ftpRoot, scratchDir() + "/ftp1.log");
    ASSERT_TRUE(first.ok());
    FtpServer second("127.0.0.2", first.port(), root2, scratchDir() + "/ftp2.log");
    if (!second.ok())
        GTEST_SKIP() << "127.0.0.2 is not usable here";
    DirectFtpPort = first.port();
    ForceIsWine(true);
    BeginOperation(19);
    EXPECT_EQ(DownloadFile("ftp://127.0.0.1/pub/a.zip", out + "/1.zip", "1", false, false, true), 1);
    EXPECT_EQ(DownloadFile("ftp://127.0.0.2/pub/a.zip", out + "/2.zip", "2", false, false, true), 1);
    // Back to the first host: its payload shows that the connection to the second was not reused
    // for it.
    EXPECT_EQ(DownloadFile("ftp://127.0.0.1/pub/a.zip", out + "/3.zip", "3", false, false, true), 1);
    EndOperation();
    EXPECT_EQ(readBytes(out + "/1.zip"), payload);
    EXPECT_EQ(readBytes(out + "/2.zip"), other);
    EXPECT_EQ(readBytes(out + "/3.zip"), payload);
}

} // namespace

// Another user's link at the name a download writes (to a private file of this
// user's), or a FIFO: the download writes nothing through it nor into it, says
// so naming it and its owner, and leaves it as it stands; from a site and from
// a folder alike.
TEST_F(Download, AnotherUsersLinkOrAFifoAtTheLocalNameIsNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's link can be planted only as the administrator";
    writeBytes(root + "/tile.png", PngBytes(30, 30));
    HttpServer http(root, logFile);
    ASSERT_TRUE(http.ok());
    const QString privateFile = out + "/private.txt";
    for (const bool fifo : {false, true}) {
        for (const QString& address : {http.url("/f/tile.png"), root + "/tile.png"}) {
            SCOPED_TRACE((fifo ? "a FIFO, from " : "a link, from ") + address.toStdString());
            // Written anew for each round, so damage done in one cannot carry over into the next.
            ASSERT_TRUE(writeBytes(privateFile, "private"));
            ASSERT_EQ(::chmod(QFile::encodeName(privateFile).constData(), 0600), 0);
            const QString local = out + "/t.png";
            const QByteArray at = QFile::encodeName(local);
            ::unlink(at.constData());
            ASSERT_EQ(fifo ? ::mkfifo(at.constData(), 0666) : ::symlink(QFile::encodeName(privateFile).constData(), at.constData()), 0);
            // lchown changes the link itself; chown would follow it and hand over the private
            // file. 65534 is the usual number of the user nobody.
            ASSERT_EQ(::lchown(at.constData(), 65534, 65534), 0);
            ClearPrompts();
            BeginOperation(19);
            // Opening a FIFO for writing normally waits for a reader, and none exists here, so the
            // call returning at all is part of the check.
            EXPECT_EQ(DownloadFile(address, local, "x", true, false, true), 0);
            EndOperation();
            ASSERT_EQ(AskedPrompts().size(), 1);
            EXPECT_TRUE(AskedPrompts()[0].text.contains(local)) << AskedPrompts()[0].text.toStdString();
            EXPECT_TRUE(AskedPrompts()[0].text.contains("uid 65534")) << AskedPrompts()[0].text.toStdString();
            EXPECT_EQ(readBytes(privateFile), "private");
            struct stat st {};
            // lstat looks at the name itself; stat would follow the link and report the private
            // file.
            ASSERT_EQ(::lstat(at.constData(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, fifo ? mode_t(S_IFIFO) : mode_t(S_IFLNK));
            EXPECT_EQ(st.st_uid, 65534u);
        }
    }
}
