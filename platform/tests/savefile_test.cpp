// Replacing a file whole on a full disk: the old file stays byte for byte and the
// system's reason comes back.
#include "platform/appendfile.h"
#include "platform/savefile.h"

#include "testing/fulldisk.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QSaveFile>
#include <gtest/gtest.h>

using namespace testsupport;

TEST(SaveFile, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    FullDisk disk;
    RecordProperty("real_full_disk", disk.real() ? "yes" : "no (seam)");
    const QString path = disk.dir() + "/keep.bin";
    const QByteArray old(9104, 'o');
    ASSERT_TRUE(writeBytes(path, old));
    disk.fill();

    // Larger and smaller than the buffer of a buffered write.
    for (const qsizetype size : {qsizetype(100), qsizetype(9000), qsizetype(300000)}) {
        QString why;
        EXPECT_FALSE(ReplaceFileWhole(path, QByteArray(size, 'n'), &why)) << size;
        EXPECT_EQ(why, QStringLiteral("No space left on device")) << size;
        EXPECT_EQ(readBytes(path), old) << size;

        why.clear();
        EXPECT_FALSE(ReplaceFileWholeWith(path, [size](QIODevice& out) {
            for (qsizetype done = 0; done < size; done += 1000)
                if (out.write(QByteArray(std::min<qsizetype>(1000, size - done), 'p')) < 0)
                    return false;
            return true;
        }, &why)) << size;
        EXPECT_EQ(why, QStringLiteral("No space left on device")) << size;
        EXPECT_EQ(readBytes(path), old) << size;

        QSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'n'));
        why.clear();
        EXPECT_FALSE(CommitSaveFile(f, &why)) << size;
        EXPECT_EQ(why, QStringLiteral("No space left on device")) << size;
        EXPECT_EQ(readBytes(path), old) << size;
    }
    // No new file is left beside the old one.
    EXPECT_EQ(QDir(disk.dir()).entryList(QDir::Files), QStringList{"keep.bin"}) << disk.real();
}

TEST(SaveFile, AWholeWriteReplacesTheFile)
{
    const QString path = scratchDir() + "/f.bin";
    ASSERT_TRUE(writeBytes(path, "old"));
    QString why;
    ASSERT_TRUE(ReplaceFileWhole(path, "new content", &why)) << why.toStdString();
    EXPECT_EQ(readBytes(path), QByteArray("new content"));
    EXPECT_FALSE(ReplaceFileWhole(scratchDir() + "/no/such/folder/f.bin", "x", &why));
    EXPECT_FALSE(why.isEmpty());

    // In pieces: the pieces make the file; a writer that gives up keeps the old one.
    ASSERT_TRUE(ReplaceFileWholeWith(path, [](QIODevice& out) { return out.write("new ") == 4 && out.write("pieces") == 6; }));
    EXPECT_EQ(readBytes(path), QByteArray("new pieces"));
    EXPECT_FALSE(ReplaceFileWholeWith(path, [](QIODevice& out) { out.write("half"); return false; }));
    EXPECT_EQ(readBytes(path), QByteArray("new pieces"));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"f.bin"});
}

// A record appended to a log on a full disk: nothing of it stays, and the reason is
// the system's, also when the disk fills up within the record (the write stops
// short first and fails only on the rest).
TEST(AppendFile, AFullDiskKeepsTheLogAndSaysTheSystemsReason)
{
    FullDisk disk;
    RecordProperty("real_full_disk", disk.real() ? "yes" : "no (seam)");
    const struct {
        const char* name;
        qsizetype before;   // bytes in the log before the disk is full
    } cases[] = {
        {"no log yet", -1},
        {"empty log", 0},
        {"10 bytes left in the last page", 4096 - 10},
        {"1 byte left in the last page", 2 * 4096 - 1},
        {"a whole page", 4096},
    };
    for (const auto& c : cases) {
        const QString path = disk.dir() + QStringLiteral("/log%1.txt").arg(c.before);
        if (c.before >= 0)
            ASSERT_TRUE(writeBytes(path, QByteArray(c.before, 'o'))) << c.name;
    }
    disk.fill();
    for (const auto& c : cases) {
        const QString path = disk.dir() + QStringLiteral("/log%1.txt").arg(c.before);
        const QByteArray old = c.before >= 0 ? QByteArray(c.before, 'o') : QByteArray();
        QString why;
        EXPECT_FALSE(AppendFileWhole(path, QByteArray(40, 'n') + "\r\n", &why)) << c.name;
        EXPECT_EQ(why, QStringLiteral("No space left on device")) << c.name;
        EXPECT_EQ(readBytes(path), old) << c.name;
    }
    // A device that is always full says so too.
    QString why;
    EXPECT_FALSE(AppendFileWhole(QStringLiteral("/dev/full"), "line\r\n", &why));
    EXPECT_EQ(why, QStringLiteral("No space left on device"));
}

