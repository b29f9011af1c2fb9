#include "runtime/unzip.h"

#include "dl_servers.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"
#include "saving/saving.h"
#include "testing/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs a short Python script (zipfile) with arguments; true when it exited with 0.
bool Py(const QString& script, const QStringList& args)
{
    int code = -1;
    runProgram(dltest::Python(), QStringList{"-c", script} + args, &code);
    return code == 0;
}

QStringList FilesIn(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::Dirs |
                                            QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class Unzip : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnzipPasswordRefused = false;
        ClearPrompts();
        work = scratchDir();
    }
    QString work;
};

TEST_F(Unzip, NestedFoldersLandFlatInTheTarget)
{
    ASSERT_TRUE(haveTool("zip"));
    const QString tree = work + "/tree";
    QDir().mkpath(tree + "/N45/E010");
    QDir().mkpath(tree + "/empty");
    writeBytes(tree + "/top.txt", "top");
    writeBytes(tree + "/N45/E010/N45E010.hgt", QByteArray(70000, '\x07'));
    writeBytes(tree + "/N45/readme.txt", "inner");
    int code = -1;
    // -r stores the folder entries as well as the files.
    runProgram("zip", {"-r", "-q", work + "/nested.zip", tree}, &code);
    ASSERT_EQ(code, 0);
    const QByteArray listing = runProgram("unzip", {"-l", work + "/nested.zip"});
    ASSERT_TRUE(listing.contains("N45/E010/")) << listing.toStdString();

    const QString target = work + "/out";
    EXPECT_TRUE(UnzipDllPresent());
    EXPECT_TRUE(UnzipFile(work + "/nested.zip", target));
    EXPECT_EQ(FilesIn(target), (QStringList{"N45E010.hgt", "readme.txt", "top.txt"}));
    EXPECT_EQ(readBytes(target + "/N45E010.hgt"), QByteArray(70000, '\x07'));
    EXPECT_EQ(readBytes(target + "/readme.txt"), QByteArray("inner"));

    // An existing file is replaced without a question.
    writeBytes(target + "/top.txt", "older and longer text");
    EXPECT_TRUE(UnzipFile(work + "/nested.zip", target));
    EXPECT_EQ(readBytes(target + "/top.txt"), QByteArray("top"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(Unzip, MembersOfOneBaseNameDoNotOverwriteEachOther)
{
    // a/N49E030.hgt, then b/N49E030.hgt and B/n49e030.HGT: they flatten to one name.
    ASSERT_TRUE(Py("import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                   "z.writestr('a/N49E030.hgt', b'first')\n"
                   "z.writestr('b/N49E030.hgt', b'second')\n"
                   "z.writestr('B/n49e030.HGT', b'third')\n"
                   "z.writestr('other.txt', b'other')\n"
                   "z.close()\n",
                   {work + "/twice.zip"}));
    const QString target = work + "/out";
    EXPECT_FALSE(UnzipFile(work + "/twice.zip", target)) << "never all written";
    EXPECT_EQ(FilesIn(target), (QStringList{"N49E030.hgt", "other.txt"}));
    EXPECT_EQ(readBytes(target + "/N49E030.hgt"), QByteArray("first"));
}

TEST_F(Unzip, BadOrMissingArchivesAnswerFalse)
{
    writeBytes(work + "/bad.zip", "<html>not an archive</html>");
    writeBytes(work + "/cut.zip", QByteArray("PK\x03\x04", 4) + QByteArray(40, '\0'));
    for (const char* name : {"bad.zip", "cut.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UnzipFile(work + "/" + name, work + "/out"));
    }
    EXPECT_TRUE(FilesIn(work + "/out").isEmpty());
    // An archive of no member at all is no update and no tile: false, with its message.
    writeBytes(work + "/empty.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    UnzipFileOptions options;
    UnzipReport report;
    options.report = &report;
    EXPECT_FALSE(UnzipFile(work + "/empty.zip", work + "/out", options));
    EXPECT_EQ(report.fault, UnzipFault::Damaged);
    EXPECT_EQ(UnzipFaultText(QStringLiteral("empty.zip"), report), QStringLiteral("Архів empty.zip пошкоджений."));
}

TEST_F(Unzip, HostileMembersAreNotWritten)
{
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "for n in ['../x', 'a/../../y', '/abs/x', 'C:\\\\x', 'C:x', '', '.', 'sub/..']:\n"
        "    z.writestr(zipfile.ZipInfo(n), b'evil')\n"
        "z.writestr('ok.txt', b'fine')\n"
        "z.close()\n");
    ASSERT_TRUE(Py(script, {work + "/hostile.zip"}));
    const QString target = work + "/deep/out";
    EXPECT_FALSE(UnzipFile(work + "/hostile.zip", target));
    EXPECT_EQ(FilesIn(target), QStringList{"ok.txt"});
    EXPECT_EQ(FilesIn(work + "/deep"), QStringList{"out"});
    EXPECT_FALSE(QFileInfo::exists(work + "/x"));
    EXPECT_FALSE(QFileInfo::exists("/abs/x"));

    // A symbolic link stored by zip -y is not made.
    ASSERT_TRUE(QFile::link("/etc/hostname", work + "/link"));
    writeBytes(work + "/plain.txt", "plain");
    int code = -1;
    runProgram("zip", {"-y", "-j", "-q", work + "/links.zip", work + "/link", work + "/plain.txt"}, &code);
    ASSERT_EQ(code, 0);
    const QString target2 = work + "/out2";
    EXPECT_FALSE(UnzipFile(work + "/links.zip", target2));
    EXPECT_EQ(FilesIn(target2), QStringList{"plain.txt"});

    // An existing link in the folder is replaced, never written through.
    const QString outside = work + "/outside.txt";
    writeBytes(outside, "untouched");
    QFile::remove(target2 + "/plain.txt");
    ASSERT_TRUE(QFile::link(outside, target2 + "/plain.txt"));
    EXPECT_FALSE(UnzipFile(work + "/links.zip", target2));
    EXPECT_EQ(readBytes(outside), QByteArray("untouched"));
    EXPECT_EQ(readBytes(target2 + "/plain.txt"), QByteArray("plain"));
    EXPECT_FALSE(QFileInfo(target2 + "/plain.txt").isSymLink());
}

TEST_F(Unzip, MembersAboveTheCapAreNotWritten)
{
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('big.bin', b'\\0' * 5000)\n"
        "z.writestr('small.bin', b'\\1' * 100)\n"
        "z.close()\n");
    ASSERT_TRUE(Py(script, {work + "/cap.zip"}));
    EXPECT_FALSE(UnzipFile(work + "/cap.zip", work + "/capped", 1000));
    EXPECT_EQ(FilesIn(work + "/capped"), QStringList{"small.bin"});
    EXPECT_TRUE(UnzipFile(work + "/cap.zip", work + "/full"));
    EXPECT_EQ(readBytes(work + "/full/big.bin").size(), 5000);
}

// The member-count cap refuses the archive as a whole; the total cap stops at the
// member that passes it.
TEST_F(Unzip, CountAndTotalCaps)
{
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "for n in 'abc': z.writestr(n + '.bin', b'\\0' * 4000)\n"
        "z.close()\n");
    ASSERT_TRUE(Py(script, {work + "/three.zip"}));
    EXPECT_FALSE(UnzipFile(work + "/three.zip", work + "/count", kUnzipDefaultMemberCap, 2));
    EXPECT_EQ(FilesIn(work + "/count"), QStringList());
    EXPECT_FALSE(UnzipFile(work + "/three.zip", work + "/total", kUnzipDefaultMemberCap, 3, 10000));
    EXPECT_EQ(FilesIn(work + "/total"), QStringList({"a.bin", "b.bin"}));
    EXPECT_TRUE(UnzipFile(work + "/three.zip", work + "/all", kUnzipDefaultMemberCap, 3, 12000));
    EXPECT_EQ(FilesIn(work + "/all").size(), 3);
}

// The total cap holds while a member is written, not only after it: a member that
// goes past what the cap leaves is stopped there and removed, and nothing after it
// is written. A file-size limit just above the cap is the witness: a writer that
// checked only after the whole member would meet the limit first (a write refused
// by the system, reported as not written).
TEST_F(Unzip, TotalCapHoldsWithinAMember)
{
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('a.bin', b'\\1' * 4000)\n"
        "z.writestr('big.bin', b'\\0' * 400000)\n"
        "z.writestr('c.bin', b'\\2' * 10)\n"
        "z.close()\n");
    ASSERT_TRUE(Py(script, {work + "/big.zip"}));
    const struct {
        const char* name;
        qint64 memberCap, totalCap;
        bool all;
        UnzipFault fault;
        QStringList files;
    } cases[] = {
        {"the cap reached within the second member", kUnzipDefaultMemberCap, 10000, false, UnzipFault::Refused,
         {"a.bin"}},
        {"the cap reached within the first member", kUnzipDefaultMemberCap, 3999, false, UnzipFault::Refused, {}},
        {"the member cap below the total: that member alone", 5000, 12000, false, UnzipFault::Refused,
         {"a.bin", "c.bin"}},
        {"everything within", kUnzipDefaultMemberCap, 404010, true, UnzipFault::None, {"a.bin", "big.bin", "c.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = work + "/" + QString::fromLatin1(c.name).replace(' ', '_');
        QDir().mkpath(out);
        UnzipReport report;
        UnzipFileOptions options;
        options.report = &report;
        bool all = false;
        {
            FailWritesPastFileSizeLimit();   // as the programs set at their start
            FileSizeLimit limit(rlim_t(c.totalCap) + 2000);
            ASSERT_TRUE(limit.ok());
            all = UnzipFile(work + "/big.zip", out, options, c.memberCap, -1, c.totalCap);
        }
        EXPECT_EQ(all, c.all);
        EXPECT_EQ(int(report.fault), int(c.fault)) << report.path.toStdString() << ": " << report.reason.toStdString();
        EXPECT_EQ(FilesIn(out), c.files);
    }
}

TEST_F(Unzip, EncryptedArchivesAskForThePasswordUntilRefused)
{
    ASSERT_TRUE(haveTool("zip"));
    writeBytes(work + "/a.txt", "secret tile");
    writeBytes(work + "/b.txt", "second member");
    int code = -1;
    runProgram("zip", {"-j", "-q", "-P", "pa55", work + "/enc.zip", work + "/a.txt", work + "/b.txt"}, &code);
    ASSERT_EQ(code, 0);
    runProgram("zip", {"-j", "-q", "-P", "other", work + "/enc2.zip", work + "/a.txt"}, &code);
    ASSERT_EQ(code, 0);

    // One answer serves every member of the archive.
    QueuePromptText("pa55");
    EXPECT_TRUE(UnzipFile(work + "/enc.zip", work + "/out"));
    EXPECT_EQ(readBytes(work + "/out/a.txt"), QByteArray("secret tile"));
    EXPECT_EQ(readBytes(work + "/out/b.txt"), QByteArray("second member"));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::Input);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Будь ласка, введіть пароль!"));
    EXPECT_EQ(AskedPrompts()[0].title, AppTitle);

    // An empty answer: no file, and no question for the next archive.
    ClearPrompts();
    QueuePromptText("");
    EXPECT_FALSE(UnzipFile(work + "/enc2.zip", work + "/out2"));
    EXPECT_TRUE(UnzipPasswordRefused);
    EXPECT_FALSE(UnzipFile(work + "/enc.zip", work + "/out3"));
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(FilesIn(work + "/out2").isEmpty());
    EXPECT_TRUE(FilesIn(work + "/out3").isEmpty());
}

// An archive made by zipfile: a stored member "tile.hgt" of 100,000 bytes and a
// deflated "b.txt", then spoilt as kind says: "cut" (its second half gone), "crc"
// (one byte of the stored member changed), "page" (a web page in its place).
bool SpoiltArchive(const QString& path, const QString& kind)
{
    return Py("import sys, zipfile\n"
              "path, kind = sys.argv[1:3]\n"
              "data = bytes(i % 251 for i in range(100000))\n"
              "with zipfile.ZipFile(path, 'w') as z:\n"
              "    z.writestr('tile.hgt', data)\n"
              "    z.writestr(zipfile.ZipInfo('b.txt'), b'b' * 5000, zipfile.ZIP_DEFLATED)\n"
              "b = bytearray(open(path, 'rb').read())\n"
              "if kind == 'cut': b = b[:len(b) // 2]\n"
              "if kind == 'crc': b[30 + len('tile.hgt') + 50000] ^= 0xff\n"
              "if kind == 'page': b = bytearray(b'<html><body>Not here</body></html>')\n"
              "open(path, 'wb').write(b)\n",
              {path, kind});
}

// Why an archive was not unpacked: damage (of the archive or of a member's data)
// is told apart from an archive that cannot be read, a member refused and a
// folder that cannot be written.
TEST_F(Unzip, TheFaultSaysWhyAnArchiveWasNotUnpacked)
{
    writeBytes(work + "/file", "a file where the folder goes");
    const struct {
        const char* what;
        const char* kind;    // of SpoiltArchive; nullptr: no archive at all
        const char* folder;  // relative to work
        qint64 memberCap;
        UnzipFault fault;
    } cases[] = {
        {"whole", "whole", "whole", kUnzipDefaultMemberCap, UnzipFault::None},
        {"cut in half", "cut", "cut", kUnzipDefaultMemberCap, UnzipFault::Damaged},
        {"a wrong check sum", "crc", "crc", kUnzipDefaultMemberCap, UnzipFault::Damaged},
        {"a page", "page", "page", kUnzipDefaultMemberCap, UnzipFault::Damaged},
        {"missing", nullptr, "missing", kUnzipDefaultMemberCap, UnzipFault::Unreadable},
        {"a member above the cap", "whole", "capped", 50000, UnzipFault::Refused},
        {"the folder is a file", "whole", "file", kUnzipDefaultMemberCap, UnzipFault::NotWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = work + "/" + c.what + ".zip";
        if (c.kind)
            ASSERT_TRUE(SpoiltArchive(archive, c.kind));
        UnzipReport report;
        report.fault = UnzipFault::Damaged;   // every call starts afresh
        UnzipFileOptions options;
        options.report = &report;
        EXPECT_EQ(UnzipFile(archive, work + "/" + c.folder, options, c.memberCap), c.fault == UnzipFault::None);
        EXPECT_EQ(int(report.fault), int(c.fault));
        if (c.fault == UnzipFault::NotWritten) {
            EXPECT_EQ(report.path, work + "/" + c.folder);
            EXPECT_FALSE(report.reason.isEmpty());
        }
        // A member whose data did not read back whole is not left half written.
        if (c.fault == UnzipFault::Damaged)
            EXPECT_FALSE(QFileInfo::exists(work + "/" + c.folder + "/tile.hgt"));
        // Listing the archive tells damage and absence apart the same way.
        UnzipFault listed = UnzipFault::Refused;
        const QStringList names = UnzipMemberNames(archive, &listed);
        const bool unlistable = c.fault == UnzipFault::Unreadable || QByteArray(c.kind ? c.kind : "") == "cut" ||
                                QByteArray(c.kind ? c.kind : "") == "page";
        EXPECT_EQ(int(listed), int(unlistable ? c.fault : UnzipFault::None));
        EXPECT_EQ(names, unlistable ? QStringList() : QStringList({"tile.hgt", "b.txt"}));
    }
}

// Only the wanted members are read and written: others, even damaged ones, are
// passed over and do not make the answer false.
TEST_F(Unzip, OnlyWantedMembersAreReadAndWritten)
{
    ASSERT_TRUE(Py("import sys, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                   "    z.writestr('pad/big.bin', b'\\0' * 300000)\n"
                   "    z.writestr('deep/N45W074.hgt', b'tile')\n"
                   "    z.writestr('other.txt', b'o' * 1000)\n"
                   "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                   "b[30 + len('pad/big.bin') + 1000] ^= 0xff\n"   // big.bin's data no longer matches its check sum
                   "open(sys.argv[1], 'wb').write(b)\n",
                   {work + "/mixed.zip"}));
    UnzipReport report;
    UnzipFileOptions tile;
    tile.wanted = [](const QString& base) { return base.compare("n45w074.HGT", Qt::CaseInsensitive) == 0; };
    tile.report = &report;
    EXPECT_TRUE(UnzipFile(work + "/mixed.zip", work + "/tile", tile));
    EXPECT_EQ(int(report.fault), int(UnzipFault::None));
    EXPECT_EQ(FilesIn(work + "/tile"), QStringList{"N45W074.hgt"});
    EXPECT_EQ(readBytes(work + "/tile/N45W074.hgt"), QByteArray("tile"));
    // Unpacked whole, the damaged member is named so.
    EXPECT_FALSE(UnzipFile(work + "/mixed.zip", work + "/all", UnzipFileOptions{.report = &report}));
    EXPECT_EQ(int(report.fault), int(UnzipFault::Damaged));
    EXPECT_EQ(FilesIn(work + "/all"), QStringList({"N45W074.hgt", "other.txt"}));
}

} // namespace
