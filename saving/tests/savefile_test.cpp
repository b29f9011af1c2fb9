// Replacing a file whole on a full disk: the old file stays byte for byte and the
// system's reason comes back.
#include "saving/saving.h"
#include "saving/saving.h"

#include "testing/fulldisk.h"
#include "testing/killedsave.h"
#include "testing/nolocks.h"
#include "platform/promptsink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

// The files of a folder, hidden ones too, but the folder's lock file (which stays).
static QStringList FilesBeside(const QString& dir)
{
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    files.removeAll(QString::fromLatin1(kFolderLockName));
    return files;
}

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
// A save killed between writing its new file and renaming it leaves a hidden
// file of its own naming; the next save of the same file removes it, and nothing
// else (a user's file, a link, a name of another length). New files keep the
// umask, a replaced file its permissions, and a link's target is what is saved.
TEST(SaveFile, LeftoversOfAKilledSaveGoAtTheNextSave)
{
    const QString dir = scratchDir() + "/leftovers";
    QDir().mkpath(dir);
    const QString path = dir + "/p.net";
    ASSERT_TRUE(writeBytes(path, "old"));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SaveFileFaultHook = [](const QString&) -> int {
            ::raise(SIGKILL);
            return 0;
        };
        ReplaceFileWhole(path, "new");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);   // killed inside the save
    EXPECT_EQ(readBytes(path), "old");
    const QStringList left = QDir(dir).entryList({".p.net.ovx-save-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    ASSERT_TRUE(writeBytes(dir + "/p.net.backup", "user's"));
    ASSERT_TRUE(writeBytes(dir + "/.p.net.ovx-save-12", "user's"));
    const QString elsewhere = scratchDir() + "/elsewhere";
    ASSERT_TRUE(writeBytes(elsewhere, "elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, dir + "/.p.net.ovx-save-abcdef"));
    ASSERT_TRUE(ReplaceFileWhole(path, "newer"));
    EXPECT_EQ(readBytes(path), "newer");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({".p.net.ovx-save-12", ".p.net.ovx-save-abcdef", "p.net", "p.net.backup"}));
    EXPECT_EQ(readBytes(elsewhere), "elsewhere");

    const auto mode = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(01000);
    };
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const mode_t before = ::umask(077);
    EXPECT_TRUE(ReplaceFileWhole(dir + "/fresh.txt", "a"));
    EXPECT_TRUE(ReplaceFileWhole(path, "again"));
    ::umask(before);
    EXPECT_EQ(mode(dir + "/fresh.txt"), 0600u);
    EXPECT_EQ(mode(path), 0640u);

    ASSERT_TRUE(QFile::link(path, dir + "/link.net"));
    EXPECT_TRUE(ReplaceFileWhole(dir + "/link.net", "through the link"));
    EXPECT_TRUE(QFileInfo(dir + "/link.net").isSymLink());
    EXPECT_EQ(readBytes(path), "through the link");
}

// Where the file system refuses every lock (ENOLCK: a network file system
// without its lock service), whole-file saves and set saves go on unlocked and
// say so once for the folder, in words; no hidden name is made and left per try.
// What earlier tries left (hidden save files of ours) stays while it may be a
// living save's (changed a moment ago on the folder's clock) and goes once no
// save has touched it for a while; a file of that name that is not a plain file
// of this user's stays always.
TEST(SaveFile, WhereLocksAreRefusedSavesGoOnAndSayItOnce)
{
    const QString dir = scratchDir() + "/nolocks";
    QDir().mkpath(dir);
    const auto hidden = [&dir] { return QDir(dir).entryList({".a.net.ovx-save-*"}, QDir::Files | QDir::Hidden | QDir::System); };
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/.a.net.ovx-save-L%1").arg(i, 5, 10, QLatin1Char('0')), {}));
    const QString elsewhere = scratchDir() + "/elsewhere";
    ASSERT_TRUE(writeBytes(elsewhere, "elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, dir + "/.a.net.ovx-save-linked"));
    ClearPrompts();
    int notices = 0;
    {
        NoLocks none;
        QString why, notice;
        ASSERT_TRUE(ReplaceFileWhole(dir + "/a.net", "0", &why)) << why.toStdString();
        EXPECT_EQ(hidden().size(), 101);   // a moment old: may be living saves'
        UnlockedLeftoverAgeHook = [] { return qint64(0); };
        for (int i = 1; i <= 50; ++i) {
            ASSERT_TRUE(ReplaceFileWhole(dir + "/a.net", QByteArray::number(i), &why)) << i << why.toStdString();
            ASSERT_TRUE(ReplaceFilesTogether({dir + "/s.csv", dir + "/s_Unit.csv"}, {QByteArray::number(i), "u"},
                                             &why, &notice))
                << i << why.toStdString();
        }
        UnlockedLeftoverAgeHook = nullptr;
        notices = notice.isEmpty() ? 0 : notice.count(QStringLiteral("\r\n")) + 1;
    }
    for (const PromptRequest& r : AskedPrompts())
        notices += r.text.contains(dir) ? 1 : 0;
    EXPECT_EQ(notices, 1);
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_TRUE(AskedPrompts().front().text.contains(SavesUnlockedText(dir, QString::fromLocal8Bit(std::strerror(ENOLCK)))))
        << AskedPrompts().front().text.toStdString();
    EXPECT_EQ(readBytes(dir + "/a.net"), "50");
    EXPECT_EQ(readBytes(dir + "/s.csv"), "50");
    EXPECT_EQ(hidden(), QStringList({".a.net.ovx-save-linked"}));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({".a.net.ovx-save-linked", ".ovx-folder.lock", "a.net", "s.csv", "s_Unit.csv"}));
    EXPECT_EQ(readBytes(elsewhere), "elsewhere");
}

// A file system that keeps no modes refuses the mode a save gives its new file
// (FAT through FUSE answers ENOSYS, others EPERM or EOPNOTSUPP): the save is made
// all the same, every time, its file staying owner-only as it was made.
TEST(SaveFile, ARefusedModeChangeFailsNoSave)
{
    const QString dir = scratchDir() + "/nomodes";
    QDir().mkpath(dir);
    for (const auto& [err, saves] : {std::pair{ENOSYS, 50}, std::pair{EPERM, 5}, std::pair{EOPNOTSUPP, 5}}) {
        SCOPED_TRACE(std::strerror(err));
        const QString path = dir + QStringLiteral("/e%1.net").arg(err);
        ChmodRefusedHook = [err = err](mode_t) { return err; };
        for (int i = 0; i < saves; ++i) {
            QString why;
            ASSERT_TRUE(ReplaceFileWhole(path, QByteArray::number(i), &why)) << i << " " << why.toStdString();
            ASSERT_EQ(readBytes(path), QByteArray::number(i));
        }
        ChmodRefusedHook = nullptr;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(FilesBeside(dir), QStringList({"e1.net", "e38.net", "e95.net"}));
}

// Where the file system cannot lock, the user is told once of the folder, and
// only once the save is over: no question is up while the save's own file
// stands in the folder (another instance could take it for a leftover).
TEST(SaveFile, NoQuestionIsUpWhileASaveHoldsItsFile)
{
    const QString dir = scratchDir() + "/asklater";
    QDir().mkpath(dir);
    ClearPrompts();
    QStringList seen;
    SetPromptSpy([&](const PromptRequest&) { seen << QDir(dir).entryList({".b.net.ovx-save-*"}, QDir::Files | QDir::Hidden); });
    {
        NoLocks none;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(ReplaceFileWhole(dir + "/b.net", QByteArray::number(i)));
    }
    SetPromptSpy(nullptr);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts().front().text.contains(dir));
    EXPECT_EQ(seen, QStringList());
    EXPECT_EQ(readBytes(dir + "/b.net"), "2");
}

// What a killed save left is cleared by the next save of the file, also where
// the file system locks only a file open for writing (NFS answers EBADF for one
// open for reading); a file of another user's under the same hidden name, and a
// second name of some other file, are not a save's of ours and stay.
TEST(SaveFile, AKilledSavesFileGoesOnEveryDiskAndOnlyIt)
{
    const QString dir = scratchDir() + "/leftovers-nfs";
    QDir().mkpath(dir);
    const QString path = dir + "/p.net";
    ASSERT_TRUE(writeBytes(path, "old"));
    ASSERT_TRUE(SaveKilledInside([&] { ReplaceFileWhole(path, "new"); }));
    ASSERT_EQ(QDir(dir).entryList({".p.net.ovx-save-*"}, QDir::Files | QDir::Hidden).size(), 1);
    const QString elsewhere = dir + "/kept.txt";
    ASSERT_TRUE(writeBytes(elsewhere, "a second name"));
    ASSERT_TRUE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(dir + "/.p.net.ovx-save-linked").constData()) == 0);
    const bool root = ::geteuid() == 0;
    const QString strangers = dir + "/.p.net.ovx-save-Theirs";
    if (root) {
        ASSERT_TRUE(writeBytes(strangers, "another user's"));
        ASSERT_EQ(::chown(QFile::encodeName(strangers).constData(), 65534, 65534), 0);
    }
    {
        FlockNeedsWrite nfs;
        ASSERT_TRUE(ReplaceFileWhole(path, "newer"));
    }
    EXPECT_EQ(readBytes(path), "newer");
    QStringList expected{".p.net.ovx-save-linked", "kept.txt", "p.net"};
    if (root)
        expected.insert(1, ".p.net.ovx-save-Theirs");
    EXPECT_EQ(FilesBeside(dir), expected);
    if (root)
        EXPECT_EQ(readBytes(strangers), "another user's");
}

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
    // A device is never written to: named, with its owner.
    QString why;
    EXPECT_FALSE(AppendFileWhole(QStringLiteral("/dev/full"), "line\r\n", &why));
    EXPECT_TRUE(why.contains(QStringLiteral("/dev/full")) && why.contains(QStringLiteral("файл пристрою")))
        << why.toStdString();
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
        return FilesBeside(dir).size() == qsizetype(paths.size());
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
            if (step == "finish" && done++ == renames)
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

    // A record that is not one: the files are left as found and the record is
    // set aside, not guessed at; the save after it says so and writes.
    putOld();
    ASSERT_TRUE(writeBytes(dir + "/.main.csv.ovx-together", "junk"));
    QString detail2;
    EXPECT_EQ(RecoverFilesTogether(paths[0], &detail2), FilesTogetherRecovery::Refused);
    EXPECT_TRUE(detail2.contains(dir + "/.main.csv.ovx-together.refused")) << detail2.toStdString();
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(readBytes(paths[i]), oldBytes[i]);
    EXPECT_EQ(readBytes(dir + "/.main.csv.ovx-together.refused"), "junk");
    ASSERT_TRUE(writeBytes(dir + "/.main.csv.ovx-together", "junk again"));
    QString notice;
    EXPECT_TRUE(ReplaceFilesTogether(paths, newBytes, &why, &notice));
    EXPECT_TRUE(notice.contains(QStringLiteral("Жоден файл не змінено"))) << notice.toStdString();
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(readBytes(paths[i]), newBytes[i]);
}

