// FetchSiteFile on its own: its answers, the files it leaves, its progress texts.
#include "updater/tests/site_fixture.h"

#include "platform/clock.h"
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
        {"cut.bin", 1, false},      // broken off after some blocks: 1, the file is gone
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
