#include "runtime/unzip.h"

#include "dl_servers.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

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

} // namespace