namespace {

// A folder with a set of three files and a folder beside it with a file no record
// of the set may touch.
struct PlantedSet {
    QString root = scratchDir() + "/planted";
    QString dir = root + "/set";
    QString outside = root + "/outside";
    std::vector<QString> paths{dir + "/main.csv", dir + "/a.csv", dir + "/b.csv"};
    std::vector<QByteArray> oldBytes{"old main", "old a", "old b"};
    QString record = dir + "/.main.csv.ovx-together";

    void Reset()
    {
        QDir(root).removeRecursively();
        QDir().mkpath(dir);
        QDir().mkpath(outside);
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_TRUE(writeBytes(paths[i], oldBytes[i]));
        EXPECT_TRUE(writeBytes(outside + "/victim.txt", "the user's own file"));
    }
    bool Untouched() const
    {
        for (size_t i = 0; i < paths.size(); ++i)
            if (readBytes(paths[i]) != oldBytes[i])
                return false;
        return readBytes(outside + "/victim.txt") == "the user's own file" &&
               QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() == 1;
    }
};

QByteArray Sha(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

QByteArray Pct(const QString& s)
{
    return s.toUtf8().toPercentEncoding();
}

}  // namespace

// Records planted beside a set (received in an archive, say) that name files
// outside its folder, other hidden names, symbolic links, or another set: at the
// open and at a save nothing outside moves or goes, the set's files stay, and the
// record is set aside with a message.
TEST(FilesTogether, APlantedRecordMovesNothingAndIsSetAside)
{
    PlantedSet s;
    const QByteArray payload = "planted payload";
    const QByteArray sum = Sha(payload);
    const QByteArray n = QByteArray::number(payload.size());
    const QString victim = s.outside + "/victim.txt";
    const QString payloadAt = s.outside + "/.victim.txt.ovx-new";
    // The old form (full paths) and the new (names) of a record; each case plants
    // its record and whatever files it needs.
    const auto oldForm = [&](const QString& path, const QString& fresh, const QString& kept) {
        return QByteArray("ovx files together 1\n") + Pct(s.paths[0]) + '\t' + Pct(s.dir + "/.main.csv.ovx-new") +
               "\t-\t" + n + '\t' + sum + '\n' + Pct(path) + '\t' + Pct(fresh) + '\t' +
               (kept.isEmpty() ? QByteArray("-") : Pct(kept)) + '\t' + n + '\t' + sum + "\nend\n";
    };
    const auto newForm = [&](const QList<QString>& names) {
        QByteArray out("ovx files together 2\n");
        for (const QString& name : names)
            out += Pct(name) + '\t' + n + '\t' + sum + "\t-\t-\n";
        return out + "end\n";
    };
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::vector<Case> cases{
        {"an absolute path outside",
         [&] {
             writeBytes(payloadAt, payload);
             writeBytes(s.dir + "/.main.csv.ovx-new", payload);
             writeBytes(s.record, oldForm(victim, payloadAt, {}));
         }},
        {"a path through ..",
         [&] {
             writeBytes(payloadAt, payload);
             writeBytes(s.dir + "/.main.csv.ovx-new", payload);
             writeBytes(s.record, oldForm(s.dir + "/../outside/victim.txt", s.dir + "/../outside/.victim.txt.ovx-new", {}));
         }},
        {"a name through .. in the new form",
         [&] {
             writeBytes(s.record, newForm({"main.csv", "../outside/victim.txt"}));
         }},
        {"another folder's hidden names for a member here",
         [&] {
             writeBytes(payloadAt, payload);
             writeBytes(s.dir + "/.main.csv.ovx-new", payload);
             writeBytes(s.record, oldForm(s.dir + "/a.csv", payloadAt, victim));
         }},
        {"other hidden names",
         [&] {
             writeBytes(s.dir + "/.main.csv.ovx-new", payload);
             writeBytes(s.dir + "/payload", payload);
             writeBytes(s.record, oldForm(s.dir + "/a.csv", s.dir + "/payload", {}));
         }},
        {"a first member that is not the set",
         [&] {
             writeBytes(s.dir + "/.a.csv.ovx-new", payload);
             writeBytes(s.record, newForm({"a.csv"}));
         }},
        {"a member that is not the set's",
         [&] {
             writeBytes(s.dir + "/.main.csv.ovx-new", payload);
             writeBytes(s.dir + "/.notes.txt.ovx-new", payload);
             writeBytes(s.dir + "/notes.txt", "notes");
             writeBytes(s.record, newForm({"main.csv", "notes.txt"}));
         }},
        {"a member that is a symbolic link",
         [&] {
             QFile::remove(s.paths[1]);
             QFile::link(victim, s.paths[1]);
             writeBytes(s.dir + "/.main.csv.ovx-new", payload);
             writeBytes(s.dir + "/.a.csv.ovx-new", payload);
             writeBytes(s.record, newForm({"main.csv", "a.csv"}));
         }},
        {"a new file that is a symbolic link",
         [&] {
             writeBytes(s.dir + "/.main.csv.ovx-new", payload);
             QFile::link(victim, s.dir + "/.a.csv.ovx-new");
             writeBytes(s.record, newForm({"main.csv", "a.csv"}));
         }},
        {"a kept file that is a symbolic link",
         [&] {
             QFile::link(victim, s.dir + "/.a.csv.ovx-old");
             writeBytes(s.record, newForm({"main.csv", "a.csv"}) .replace("\t-\t-\n", "\t1\t" + Sha("x") + "\n"));
         }},
        {"the record a symbolic link",
         [&] {
             writeBytes(s.outside + "/.record", newForm({"main.csv"}));
             writeBytes(s.dir + "/.main.csv.ovx-new", payload);
             QFile::link(s.outside + "/.record", s.record);
         }},
    };
    const std::vector<QByteArray> newBytes{"new main", "new a", "new b"};
    for (const Case& c : cases) {
        for (const bool atSave : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (atSave ? " (at a save)" : " (at the open)"));
            s.Reset();
            c.plant();
            const QStringList outsideBefore = QDir(s.outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            const QStringList setFiles{s.paths[0], s.paths[1], s.paths[2]};
            QString detail;
            if (!atSave) {
                EXPECT_EQ(RecoverFilesTogether(s.paths[0], &detail, setFiles), FilesTogetherRecovery::Refused);
                EXPECT_EQ(readBytes(s.paths[0]), s.oldBytes[0]);
                EXPECT_EQ(readBytes(s.paths[2]), s.oldBytes[2]);
                if (!QFileInfo(s.paths[1]).isSymLink())
                    EXPECT_EQ(readBytes(s.paths[1]), s.oldBytes[1]);
            } else {
                // The save writes the set anew (a member that is a link refuses it).
                QString why, notice;
                const bool saved = ReplaceFilesTogether(s.paths, newBytes, &why, &notice);
                EXPECT_EQ(saved, !QFileInfo(s.paths[1]).isSymLink()) << why.toStdString();
                detail = notice;
                if (saved) {
                    EXPECT_TRUE(notice.contains(QStringLiteral("запис відкладено"))) << notice.toStdString();
                    for (size_t i = 0; i < s.paths.size(); ++i)
                        EXPECT_EQ(readBytes(s.paths[i]), newBytes[i]);
                }
            }
            EXPECT_TRUE(detail.contains(QStringLiteral(".main.csv.ovx-together.refused"))) << detail.toStdString();
            EXPECT_FALSE(QFileInfo(s.record).exists() || QFileInfo(s.record).isSymLink());
            EXPECT_TRUE(QFileInfo(s.dir + "/.main.csv.ovx-together.refused").isFile() ||
                        QFileInfo(s.dir + "/.main.csv.ovx-together.refused").isSymLink());
            EXPECT_EQ(readBytes(victim), "the user's own file");
            EXPECT_EQ(QDir(s.outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), outsideBefore);
        }
    }
}

// A recovery is cut short at each of its steps, going forward and going back, and
// the next look finishes it: the files whole, old or new, and nothing left beside
// them. A file whose new content is its old one is undone like any other.
TEST(FilesTogether, ARecoveryCutShortAtAnyStepIsTakenUpByTheNext)
{
    const QString dir = scratchDir() + "/recovery";
    QDir().mkpath(dir);
    const std::vector<QString> paths{dir + "/main.csv", dir + "/same.csv", dir + "/a.csv", dir + "/b.csv"};
    const std::vector<QByteArray> oldBytes{"old main", "the same", "old a", "old b"};
    const std::vector<QByteArray> newBytes{"new main", "the same", "new a", "new b"};
    struct Cut {};
    const auto files = [&] {
        std::vector<QByteArray> out;
        for (const QString& p : paths)
            out.push_back(readBytes(p));
        return out;
    };
    const auto hidden = [&] { return FilesBeside(dir).size() - qsizetype(paths.size()); };
    // A save cut after its second rename; going back, the new file of the last
    // member is gone too.
    const auto cutSave = [&](bool back) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (size_t i = 0; i < paths.size(); ++i)
            writeBytes(paths[i], oldBytes[i]);
        int renames = 0;
        FilesTogetherStepHook = [&](const QString& step, const QString&) {
            if (step == "finish" && renames++ == 2)
                throw Cut{};
            return 0;
        };
        EXPECT_THROW(ReplaceFilesTogether(paths, newBytes), Cut);
        FilesTogetherStepHook = nullptr;
        if (back)
            QFile::remove(dir + "/.b.csv.ovx-new");
    };
    for (const bool back : {false, true}) {
        // The steps of a whole recovery of this kind.
        cutSave(back);
        QStringList steps;
        FilesTogetherStepHook = [&](const QString& step, const QString&) {
            steps << step;
            return 0;
        };
        EXPECT_EQ(RecoverFilesTogether(paths[0]), back ? FilesTogetherRecovery::Undone : FilesTogetherRecovery::Finished);
        FilesTogetherStepHook = nullptr;
        ASSERT_GE(steps.size(), 2) << steps.join(' ').toStdString();
        EXPECT_EQ(steps.count(back ? "undo" : "finish"), steps.size() - 1) << steps.join(' ').toStdString();
        for (qsizetype k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE((back ? "back, cut at step " : "forward, cut at step ") + std::to_string(k));
            cutSave(back);
            int call = 0;
            FilesTogetherStepHook = [&](const QString&, const QString&) {
                if (call++ == k)
                    throw Cut{};
                return 0;
            };
            EXPECT_THROW(RecoverFilesTogether(paths[0]), Cut);
            FilesTogetherStepHook = nullptr;
            EXPECT_EQ(call, k + 1);   // the cut fell inside the recovery
            // A second recovery, cut again at its first step, then a whole one.
            const FilesTogetherRecovery again = RecoverFilesTogether(paths[0]);
            EXPECT_TRUE(again == FilesTogetherRecovery::Finished || again == FilesTogetherRecovery::Undone);
            EXPECT_EQ(files(), back && again == FilesTogetherRecovery::Undone ? oldBytes : newBytes);
            EXPECT_EQ(hidden(), 0) << FilesBeside(dir).join(' ').toStdString();
            EXPECT_EQ(RecoverFilesTogether(paths[0]), FilesTogetherRecovery::None);
        }
    }
}