TEST(AppendFile, RecordsGoOnTheEnd)
{
    const QString path = scratchDir() + "/append.txt";
    QFile::remove(path);
    QString why;
    ASSERT_TRUE(AppendFileWhole(path, "one\r\n", &why)) << why.toStdString();
    ASSERT_TRUE(AppendFileWhole(path, "two\r\n", &why)) << why.toStdString();
    EXPECT_EQ(readBytes(path), QByteArray("one\r\ntwo\r\n"));
}

// Several files replaced as one, and the record of a replacement cut short: the
// next look finishes it where every new file is whole, and puts the old files
// back where a new one is gone.
TEST(FilesTogether, ACutShortReplacementIsFinishedOrUndoneFromItsRecord)
{
    const QString dir = scratchDir() + "/together";
    QDir().mkpath(dir);
    const std::vector<QString> paths{dir + "/main.csv", dir + "/a.csv", dir + "/b.csv"};
    const std::vector<QByteArray> oldBytes{"old main", "old a", "old b"};
    const std::vector<QByteArray> newBytes{"new main", "new a", "new b, longer"};
    const auto putOld = [&] {
        for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir + "/" + f);
        for (size_t i = 0; i < paths.size(); ++i)
            ASSERT_TRUE(writeBytes(paths[i], oldBytes[i]));
    };
    const auto holds = [&](const std::vector<QByteArray>& bytes) {
        for (size_t i = 0; i < paths.size(); ++i)
            if (readBytes(paths[i]) != bytes[i])
                return false;
        return QDir(dir).entryList(QDir::Files | QDir::Hidden).size() == qsizetype(paths.size());
    };
    QString why;

    putOld();
    EXPECT_EQ(RecoverFilesTogether(paths[0]), FilesTogetherRecovery::None);
    ASSERT_TRUE(ReplaceFilesTogether(paths, newBytes, &why)) << why.toStdString();
    EXPECT_TRUE(holds(newBytes));

    // Cut short after the second rename, as a kill leaves it: a throw from the
    // seam unwinds past every step after it.
    struct Cut {};
    const auto cutAt = [&](int renames) {
        putOld();
        int done = 0;
        FilesTogetherStepHook = [&](const QString& step, const QString&) {
            if (step == "rename" && done++ == renames)
                throw Cut{};
            return 0;
        };
        EXPECT_THROW(ReplaceFilesTogether(paths, newBytes), Cut);
        FilesTogetherStepHook = nullptr;
    };
    cutAt(2);
    EXPECT_FALSE(holds(oldBytes));
    EXPECT_FALSE(holds(newBytes));
    QString detail;
    EXPECT_EQ(RecoverFilesTogether(paths[0], &detail), FilesTogetherRecovery::Finished);
    EXPECT_TRUE(detail.contains(paths[2])) << detail.toStdString();
    EXPECT_TRUE(holds(newBytes));
    EXPECT_EQ(RecoverFilesTogether(paths[0]), FilesTogetherRecovery::None);

    // A new file gone before its rename: the old files come back.
    cutAt(1);
    ASSERT_TRUE(QFile::remove(dir + "/.b.csv.ovx-new"));
    EXPECT_EQ(RecoverFilesTogether(paths[0]), FilesTogetherRecovery::Undone);
    EXPECT_TRUE(holds(oldBytes));

    // A record that is not one: the files are left as found, and a save over
    // them is refused rather than guessed at.
    putOld();
    ASSERT_TRUE(writeBytes(dir + "/.main.csv.ovx-together", "junk"));
    EXPECT_EQ(RecoverFilesTogether(paths[0]), FilesTogetherRecovery::Stuck);
    EXPECT_FALSE(ReplaceFilesTogether(paths, newBytes, &why));
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(readBytes(paths[i]), oldBytes[i]);
}
