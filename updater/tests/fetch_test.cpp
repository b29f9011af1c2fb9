// FetchSiteFile on its own: its answers, the files it leaves, its progress texts.
#include "updater/tests/site_fixture.h"

#include "platform/clock.h"
#include "updater/fetch.h"

#include <QElapsedTimer>
#include "testing/fulldisk.h"

using namespace updatertest;

namespace {

class UpdaterFetch : public UpdaterSite {};

TEST_F(UpdaterFetch, AnswersAndTheFileLeft)
{
    Write(site + "/page.html", "<html>error 12.3.4</html>");
    Write(site + "/page.html.status", "404");
    Write(site + "/moved.bin", "x");
    Write(site + "/moved.bin.status", "500");
    Write(site + "/empty.bin", "");
    Write(site + "/cut.bin", QByteArray(2000, 'c'));
    Write(site + "/cut.bin.cut", "3000");
    Write(site + "/ok.bin", QByteArray(700, 'o'));
    struct Case {
        const char* file;
        int result;
        bool fileLeft;
    } cases[] = {
        {"ok.bin", 1, true},
        {"page.html", 0, false},    // an error page is no file of the site
        {"moved.bin", 0, false},
        {"missing.bin", 0, false},
        {"empty.bin", 0, true},     // nothing written: 0, the empty file stays
        {"cut.bin", 0, false},      // broken off after some blocks: not done, the file is gone
    };
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    UpdateSite = QStringLiteral("http://127.0.0.1:%1/download").arg(http.port());
    const QString out = scratchDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString local = out + "/" + c.file;
        writeBytes(local, "older local file");
        EXPECT_EQ(FetchSiteFile(c.file, local), c.result);
        EXPECT_EQ(QFileInfo::exists(local), c.fileLeft);
        EXPECT_EQ(TransferState, 0);
    }
    EXPECT_EQ(readBytes(out + "/ok.bin"), QByteArray(700, 'o'));
    EXPECT_TRUE(http.log().contains("GET /download/ok.bin\tUA OvxFresh"));
}

// A site that never stops sending: the version page and the digest end at about
// 1 MB, an archive at a few hundred MB, with no file left and no "done".
TEST_F(UpdaterFetch, EndlessAnswersStopAtTheCap)
{
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    UpdateSite = QStringLiteral("http://127.0.0.1:%1/endless/").arg(http.port());
    const QString out = scratchDir();
    for (const char* name : {"version.html", "ovx1168ukr.zip.sha256"}) {
        SCOPED_TRACE(name);
        const QString local = out + "/" + name;
        qint64 shown = 0;
        QElapsedTimer timer;
        timer.start();
        const FetchOutcome outcome = FetchSiteFileOutcome(name, local, [&](const QString& t) {
            shown = t.section("\r\n", 1).section(' ', 0, 0).toLongLong();
        });
        EXPECT_EQ(outcome, FetchOutcome::TooLarge);
        EXPECT_LT(timer.elapsed(), 60000);
        EXPECT_FALSE(QFileInfo::exists(local));
        EXPECT_LE(shown, 1100);   // kilobytes shown before it stopped
        EXPECT_EQ(TransferState, 0);
        EXPECT_EQ(FetchSiteFile(name, local), 0);
    }
    EXPECT_EQ(UpdateFileSizeCap("version.html"), 1024 * 1024);
    EXPECT_EQ(UpdateFileSizeCap("ovx1168ukr.zip.sha256"), 1024 * 1024);
    EXPECT_GE(UpdateFileSizeCap("ovx1168ukr.zip"), 100 * 1024 * 1024);
    EXPECT_LE(UpdateFileSizeCap("ovx1168ukr.zip"), 512 * 1024 * 1024);

    // A length announced beyond the cap is refused before a byte is kept.
    Write(site + "/version.html", QByteArray(1000, '1'));
    Write(site + "/version.html.cut", QString::number(3 * 1024 * 1024).toLatin1());
    UpdateSite = QStringLiteral("http://127.0.0.1:%1/download/").arg(http.port());
    EXPECT_EQ(FetchSiteFileOutcome("version.html", out + "/v.html"), FetchOutcome::TooLarge);
    EXPECT_FALSE(QFileInfo::exists(out + "/v.html"));
}

TEST_F(UpdaterFetch, WriteErrorLeavesNoFileAndAnswersZero)
{
    FullDisk disk;
    if (!disk.real())
        GTEST_SKIP() << "no private mount here";
    Write(site + "/big.bin", QByteArray(3 * 1024 * 1024, 'b'));
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    UpdateSite = QStringLiteral("http://127.0.0.1:%1/download/").arg(http.port());
    const QString local = disk.dir() + "/big.bin";
    EXPECT_EQ(FetchSiteFile("big.bin", local), 0);
    EXPECT_FALSE(QFileInfo::exists(local));
}

TEST_F(UpdaterFetch, ProgressAfterTheFirstBlockThenOnceASecond)
{
    Write(site + "/ovx1168ukr.zip", QByteArray(4000, 'z'));
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    UpdateSite = QStringLiteral("http://127.0.0.1:%1/download/").arg(http.port());
    qint64 now = 0;
    SetMonotonicSource([&now] { return now += 300; });   // each block takes 0.3 s
    QStringList shown;
    QList<qint64> at;
    EXPECT_EQ(FetchSiteFile("ovx1168ukr.zip", scratchDir() + "/a.zip",
                            [&](const QString& t) {
                                shown << t;
                                at << now;
                            }),
              1);
    SetMonotonicSource({});
    // 16 blocks of 256 bytes: shown after blocks 1, 5, 9 and 13.
    EXPECT_EQ(shown, QStringList({"ovx1168ukr.zip\r\n0 k", "ovx1168ukr.zip\r\n1 k", "ovx1168ukr.zip\r\n2 k",
                                  "ovx1168ukr.zip\r\n3 k"}));
    for (qsizetype i = 1; i < at.size(); ++i)
        EXPECT_GT(at[i] - at[i - 1], 1000);
}

} // namespace