// Two recoveries of one cut-short save at once (two processes opening the set):
// one finishes it; the other is told at once that the set is held (it never
// waits on its own), and once its caller has waited finds nothing to do; neither
// calls the set incomplete.
TEST(FilesTogether, TwoRecoveriesAtOnceTakeTurns)
{
    const QString dir = scratchDir() + "/twice";
    QDir().mkpath(dir);
    const std::vector<QString> paths{dir + "/main.csv", dir + "/a.csv", dir + "/b.csv"};
    for (const QString& p : paths)
        ASSERT_TRUE(writeBytes(p, "old"));
    struct Cut {};
    FilesTogetherStepHook = [](const QString& step, const QString&) -> int {
        if (step == "finish")
            throw Cut{};
        return 0;
    };
    EXPECT_THROW(ReplaceFilesTogether(paths, {"new main", "new a", "new b"}), Cut);
    FilesTogetherStepHook = nullptr;
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // It says when it holds the set, and goes on when told.
        bool told = false;
        FilesTogetherStepHook = [&](const QString&, const QString&) -> int {
            if (!told) {
                told = true;
                char g = 0;
                (void)!::write(ready[1], "y", 1);
                (void)!::read(go[0], &g, 1);
            }
            return 0;
        };
        ::_exit(RecoverFilesTogether(paths[0]) == FilesTogetherRecovery::Finished ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // Held elsewhere with the record beside the set: nothing is touched, and
    // the caller is told at once to wait for the holder's moves (all old still
    // this instant, but the holder is under way), and why it only looked.
    QString detail;
    EXPECT_EQ(RecoverFilesTogether(paths[0], &detail), FilesTogetherRecovery::NotWhole);
    EXPECT_TRUE(detail.contains(FilesTogetherBusyText()));
    EXPECT_EQ(readBytes(paths[2]), "old");
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    // A caller that waits for the holder finds the recovery done.
    FilesTogetherLock hold(paths[0]);
    for (int tries = 0; tries < 6000 && hold.TryAgain() == FolderLock::Try::Held; ++tries)
        ::usleep(10 * 1000);   // a generous bound: a minute, reached only when the holder never lets go
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(RecoverFilesTogether(paths[0], &detail), FilesTogetherRecovery::None) << detail.toStdString();
    EXPECT_EQ(readBytes(paths[2]), "new b");
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Files a save makes keep the user's umask, the record and the new files among
// them; a replaced file keeps its own permissions. Hidden files of a save killed
// before its record go at the next save.
TEST(FilesTogether, FilesKeepTheUmaskAndLeftoversGoAtTheNextSave)
{
    const QString dir = scratchDir() + "/umask";
    QDir().mkpath(dir);
    const std::vector<QString> paths{dir + "/main.csv", dir + "/a.csv"};
    const mode_t before = ::umask(077);
    struct Cut {};
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(ReplaceFilesTogether(paths, {"m1", "a1"}));
    const auto mode = [](const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(01000);
    };
    EXPECT_EQ(mode(paths[0]), 0600u);
    EXPECT_EQ(mode(paths[1]), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(paths[1]).constData(), 0640), 0);
    // Cut at the first rename: the record and the new files are there to look at.
    FilesTogetherStepHook = [](const QString& step, const QString&) -> int {
        if (step == "finish")
            throw Cut{};
        return 0;
    };
    EXPECT_THROW(ReplaceFilesTogether(paths, {"m2", "a2"}), Cut);
    FilesTogetherStepHook = nullptr;
    EXPECT_EQ(mode(dir + "/.main.csv.ovx-together"), 0600u);
    EXPECT_EQ(mode(dir + "/.main.csv.ovx-new"), 0600u);
    EXPECT_EQ(mode(dir + "/.a.csv.ovx-new"), 0600u);   // waiting, owner-only
    EXPECT_EQ(RecoverFilesTogether(paths[0]), FilesTogetherRecovery::Finished);
    EXPECT_EQ(mode(paths[1]), 0640u);

    // Under a umask that opens files to others, every new file still waits
    // owner-only, up to its own rename: only the files in place have their mode.
    ::umask(022);
    ASSERT_TRUE(QFile::remove(paths[0]));
    QList<mode_t> waiting;
    FilesTogetherStepHook = [&](const QString& step, const QString&) {
        for (const char* fresh : {"/.main.csv.ovx-new", "/.a.csv.ovx-new"})
            if (step == "finish" && QFileInfo::exists(dir + fresh))
                waiting << mode(dir + fresh);
        return 0;
    };
    ASSERT_TRUE(ReplaceFilesTogether(paths, {"m3", "a3"}));
    FilesTogetherStepHook = nullptr;
    EXPECT_EQ(waiting, QList<mode_t>({0600, 0600, 0600}));
    EXPECT_EQ(mode(paths[0]), 0644u);   // made new
    EXPECT_EQ(mode(paths[1]), 0640u);   // replaced
    ::umask(before);

    // Killed while writing its new files and keeping the old ones: what it left
    // (and only that) goes at the next save.
    ASSERT_TRUE(writeBytes(dir + "/.notes.txt", "the user's hidden file"));
    for (const auto& [at, nth] : std::vector<std::pair<QString, int>>{{"write", 1}, {"keep", 1}, {"record", 0}}) {
        SCOPED_TRACE(at.toStdString());
        int calls = 0;
        FilesTogetherStepHook = [&](const QString& step, const QString&) -> int {
            if (step == at && calls++ == nth)
                throw Cut{};
            return 0;
        };
        EXPECT_THROW(ReplaceFilesTogether(paths, {"m3", "a3"}), Cut);
        FilesTogetherStepHook = nullptr;
        EXPECT_EQ(calls, nth + 1);
        EXPECT_FALSE(QDir(dir).entryList({".*.ovx-*"}, QDir::Files | QDir::Hidden).isEmpty());
        ASSERT_TRUE(ReplaceFilesTogether(paths, {"m4", "a4"}));
        EXPECT_EQ(FilesBeside(dir), QStringList({".notes.txt", "a.csv", "main.csv"}));
        EXPECT_EQ(readBytes(paths[0]), "m4");
    }
}

namespace {

// Another process that watches a folder and opens and locks every file made in
// it as it appears (as anyone who may read the folder can), holding them all
// until it is ended; names what it got hold of, a line each.
class Stranger {
public:
    Stranger(const QString& dir, bool otherUser)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(said_) != 0)
            return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(said_[0]);
            const uid_t nobody = 65534;
            if (otherUser && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                std::_Exit(1);
            const int watch = ::inotify_init1(IN_CLOEXEC);
            if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(dir).constData(), IN_CREATE) < 0)
                std::_Exit(1);
            (void)!::write(ready[1], "r", 1);
            alignas(struct inotify_event) char buf[8192];
            for (;;) {
                const ssize_t n = ::read(watch, buf, sizeof buf);
                for (ssize_t at = 0; at < n;) {
                    const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
                    at += ssize_t(sizeof(struct inotify_event) + ev->len);
                    const QByteArray name = QFile::encodeName(dir) + '/' + ev->name;
                    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)   // held until the end
                        (void)!::write(said_[1], QByteArray(ev->name) + '\n', qstrlen(ev->name) + 1);
                }
            }
        }
        ::close(ready[1]);
        ::close(said_[1]);
        char c = 0;
        ok_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~Stranger() { Held(); }
    bool ok() const { return ok_; }
    // Ends it: the names of what it got hold of.
    QStringList Held()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            QByteArray all;
            char buf[4096];
            for (ssize_t n; (n = ::read(said_[0], buf, sizeof buf)) > 0;)
                all.append(buf, n);
            ::close(said_[0]);
            held_ = QString::fromUtf8(all).split('\n', Qt::SkipEmptyParts);
        }
        return held_;
    }

