// The updater's pure rules: its command line, the version file's digits, the
// digest file, the site address and the progress text.
#include "updater/commandline.h"
#include "updater/fetch.h"
#include "updater/sitefiles.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdaterCommandLine, LanguageWordAndSite)
{
    // The word is the first three characters of the trimmed text in lower case, or ukr when there
    // are none; the site is everything from the fifth character of the untrimmed text. "  Ukr;site
    // " shows the difference: its fifth character is the r of Ukr, so the site becomes "r;site "
    // with its last blank kept.
    struct Case {
        QString text;
        const char* language;
        QString site;
    } cases[] = {
        {"", "ukr", ""},
        {"ukr,", "ukr", ""},
        {"ENG,x", "eng", "x"},
        {"ukr,http://127.0.0.1:8080/download/", "ukr", "http://127.0.0.1:8080/download/"},
        // Trimmed for the word, untrimmed for the site; character 4 is never looked at.
        {"  Ukr;site ", "ukr", "r;site "},
        {"ukr#a b", "ukr", "a b"},
        {"ab", "ab", ""},
    };
    for (const Case& c : cases) {
        const UpdaterCommandLine line = ParseUpdaterCommandLine(c.text);
        EXPECT_EQ(line.languageWord, QString::fromLatin1(c.language)) << c.text.toStdString();
        EXPECT_EQ(line.site, c.site) << c.text.toStdString();
    }
    // The arguments of the program are joined with one blank first.
    EXPECT_EQ(ParseUpdaterCommandLine(JoinUpdaterArguments({"ukr,a", "b"})).site, QStringLiteral("a b"));
    // No arguments join to an empty text, so the default word applies as in the first row.
    EXPECT_EQ(ParseUpdaterCommandLine(JoinUpdaterArguments({})).languageWord, QStringLiteral("ukr"));
}

TEST(UpdaterVersionFile, LastFourDigitsBeforeTheFirstEmptyLine)
{
    struct Case {
        QByteArray content;
        const char* digits;   // "" = too few: no archive
    } cases[] = {
        {"11.6.8\r\n", "1168"},
        {"11\r\n68\r\n", "1168"},
        {"11\r\n68\r\n\r\n99\r\n", "1168"},     // digits after the first empty line are ignored
        {"11\r68\r\r77", "1168"},               // a lone CR ends a line too
        {"2.11.6.8", "1168"},
        {"11\n\n68\r\n\r\n", "1168"},           // a lone LF does not end a line: no empty line there
        {"1.6.8\r\n", ""},
        {"<html>no version</html>", ""},
        {"\r\n11.6.8", ""},                     // the first line is empty already
        {"", ""},
    };
    // Qt compares a null and an empty QString as equal, so either passes for "too few digits".
    for (const Case& c : cases)
        EXPECT_EQ(VersionDigitsOfFile(c.content), QString::fromLatin1(c.digits)) << c.content.toStdString();
    // The worked example: 1168 and ukr.
    EXPECT_EQ(UpdateArchiveName("1168", "ukr"), QStringLiteral("ovx1168ukr.zip"));
    // The four digits are split two, one, one.
    EXPECT_EQ(UpdateVersionText("1168"), QStringLiteral("Версія 11.6.8"));
    EXPECT_EQ(DigestFileName("ovx1168ukr.zip"), QStringLiteral("ovx1168ukr.zip.sha256"));
}

TEST(UpdaterDigestFile, FormsSha256sumWrites)
{
    // Lower case on purpose: the upper-case row below must come back in this form.
    const QByteArray hex = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const QString name = QStringLiteral("ovx1168ukr.zip");
    // A digest alone is enough, but a name that follows it must be the archive's. The digest must
    // be exactly 64 hex digits: rows with 63 and 65 are refused, as is one with a z.
    struct Case {
        QByteArray content;
        bool valid;
    } cases[] = {
        {hex + "  ovx1168ukr.zip\n", true},
        {hex + " *ovx1168ukr.zip\n", true},
        {hex.toUpper() + "\n", true},
        {hex, true},
        {"\n" + hex + "  ovx1168ukr.zip\r\n", true},
        {hex + "  other.zip\n", false},
        {hex.left(63) + "  ovx1168ukr.zip\n", false},
        {hex + "0  ovx1168ukr.zip\n", false},
        {"z" + hex.mid(1) + "\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDigestFile(c.content, name), c.valid ? hex : QByteArray()) << c.content.toStdString();

    // Our digest of a file equals sha256sum's.
    if (!testsupport::haveTool("sha256sum"))
        GTEST_SKIP() << "sha256sum missing";
    const QString file = testsupport::scratchDir() + "/a.bin";
    QByteArray data;
    // The values wrap at 256, and since 7 is odd they run through every byte value, zero bytes and
    // line ends included.
    for (int i = 0; i < 100000; ++i)
        data += char(i * 7);
    testsupport::writeBytes(file, data);
    const QByteArray out = testsupport::runProgram("sha256sum", {file});
    EXPECT_EQ(FileSha256(file), out.left(64));
    // sha256sum repeats the path it was given, so the name here is not the bare a.bin. This is why
    // the fixture's WriteDigest runs the tool inside the site folder.
    EXPECT_EQ(ParseDigestFile(out, "a.bin"), QByteArray());   // names the whole path
}

TEST(UpdaterSiteAddress, SchemeSlashAndWhatMayBeFetched)
{
    struct Case {
        const char* site;
        const char* address;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:8080/download", "https://127.0.0.1:8080/download/version.html", true},
        {"www.example.com/download/", "https://www.example.com/download/version.html", true},
        {"https://www.example.com/download/", "https://www.example.com/download/version.html", true},
        {"HTTPS://www.example.com/download", "HTTPS://www.example.com/download/version.html", true},
        {"http://127.0.0.1:8080/download/", "http://127.0.0.1:8080/download/version.html", true},
        {"HTTP://127.0.0.9/d", "HTTP://127.0.0.9/d/version.html", true},
        {"http://localhost/d/", "http://localhost/d/version.html", true},
        {"http://[::1]:80/d/", "http://[::1]:80/d/version.html", true},
        {"http://www.example.com/download/", "http://www.example.com/download/version.html", false},
        {"http://128.0.0.1/d/", "http://128.0.0.1/d/version.html", false},
        {"http://127.0.0.1.example.com/d/", "http://127.0.0.1.example.com/d/version.html", false},
    };
    for (const Case& c : cases) {
        // Building an address refuses nothing: a forbidden site still yields its full address, and
        // only the separate check below turns it down.
        const QString address = SiteFileAddress(QString::fromLatin1(c.site), QStringLiteral("version.html"));
        EXPECT_EQ(address, QString::fromLatin1(c.address)) << c.site;
        EXPECT_EQ(IsAllowedUpdateAddress(address), c.allowed) << c.site;
    }
}

TEST(UpdaterProgress, KilobytesRoundHalvesToEven)
{
    // A k is 1000 bytes, not 1024: 1500 is then exactly 1.5 and goes to the even 2, while 500 goes
    // down to 0 and 2500 down to 2.
    struct Case {
        qint64 total;
        const char* shown;
    } cases[] = {{256, "0 k"}, {1400, "1 k"}, {1600, "2 k"}, {500, "0 k"}, {1500, "2 k"}, {2500, "2 k"}};
    for (const Case& c : cases)
        EXPECT_EQ(FetchProgressText("ovx1168ukr.zip", c.total), QStringLiteral("ovx1168ukr.zip\r\n") + c.shown)
            << c.total;
}

} // namespace
