// The radio systems library file: names, the pick list, find, add and remove, the
// whole-file rewrite and where the files live. iconv is the code page oracle.
#include "editors/nets/radiosys.h"
#include "platform/codepage.h"
#include "saving/saving.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>

using namespace radiosys;

namespace {

// The eight texts follow the field order of Record: name, power, threshold, line loss, gain,
// antenna, height, cable loss. They are texts, not numbers, so the library's bytes can be compared
// exactly with what went in.
Record VhfBase()
{
    return {QStringLiteral("VHF base"), QStringLiteral("25"), QStringLiteral("0.5"), QStringLiteral("2"),
            QStringLiteral("6.15"), QStringLiteral("omni.ant"), QStringLiteral("20"), QStringLiteral("0.1")};
}

// Builds one six-line record in the library's own layout, where only the name and the power vary.
// Gain and antenna share the fifth line and height and cable loss the sixth, each pair parted by a
// TAB.
QByteArray RecordText(const char* name, const char* power)
{
    return QByteArray(name) + "\r\n" + power + "\r\n1\r\n2\r\n3\tomni.ant\r\n10\t0\r\n";
}

}  // namespace

TEST(RadioSysLibrary, NamesAndCaptions)
{
    // Number 0 carries no digits and the others carry two. Numbers outside 0 to 99 are clamped, so
    // 150 gives file 99 and -3 gives file 0.
    EXPECT_EQ(LibraryFileName(0), QStringLiteral("Radiosys.dat"));
    EXPECT_EQ(LibraryFileName(7), QStringLiteral("Radiosys07.dat"));
    EXPECT_EQ(LibraryFileName(99), QStringLiteral("Radiosys99.dat"));
    EXPECT_EQ(LibraryFileName(150), QStringLiteral("Radiosys99.dat"));
    EXPECT_EQ(LibraryFileName(-3), QStringLiteral("Radiosys.dat"));
    // The file name inside the caption is found whatever its case and swapped for the current one;
    // the words around it stay.
    EXPECT_EQ(LibraryCaption(QStringLiteral("Додати до radiosys.dat"), LibraryFileName(7)),
              QStringLiteral("Додати до Radiosys07.dat"));
    EXPECT_EQ(LibraryCaption(QStringLiteral("Видалити з Radiosys.dat"), LibraryFileName(0)),
              QStringLiteral("Видалити з Radiosys.dat"));
    // With no names the prompt shows the file name. Otherwise it shows at most the first two
    // names, so "C" does not appear.
    EXPECT_EQ(PickPrompt(LibraryFileName(0), {}), QStringLiteral("Виберіть із Radiosys.dat"));
    EXPECT_EQ(PickPrompt(LibraryFileName(0), {QStringLiteral("A")}), QStringLiteral("Виберіть із A ... "));
    EXPECT_EQ(PickPrompt(LibraryFileName(0), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
              QStringLiteral("Виберіть із A ... B ... "));
}

TEST(RadioSysLibrary, AddToAMissingFileWritesTheExactRecord)
{
    const QString dir = testsupport::scratchDir();
    const QString lib = dir + QStringLiteral("/Radiosys.dat");
    // A missing library reads as an empty one, not as an error.
    EXPECT_TRUE(PickNames(ReadLines(lib)).isEmpty());
    EXPECT_FALSE(RemoveRecord(lib, lib, QStringLiteral("VHF base")));
    EXPECT_FALSE(QFileInfo::exists(lib)) << "removing creates no file";
    ASSERT_EQ(AddRecord(lib, lib, VhfBase()), AddResult::Added);
    EXPECT_EQ(testsupport::readBytes(lib), QByteArray("VHF base\r\n25\r\n0.5\r\n2\r\n6.15\tomni.ant\r\n20\t0.1\r\n"));
    // Hidden files are listed as well, so a temporary file left by the rewrite would show up here.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Radiosys.dat")})
        << "nothing is left beside the library";

    // A Cyrillic name is written in cp1251, as iconv reads it.
    Record r = VhfBase();
    r.name = QStringLiteral("База УКХ");
    ASSERT_EQ(AddRecord(lib, lib, r), AddResult::Added);
    int code = -1;
    const QByteArray utf8 = testsupport::runProgram(QStringLiteral("iconv"),
                                                    {QStringLiteral("-f"), QStringLiteral("CP1251"), QStringLiteral("-t"),
                                                     QStringLiteral("UTF-8"), lib},
                                                    &code);
    ASSERT_EQ(code, 0);
    // The line breaks on both sides prove that the second name starts its own line right after the
    // first record.
    EXPECT_TRUE(QString::fromUtf8(utf8).contains(QStringLiteral("\r\nБаза УКХ\r\n25\r\n")));
    EXPECT_EQ(PickNames(ReadLines(lib)), (QStringList{QStringLiteral("VHF base"), QStringLiteral("База УКХ")}));
}

TEST(RadioSysLibrary, AddRefusesDuplicatesAndTidiesTheOldFile)
{
    const QString dir = testsupport::scratchDir();
    const QString lib = dir + QStringLiteral("/Radiosys.dat");
    // The old text has blanks around the name, an empty line inside the record and another at its
    // end, all of which a later successful add has to tidy.
    const QByteArray old = "  VHF BASE \r\n\r\n25\r\n0.5\r\n2\r\n6.15\tomni.ant\r\n20\t0.1\r\n\r\n";
    testsupport::writeBytes(lib, old);
    QString line;
    // Names are compared trimmed and without regard to case. The text handed back is the library's
    // own trimmed line, "VHF BASE", not the name that was asked for.
    EXPECT_EQ(AddRecord(lib, lib, VhfBase(), &line), AddResult::Duplicate);
    EXPECT_EQ(line, QStringLiteral("VHF BASE"));
    EXPECT_EQ(DuplicateMessage(line), QStringLiteral("Система VHF BASE вже існує!\r\nСпочатку видаліть!"));
    // A refused add writes nothing, so even the untidy blanks survive.
    EXPECT_EQ(testsupport::readBytes(lib), old);
    // A name equal to a value line of another record is refused too.
    Record ten = VhfBase();
    // "25" is the power line of the stored record. Adding checks the new name against value lines
    // too, unlike FindRecord, which looks at name lines alone.
    ten.name = QStringLiteral("25");
    EXPECT_EQ(AddRecord(lib, lib, ten, &line), AddResult::Duplicate);
    EXPECT_EQ(line, QStringLiteral("25"));

    Record other = VhfBase();
    other.name = QStringLiteral("UHF");
    ASSERT_EQ(AddRecord(lib, lib, other), AddResult::Added);
    // A successful add trims the old name line and drops the empty lines before it appends the new
    // record.
    EXPECT_EQ(testsupport::readBytes(lib),
              QByteArray("VHF BASE\r\n25\r\n0.5\r\n2\r\n6.15\tomni.ant\r\n20\t0.1\r\n"
                         "UHF\r\n25\r\n0.5\r\n2\r\n6.15\tomni.ant\r\n20\t0.1\r\n"));
}

TEST(RadioSysLibrary, RemoveEveryRecordOfTheName)
{
    const QString dir = testsupport::scratchDir();
    const QString lib = dir + QStringLiteral("/Radiosys.dat");
    // The first and third names differ only in case, so one call has to take both records out. The
    // blanks around " 2 " show that removing, unlike adding, does not trim the lines it keeps.
    testsupport::writeBytes(lib, RecordText("A", "1") + RecordText("B", " 2 ") + RecordText("a", "3"));
    EXPECT_TRUE(RemoveRecord(lib, lib, QStringLiteral(" A ")));
    EXPECT_EQ(testsupport::readBytes(lib), RecordText("B", " 2 ")) << "kept lines are copied as read";
    EXPECT_FALSE(RemoveRecord(lib, lib, QStringLiteral("C")));
    EXPECT_EQ(testsupport::readBytes(lib), RecordText("B", " 2 "));
    EXPECT_TRUE(RemoveRecord(lib, lib, QStringLiteral("b")));
    EXPECT_TRUE(QFileInfo::exists(lib));
    EXPECT_EQ(testsupport::readBytes(lib), QByteArray()) << "the only record leaves an empty file";
}

TEST(RadioSysLibrary, FindComparesOnlyTheNameLines)
{
    // A system named "10" after one whose power is 10: every-line matching would
    // take the power line for a name and apply a shifted record.
    const QStringList lines = SplitLines(RecordText("Base", "10") + RecordText("10", "5") + RecordText("10", "7"));
    EXPECT_EQ(PickNames(lines), (QStringList{QStringLiteral("Base"), QStringLiteral("10"), QStringLiteral("10")}));
    const auto r = FindRecord(lines, QStringLiteral("10"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->power, QStringLiteral("7")) << "a later record of the name wins";
    EXPECT_EQ(r->threshold, QStringLiteral("1"));
    EXPECT_EQ(r->gain, QStringLiteral("3"));
    EXPECT_EQ(r->antenna, QStringLiteral("omni.ant"));
    EXPECT_EQ(r->height, QStringLiteral("10"));
    EXPECT_EQ(r->cableLoss, QStringLiteral("0"));
    // "1" is the threshold line of all three records but the name of none, so nothing is found.
    EXPECT_FALSE(FindRecord(lines, QStringLiteral("1")).has_value());

    // Lone CR line ends; a second TAB and what follows are ignored; a short record.
    const QStringList cr = SplitLines("X\r5\r0.5\r1\r2\ty.ant\textra\r3\r\nZ\r\n");
    EXPECT_EQ(PickNames(cr), (QStringList{QStringLiteral("X"), QStringLiteral("Z")}));
    const auto x = FindRecord(cr, QStringLiteral("X"));
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->antenna, QStringLiteral("y.ant"));
    EXPECT_EQ(x->height, QStringLiteral("3"));
    EXPECT_EQ(x->cableLoss, QString());
}

TEST(RadioSysLibrary, AFailedRewriteKeepsTheOldLibrary)
{
    const QString dir = testsupport::scratchDir();
    const QString lib = dir + QStringLiteral("/Radiosys03.dat");
    const QByteArray old = RecordText("A", "1") + RecordText("B", "2");
    testsupport::writeBytes(lib, old);
    // The hook makes each save fail as if the disk were full. It is global, so it must be cleared
    // before the test ends; the checks in between are EXPECT ones, since a failing ASSERT would
    // return before the reset.
    SaveFileFaultHook = [](const QString&) { return ENOSPC; };
    Record r = VhfBase();
    QString error;
    EXPECT_EQ(AddRecord(lib, lib, r, nullptr, &error), AddResult::Failed);
    EXPECT_FALSE(error.isEmpty());
    // "A" is in the file, so false here means the write failed, the same answer RemoveRecord gives
    // when no record matches.
    EXPECT_FALSE(RemoveRecord(lib, lib, QStringLiteral("A")));
    SaveFileFaultHook = nullptr;
    EXPECT_EQ(testsupport::readBytes(lib), old);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Radiosys03.dat")});
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/radiosys.tmp")));
}

TEST(RadioSysLibrary, AReadOnlyProgramFolderKeepsTheLibraryWithTheUser)
{
    const QString program = testsupport::scratchDir() + QStringLiteral("/prog");
    const QString user = testsupport::scratchDir() + QStringLiteral("/user");
    // Only the program folder is made here, so the first write for the user has to succeed without
    // the test preparing the user folder.
    QDir().mkpath(program);
    // A shipped library in lower case is read as number 0.
    testsupport::writeBytes(program + QStringLiteral("/radiosys.dat"), RecordText("Shipped", "1"));
    Place p{program, user, false};
    // While the user has no copy, reading falls back to the program folder and finds the file
    // whatever its case.
    EXPECT_EQ(ReadPath(p, 0), program + QStringLiteral("/radiosys.dat"));
    EXPECT_EQ(WritePath(p, 0), user + QStringLiteral("/Radiosys.dat"));
    // The read and write paths differ here: the shipped records are read from one file and
    // written, with the new one added, to the other.
    ASSERT_EQ(AddRecord(ReadPath(p, 0), WritePath(p, 0), VhfBase()), AddResult::Added);
    EXPECT_EQ(testsupport::readBytes(program + QStringLiteral("/radiosys.dat")), RecordText("Shipped", "1"));
    // Once the user's copy exists it is read in place of the shipped file.
    EXPECT_EQ(ReadPath(p, 0), user + QStringLiteral("/Radiosys.dat"));
    EXPECT_EQ(PickNames(ReadLines(ReadPath(p, 0))), (QStringList{QStringLiteral("Shipped"), QStringLiteral("VHF base")}));
    // Writable: the program folder's own file, under its own name.
    p.programWritable = true;
    // A file already present keeps its lower-case name, while number 7, which does not exist yet,
    // gets the standard spelling.
    EXPECT_EQ(WritePath(p, 0), program + QStringLiteral("/radiosys.dat"));
    EXPECT_EQ(WritePath(p, 7), program + QStringLiteral("/Radiosys07.dat"));
}