private:
    pid_t pid_ = -1;
    int said_[2] = {-1, -1};
    bool ok_ = false;
    QStringList held_;
};

}  // namespace

// Another process (another user where the tests may become one, else a second
// process of this user) opens and locks every file of the folder as it appears
// while saves of a single file and of a set run: every save ends, none waits on
// a lock another process holds, and another user never gets hold of a file
// while it is written. A save that waits for ever ends the saving process here
// (its alarm), and the test fails.
TEST(SaveFile, AStrangerLockingEveryNewFileHoldsBackNoSave)
{
    std::vector<bool> users{false};
    if (::geteuid() == 0)
        users.push_back(true);
    for (const bool otherUser : users) {
        SCOPED_TRACE(otherUser ? "another user" : "another process of this user");
        QTemporaryDir top(QDir::tempPath() + "/stranger-XXXXXX");
        ::chmod(QFile::encodeName(top.path()).constData(), 0755);
        const QString dir = top.path() + "/project";
        ASSERT_EQ(::mkdir(QFile::encodeName(dir).constData(), 0755), 0);
        Stranger stranger(dir, otherUser);
        ASSERT_TRUE(stranger.ok());
        std::fflush(nullptr);
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            ::alarm(120);   // a save that waits for ever ends here
            int failed = 0;
            for (int i = 0; i < 50; ++i) {
                const QByteArray text = "save " + QByteArray::number(i);
                QString why;
                if (!ReplaceFileWhole(dir + "/p.net", text, &why) ||
                    !ReplaceFilesTogether({dir + "/s.csv", dir + "/s_Unit.csv"}, {text, text}, &why)) {
                    ++failed;
                    std::fprintf(stderr, "save %d: %s\n", i, qPrintable(why));
                }
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(readBytes(dir + "/p.net"), "save 49");
        EXPECT_EQ(readBytes(dir + "/s_Unit.csv"), "save 49");
        const QStringList held = stranger.Held();
        if (otherUser)
            for (const QString& name : held)
                EXPECT_FALSE(name.contains(".ovx-save-")) << name.toStdString();
    }
}
