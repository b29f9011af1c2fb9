// The lock of a folder whose files are replaced together: a lock on a file in the
// folder, opened for writing, that another process sees as the system's own
// (the way a network file system passes locks on), never taken through a planted
// entry, and never by a user who may only read the folder.
#include "saving/saving.h"
#include "saving/tests/lockracers.h"
#include "testing/outsider.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using testsupport::readBytes;
using testsupport::scratchDir;
using testsupport::writeBytes;

QString Fresh(const char* name)
{
    const QString dir = scratchDir() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(dir);
    return dir;
}

// A child process that takes the folder's lock, says whether it got it on a pipe,
// and holds it until it is killed.
struct Holder {
    pid_t pid = -1;
    char said = 0;
    explicit Holder(const QString& dir)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            FolderLock lock(dir);
            const char c = lock.TryTake() == FolderLock::Try::Taken ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            std::_Exit(0);
        }
        ::close(ready[1]);
        (void)!::read(ready[0], &said, 1);
        ::close(ready[0]);
    }
    ~Holder() { End(); }
    void End()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

// What another open of the lock file learns from the system: the type of a lock
// that would stop a write lock of its own (F_UNLCK: none).
short LockSeenThroughTheFile(const QString& dir)
{
    const int fd = ::open(lockracers::LockFile(dir).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const int r = ::fcntl(fd, F_OFD_GETLK, &fl);
    ::close(fd);
    return r == 0 ? fl.l_type : -1;
}

// A folder another user can reach (0755), in top, which is made reachable too:
// empty when it cannot be made.
QString ReachableFolder(const QTemporaryDir& top, const char* name)
{
    ::chmod(QFile::encodeName(top.path()).constData(), 0755);
    const QString dir = top.path() + QLatin1Char('/') + QLatin1String(name);
    return ::mkdir(QFile::encodeName(dir).constData(), 0755) == 0 ? dir : QString();
}

}  // namespace

// Another process holds the lock: this one finds it held (try after try, never
// waiting), a second lock of this process too, and it is free once the holder
// ends however it ends. The lock is on the lock file, as the system shows it to
// anyone who opens that file. The file stays when its holders let go.
TEST(FolderLock, OneHolderAtATimeSeenThroughItsFile)
{
    const QString dir = Fresh("held");
    {
        Holder other(dir);
        ASSERT_EQ(other.said, 'y');
        EXPECT_EQ(LockSeenThroughTheFile(dir), F_WRLCK);
        FolderLock mine(dir);
        EXPECT_EQ(mine.TryTake(), FolderLock::Try::Held);
        EXPECT_EQ(mine.TryTake(), FolderLock::Try::Held);
        EXPECT_FALSE(mine.held());
        other.End();   // killed: the system lets go, the file stays
        struct stat st {};
        ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(mine.TryTake(), FolderLock::Try::Taken);
        EXPECT_EQ(LockSeenThroughTheFile(dir), F_WRLCK);
        FolderLock second(dir);
        EXPECT_EQ(second.TryTake(), FolderLock::Try::Held);
        Holder third(dir);
        EXPECT_EQ(third.said, 'n');
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{kFolderLockName});
    FolderLock again(dir);
    EXPECT_EQ(again.TryTake(), FolderLock::Try::Taken);
}

// The waiting is the caller's: between() runs after each held try, and the wait
// ends when the holder goes or between() gives up.
TEST(FolderLock, TheCallerDrivesTheWait)
{
    const QString dir = Fresh("wait");
    Holder other(dir);
    ASSERT_EQ(other.said, 'y');
    FolderLock mine(dir);
    int calls = 0;
    EXPECT_EQ(WaitForFolderLock(mine, [&] { return ++calls < 3; }), FolderLock::Try::Held);
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_EQ(WaitForFolderLock(mine,
                                [&] {
                                    if (++calls == 2)
                                        other.End();
                                    return true;
                                }),
              FolderLock::Try::Taken);
    EXPECT_EQ(calls, 2);
}

// Two processes that opened the lock file while a third held it, the holder
// letting go between their opens and their locks (the way a network file system
// may see it): one holds the lock, the other finds it held. The file stays in
// place, so both lock the same one.
TEST(FolderLock, TwoOpenersAndOneReleaseNeverMakeTwoHolders)
{
    const QString dir = Fresh("race");
    auto first = std::make_unique<FolderLock>(dir);
    ASSERT_EQ(first->TryTake(), FolderLock::Try::Taken);
    const int opened = ::open(lockracers::LockFile(dir).constData(), O_RDWR | O_CLOEXEC);   // the second opener
    ASSERT_GE(opened, 0);
    first.reset();   // lets go
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(opened, F_OFD_SETLK, &fl), 0);   // it holds the lock now
    FolderLock third(dir);
    EXPECT_EQ(third.TryTake(), FolderLock::Try::Held);
    Holder other(dir);
    EXPECT_EQ(other.said, 'n');
    other.End();   // its copy of the open file shares the lock
    ::close(opened);
    EXPECT_EQ(third.TryTake(), FolderLock::Try::Taken);
}

// Whatever else stands at the lock's place (planted, or there by mistake) is
// never removed, followed, opened (a FIFO is not waited on) nor passed over for
// another name: the take is refused in words that name the place, what stands
// there and its owner, no other lock file is made, and the lock is taken once it
// is gone.
TEST(FolderLock, WhatElseIsAtItsPlaceIsToldAndNeverPassedOver)
{
    struct Case {
        const char* name;
        const char* told;   // what the words call it
        std::function<bool(const QByteArray& at, const QString& dir)> plant;
    };
    const std::vector<Case> cases = {
        {"fifo", "FIFO", [](const QByteArray& at, const QString&) { return ::mkfifo(at.constData(), 0666) == 0; }},
        {"link", "посилання", [](const QByteArray& at, const QString& dir) {
             writeBytes(dir + "/target", "target");
             return ::symlink("target", at.constData()) == 0;
         }},
        {"dangling link", "посилання", [](const QByteArray& at, const QString&) { return ::symlink("nowhere", at.constData()) == 0; }},
        {"socket", "сокет", [](const QByteArray& at, const QString&) { return ::mknod(at.constData(), S_IFSOCK | 0666, 0) == 0; }},
        {"empty folder", "тека", [](const QByteArray& at, const QString&) { return ::mkdir(at.constData(), 0777) == 0; }},
        {"full folder", "тека", [](const QByteArray& at, const QString&) {
             return ::mkdir(at.constData(), 0777) == 0 && writeBytes(QFile::decodeName(at) + "/inside", "mine");
         }},
    };
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = Fresh(c.name);
        ASSERT_TRUE(c.plant(lockracers::LockFile(dir), dir));
        struct stat planted {};
        ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &planted), 0);
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        {
            FolderLock lock(dir);
            EXPECT_EQ(lock.TryTake(), FolderLock::Try::CannotLock);
            EXPECT_FALSE(lock.noLocks());
            EXPECT_TRUE(lock.reason().contains(QFile::decodeName(lockracers::LockFile(dir))) && lock.reason().contains(c.told) &&
                        lock.reason().contains(QString::fromLocal8Bit(me->pw_name)))
                << lock.reason().toStdString();
            Holder other(dir);
            EXPECT_EQ(other.said, 'n');
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        struct stat st {};
        ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
        EXPECT_EQ(st.st_ino, planted.st_ino);   // untouched
        if (QFile::exists(dir + "/target"))
            EXPECT_EQ(readBytes(dir + "/target"), "target");
        if (QFile::exists(QFile::decodeName(lockracers::LockFile(dir)) + "/inside"))
            EXPECT_EQ(readBytes(QFile::decodeName(lockracers::LockFile(dir)) + "/inside"), "mine");
        // Gone: the lock is taken at its place.
        ASSERT_TRUE(S_ISDIR(planted.st_mode) ? QDir(QFile::decodeName(lockracers::LockFile(dir))).removeRecursively()
                                             : ::unlink(lockracers::LockFile(dir).constData()) == 0);
        FolderLock lock(dir);
        EXPECT_EQ(lock.TryTake(), FolderLock::Try::Taken) << lock.reason().toStdString();
        EXPECT_EQ(lock.heldPath(), QFile::decodeName(lockracers::LockFile(dir)));
        Holder other(dir);
        EXPECT_EQ(other.said, 'n');
    }
}

// A user who may only read the folder takes no lock there, even through a lock
// file anyone may write; one who may write the folder does, and the lock file
// lets in exactly those who may write the folder.
TEST(FolderLock, OnlyAUserWhoMayWriteTheFolderTakesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as another user";
    const uid_t nobody = 65534;
    // Folders another user can reach.
    QTemporaryDir top(QDir::tempPath() + "/folderlock-XXXXXX");
    ASSERT_TRUE(top.isValid());
    ::chmod(QFile::encodeName(top.path()).constData(), 0755);
    const QString readOnly = top.path() + "/readonly";
    const QString shared = top.path() + "/shared";
    ASSERT_EQ(::mkdir(QFile::encodeName(readOnly).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0755), 0);
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    ASSERT_TRUE(writeBytes(QFile::decodeName(lockracers::LockFile(readOnly)), {}));   // open to all
    ::chmod(lockracers::LockFile(readOnly).constData(), 0666);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            std::_Exit(9);
        FolderLock a(readOnly), b(shared);
        const bool ok = a.TryTake() == FolderLock::Try::CannotLock && !a.reason().isEmpty() &&
                        b.TryTake() == FolderLock::Try::Taken;
        std::_Exit(ok ? 0 : 1);   // b's file stays, as after a kill
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(lockracers::LockFile(shared).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);   // a folder all may write: its owner's alone
    EXPECT_EQ(st.st_uid, nobody);
}

// The lock file lets in those who may write the folder and no one more: its
// owner in a private folder, the group too in a group's folder, and its owner
// alone in a folder all may write (anyone else could hold it there), whatever
// mode an earlier take left it with.
TEST(FolderLock, TheLockFileLetsInOnlyTheFoldersWriters)
{
    const struct {
        mode_t folder, lockFile;
    } cases[] = {
        {0700, 0600}, {0755, 0600}, {0770, 0660}, {02770, 0660}, {0777, 0600}, {01777, 0600}, {02777, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.folder, 8).toStdString());
        const QString dir = Fresh(QString::number(c.folder, 8).prepend("mode-").toLatin1().constData());
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.folder), 0);
        for (const mode_t left : {mode_t(0), mode_t(0666)}) {
            if (left != 0)
                ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), left), 0);
            FolderLock lock(dir);
            ASSERT_EQ(lock.TryTake(), FolderLock::Try::Taken) << lock.reason().toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.lockFile);
        }
    }
}

// A set's folder whose lock file cannot be opened (another user's, owner-only)
// is not saved unguarded: the save is refused, naming the lock file, and the set
// stays as it was; a folder held elsewhere is neither saved nor settled (an
// open only looks: no record beside the set).
TEST(FolderLock, ASetSaveTellsAFolderThatCannotBeLocked)
{
    QString why, notice;
    if (::geteuid() == 0) {
        const uid_t nobody = 65534;
        QTemporaryDir top(QDir::tempPath() + "/folderlock-XXXXXX");
        const QString dir = ReachableFolder(top, "setnolock");
        ASSERT_FALSE(dir.isEmpty());
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
        const QString main = dir + "/s.csv";
        ASSERT_TRUE(writeBytes(main, "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(main).constData(), 0666), 0);
        ASSERT_TRUE(writeBytes(QFile::decodeName(lockracers::LockFile(dir)), {}));
        ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), 0600), 0);   // root's: nobody cannot open it
        lockracers::Racers saver(1, [&] {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                return 'u';
            QString error;
            const bool saved = ReplaceFilesTogether({main, dir + "/s_Unit.csv"}, {"new", "unit"}, &error);
            return !saved && error.contains(QStringLiteral("Набір не збережено")) &&
                           error.contains(QFile::decodeName(lockracers::LockFile(dir)))
                       ? 'y'
                       : 'n';
        });
        EXPECT_EQ(saver.Answers(), "y");
        EXPECT_EQ(readBytes(main), "old");
        EXPECT_FALSE(QFileInfo::exists(dir + "/s_Unit.csv"));
    }

    const QString held = Fresh("setheld");
    ASSERT_TRUE(writeBytes(held + "/s.csv", "old"));
    Holder other(held);
    ASSERT_EQ(other.said, 'y');
    EXPECT_FALSE(ReplaceFilesTogether({held + "/s.csv"}, {"new"}, &why));
    EXPECT_TRUE(why.contains(FilesTogetherBusyText()));
    EXPECT_EQ(RecoverFilesTogether(held + "/s.csv"), FilesTogetherRecovery::None);
    EXPECT_EQ(readBytes(held + "/s.csv"), "old");
}

// Two processes meet something at the lock's place at the same moment, each held
// between its lock and its act: where a reader holds the lock file both go on
// to its seat and one holds the lock; where something else stands there both
// are refused. A third taker finds the lock held, or refused as well.
TEST(FolderLock, TwoTakersAtOnePlaceNeverMakeTwoHolders)
{
    for (const char* planted : {"fifo", "empty folder", "read-locked file"}) {
        SCOPED_TRACE(planted);
        const std::string kind = planted;
        const QString dir = Fresh(kind == "fifo" ? "pass-fifo" : kind == "empty folder" ? "pass-folder" : "pass-read");
        const QByteArray at = lockracers::LockFile(dir);
        int reader = -1;
        if (kind == "fifo")
            ASSERT_EQ(::mkfifo(at.constData(), 0600), 0);
        else if (kind == "empty folder")
            ASSERT_EQ(::mkdir(at.constData(), 0700), 0);
        else {
            ASSERT_TRUE(writeBytes(QFile::decodeName(at), {}));
            reader = ::open(at.constData(), O_RDONLY | O_CLOEXEC);
            struct flock fl {};
            fl.l_type = F_RDLCK;
            fl.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &fl), 0);
        }
        LockPlaceGapHook = [](const QString&, const char* step) {
            if (std::string(step) == "locked")
                lockracers::WidenTheGapOnce(500);
        };
        std::string answers;
        {
            lockracers::Racers racers(2, [&dir] {
                auto* lock = new FolderLock(dir);   // held until the process ends
                const FolderLock::Try t = lock->TryTake();
                return t == FolderLock::Try::Taken ? 'y' : t == FolderLock::Try::Held ? 'h' : 'c';
            });
            answers = racers.Answers();
            LockPlaceGapHook = nullptr;
            ASSERT_EQ(answers.size(), 2u);
            const bool reader = kind == "read-locked file";
            EXPECT_EQ(answers, reader ? (answers == "yh" ? "yh" : "hy") : "cc");
            FolderLock third(dir);
            EXPECT_EQ(third.TryTake(), reader ? FolderLock::Try::Held : FolderLock::Try::CannotLock);
        }
        if (reader >= 0)
            ::close(reader);
    }
}

// A project folder shared for reading ("chmod -R a+rX"): a user who may only
// read it (another user where the tests may become one, else a second process)
// opens the lock file and locks it for reading, and holds it. That never turns
// the exclusion off: two instances saving one set 40 times each beside it wait
// for each other as the program waits, and every save is made, alone (no save
// begins while another is inside), with nothing said and nothing left behind;
// the lock as an install takes it is had too. Where the folder itself is held
// as well (so that the lock file cannot be replaced), the take is refused in
// words that name the folder.
TEST(FolderLock, AReaderOfTheLockFileHoldsBackNoSave)
{
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    QTemporaryDir top(QDir::tempPath() + "/folderlock-XXXXXX");
    const QString dir = ReachableFolder(top, "project");
    ASSERT_FALSE(dir.isEmpty());
    const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
    QString why, notice;
    ASSERT_TRUE(ReplaceFilesTogether(paths, {"0", "0", "0"}, &why, &notice)) << why.toStdString();
    ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), 0644), 0);   // shared: readable by all
    // A reader's read lock, as the other user takes it; 'y' when it holds one.
    const auto readerLocks = [&dir, root] {
        if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            return 'u';
        const int fd = ::open(lockracers::LockFile(dir).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 'n';
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
    };
    lockracers::Racers reader(1, readerLocks);
    ASSERT_EQ(reader.Answers(), "y");

    const QByteArray inside = QFile::encodeName(scratchDir() + "/a-save-is-inside");
    std::string answers;
    {
        lockracers::Racers instances(2, [&] {
            bool overlapped = false;
            FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                if (step == "write" && path == paths[0] && ::mkdir(inside.constData(), 0700) != 0)
                    overlapped = true;   // another save had begun and not ended
                if (step == "clean")
                    ::rmdir(inside.constData());
                return 0;
            };
            int failed = 0;
            QElapsedTimer watchdog;   // a generous bound, so that a lock never had fails the test
            watchdog.start();
            for (int i = 0; i < 40; ++i) {
                FilesTogetherLock hold(paths[0]);
                FolderLock::Try got;
                while ((got = hold.TryAgain()) == FolderLock::Try::Held && watchdog.elapsed() < 60000)
                    ::usleep(200);
                if (got == FolderLock::Try::Held)
                    return 't';   // still held by the other at the bound
                const QByteArray text = QByteArray::number(::getpid()) + " " + QByteArray::number(i);
                QString error, said;
                if (!ReplaceFilesTogether(paths, {text, text, text}, &error, &said) || !said.isEmpty()) {
                    ++failed;
                    std::fprintf(stderr, "save %d: %s | %s\n", i, qPrintable(error), qPrintable(said));
                }
            }
            return overlapped ? 'o' : failed ? 'f' : 'y';
        });
        answers = instances.Answers();
    }
    EXPECT_EQ(answers, "yy");
    // The lock file the reader holds and its seat, which took its part.
    QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left.filter(QRegularExpression(QStringLiteral("^\\.ovx-folder\\.lock-[0-9a-f]+$"))).size(), 1) << qPrintable(left.join(' '));
    left = left.filter(QRegularExpression(QStringLiteral("^(?!\\.ovx-folder\\.lock-)")));
    EXPECT_EQ(left, QStringList({kFolderLockName, "s.csv", "s_Net.csv", "s_Unit.csv"}));
    EXPECT_EQ(readBytes(paths[0]), readBytes(paths[2]));
    {
        FolderLock install(dir);
        EXPECT_EQ(install.TryTake(), FolderLock::Try::Taken);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (root) {   // the next reader cannot open it at all
        lockracers::Racers nextReader(1, readerLocks);
        EXPECT_EQ(nextReader.Answers(), "n");
    }

    // The folder held too (anyone who may read it can): no lock of ours is on
    // the folder, and the save goes on.
    ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), 0644), 0);
    lockracers::Racers second(1, readerLocks);
    ASSERT_EQ(second.Answers(), "y");
    lockracers::Racers folderHolder(1, [&dir] {
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    });
    ASSERT_EQ(folderHolder.Answers(), "y");
    {
        FolderLock install(dir);
        int tries = 0;   // a generous bound, so that a lock never had fails the test
        EXPECT_EQ(WaitForFolderLock(install, [&tries] { return ++tries < 3000 && ::usleep(10000) == 0; }),
                  FolderLock::Try::Taken)
            << install.reason().toStdString();
    }
    EXPECT_TRUE(ReplaceFilesTogether(paths, {"x", "x", "x"}, &why, &notice)) << why.toStdString();
    EXPECT_EQ(readBytes(paths[0]), "x");
    EXPECT_EQ(RecoverFilesTogether(paths[0]), FilesTogetherRecovery::None);
}

// Another user who may only read a shared project folder (it was shared by
// "chmod -R a+rX" after a save) holds every lock it can open on the folder and
// its files, the folder itself too, and takes more as files come: two instances
// saving one set beside it each make every save, alone; an open settles and
// reads with no word of another instance; an install's lock is had.
TEST(FolderLock, AnOutsiderHoldingEveryLockItCanHoldsBackNothing)
{
    QTemporaryDir top(QDir::tempPath() + "/folderlock-XXXXXX");
    const QString dir = ReachableFolder(top, "shared");
    ASSERT_FALSE(dir.isEmpty());
    const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
    QString why, notice;
    ASSERT_TRUE(ReplaceFilesTogether(paths, {"0", "0", "0"}, &why, &notice)) << why.toStdString();
    testsupport::ShareForReading(dir);
    testsupport::Outsider outsider(dir);
    if (!outsider.running())
        GTEST_SKIP() << "needs to become another user";
    ASSERT_TRUE(outsider.Locked(".")) << qPrintable(outsider.locked().join(' '));
    ASSERT_TRUE(outsider.Locked(kFolderLockName)) << qPrintable(outsider.locked().join(' '));
    ASSERT_TRUE(outsider.Locked("s.csv")) << qPrintable(outsider.locked().join(' '));

    const QByteArray inside = QFile::encodeName(scratchDir() + "/a-save-is-inside");
    lockracers::Racers instances(2, [&] {
        bool overlapped = false;
        FilesTogetherStepHook = [&](const QString& step, const QString& path) {
            if (step == "write" && path == paths[0] && ::mkdir(inside.constData(), 0700) != 0)
                overlapped = true;
            if (step == "clean")
                ::rmdir(inside.constData());
            return 0;
        };
        int failed = 0;
        QElapsedTimer watchdog;   // a generous bound, so that a lock never had fails the test
        watchdog.start();
        for (int i = 0; i < 25; ++i) {
            FilesTogetherLock hold(paths[0]);
            FolderLock::Try got;
            while ((got = hold.TryAgain()) == FolderLock::Try::Held && watchdog.elapsed() < 60000)
                ::usleep(200);
            if (got == FolderLock::Try::Held)
                return 't';   // still held by the other at the bound
            const QByteArray text = QByteArray::number(::getpid()) + " " + QByteArray::number(i);
            QString error, said;
            if (!ReplaceFilesTogether(paths, {text, text, text}, &error, &said) || !said.isEmpty()) {
                ++failed;
                std::fprintf(stderr, "save %d: %s | %s\n", i, qPrintable(error), qPrintable(said));
            }
        }
        return overlapped ? 'o' : failed ? 'f' : 'y';
    });
    EXPECT_EQ(instances.Answers(), "yy");
    QString detail;
    EXPECT_EQ(RecoverFilesTogether(paths[0], &detail), FilesTogetherRecovery::None) << detail.toStdString();
    EXPECT_EQ(readBytes(paths[0]), readBytes(paths[2]));
    FolderLock install(dir);
    EXPECT_EQ(install.TryTake(), FolderLock::Try::Taken) << install.reason().toStdString();
}

// A lock file of the user's own whose mode was taken away (chmod 0) says
// nothing of a holder: the take gives it back the mode of a lock file and takes
// the lock.
TEST(FolderLock, AnOwnLockFileMadeUnopenableIsOpenedAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as another user (the administrator opens any file)";
    const uid_t nobody = 65534;
    QTemporaryDir top(QDir::tempPath() + "/folderlock-XXXXXX");
    const QString dir = ReachableFolder(top, "own");
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), nobody, nobody), 0);
    ASSERT_TRUE(writeBytes(QFile::decodeName(lockracers::LockFile(dir)), {}));
    ASSERT_EQ(::chown(lockracers::LockFile(dir).constData(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), 0), 0);
    lockracers::Racers owner(1, [&dir] {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            return 'u';
        auto* lock = new FolderLock(dir);   // held until the process ends
        return lock->TryTake() == FolderLock::Try::Taken ? 'y' : 'n';
    });
    EXPECT_EQ(owner.Answers(), "y");
    EXPECT_EQ(LockSeenThroughTheFile(dir), F_WRLCK);
    struct stat st {};
    ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

namespace {

// Another user (65534) putting a FIFO at path and taking it away, over and over,
// until it is ended.
struct FifoSwapper {
    pid_t pid = -1;
    explicit FifoSwapper(const QByteArray& at)
    {
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                std::_Exit(9);
            for (unsigned n = ::getpid();; n = n * 1103515245u + 12345u) {
                ::mkfifo(at.constData(), 0666);
                ::usleep((n >> 8) % 2000);
                ::unlink(at.constData());   // its own FIFO only: the folder is sticky
                ::usleep((n >> 16) % 500);
            }
        }
    }
    ~FifoSwapper()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Runs what as another user (65534) in a child: whether it was done.
bool AsAnotherUser(const std::function<bool()>& what)
{
    lockracers::Racers other(1, [&what] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 'u';
        return what() ? 'y' : 'n';
    });
    return other.Answers() == "y";
}

// A folder all may write with the sticky bit, as /tmp is; empty when it cannot be made.
QString StickyFolder(const QTemporaryDir& top, const char* name)
{
    const QString dir = ReachableFolder(top, name);
    return !dir.isEmpty() && ::chmod(QFile::encodeName(dir).constData(), 01777) == 0 ? dir : QString();
}

QString NobodyName()
{
    const struct passwd* pw = ::getpwuid(65534);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("65534");
}

}  // namespace

// In a folder all may write (sticky), another user puts a FIFO at the lock's
// place and takes it away again and again while two instances take the lock
// 1,000 times each: never two holders at once; a take that meets the FIFO is
// refused in words that name it and its owner; no lock file piles up.
TEST(FolderLock, AnotherUsersFifoComingAndGoingNeverMakesTwoHolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to become another user";
    QTemporaryDir top(QDir::tempPath() + "/folderlock-XXXXXX");
    const QString dir = StickyFolder(top, "sticky");
    ASSERT_FALSE(dir.isEmpty());
    const QByteArray at = lockracers::LockFile(dir);
    const QByteArray inside = QFile::encodeName(scratchDir() + "/a-holder-is-inside");
    ::rmdir(inside.constData());
    const QString owner = NobodyName();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Tidied while no one holds it: each round begins at an empty place.
        for (const QString& e : QDir(dir).entryList({".ovx-folder.lock*"}, QDir::AllEntries | QDir::Hidden | QDir::System))
            ::unlink(QFile::encodeName(dir + "/" + e).constData());
        FifoSwapper swapper(at);
        lockracers::Racers instances(2, [&] {
            bool overlapped = false, badWords = false;
            for (int i = 0; i < 100; ++i) {
                FolderLock lock(dir);
                const FolderLock::Try t = lock.TryTake();
                if (t == FolderLock::Try::Taken) {
                    if (::mkdir(inside.constData(), 0700) != 0)
                        overlapped = true;   // another holder had it and had not let go
                    ::usleep(300);
                    ::rmdir(inside.constData());
                } else if (t == FolderLock::Try::CannotLock &&
                           !(lock.reason().contains(QFile::decodeName(at)) && lock.reason().contains(owner))) {
                    badWords = true;
                    std::fprintf(stderr, "%s\n", qPrintable(lock.reason()));
                }
            }
            return overlapped ? 'o' : badWords ? 'b' : 'y';
        });
        EXPECT_EQ(instances.Answers(), "yy");
    }
    const QStringList left = QDir(dir).entryList({".ovx-folder.lock*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
    EXPECT_LE(left.size(), 1) << qPrintable(left.join(' '));
}

// In a folder all may write (sticky), another user who reads and locks every
// file it can, plants FIFOs at the lock's seat and at 33 names like a lock
// file's, a symbolic link and then a plain file of its own at the lock's place:
// over 70 saves, each either completes or is refused in words that name the
// file in the way and its owner, and saves complete again once it is gone. Two
// saves whose renames are slowed never remove, nor replace, the lock file the
// other holds. Nothing but the lock file and its seat is ever made.
TEST(FolderLock, AnotherUserStopsSavesOnlyInWordsThatNameItsFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to become another user";
    QTemporaryDir top(QDir::tempPath() + "/folderlock-XXXXXX");
    const QString dir = StickyFolder(top, "shared");
    ASSERT_FALSE(dir.isEmpty());
    const QString gate = QFile::decodeName(lockracers::LockFile(dir)), seat = gate + "-2";
    const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
    const QString owner = NobodyName();
    struct Tally {
        int saved = 0, told = 0, wrong = 0;
    };
    int saves = 0;
    // n saves; a refusal counts as told when it names file and its owner.
    const auto run = [&](int n, const QString& file) {
        Tally t;
        for (int i = 0; i < n; ++i, ++saves) {
            const QByteArray text = QByteArray::number(saves);
            QString why, notice;
            if (ReplaceFilesTogether(paths, {text, text, text}, &why, &notice)) {
                ++t.saved;
                EXPECT_EQ(readBytes(paths[2]), text);
            } else if (why.contains(file) && why.contains(owner)) {
                ++t.told;
                if (t.told == 1)
                    std::fprintf(stderr, "save %d told: %s\n", saves, qPrintable(why));
            } else {
                ++t.wrong;
                std::fprintf(stderr, "save %d: %s\n", saves, qPrintable(why));
            }
        }
        return t;
    };
    const auto expect = [](const Tally& t, int saved, int told) {
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.saved, saved);
        EXPECT_EQ(t.told, told);
    };

    // A symbolic link of the other user's at the lock's place: refused, naming
    // it; once gone, two instances saving with their renames slowed take turns.
    ASSERT_TRUE(AsAnotherUser([&] { return ::symlink("elsewhere", lockracers::LockFile(dir).constData()) == 0; }));
    expect(run(5, gate), 0, 5);
    ASSERT_TRUE(AsAnotherUser([&] { return ::unlink(lockracers::LockFile(dir).constData()) == 0; }));
    expect(run(1, gate), 1, 0);
    struct stat gateFile {};
    ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &gateFile), 0);
    EXPECT_EQ(gateFile.st_mode & 0777, 0600u);
    const QByteArray inside = QFile::encodeName(scratchDir() + "/a-save-is-inside");
    ::rmdir(inside.constData());
    {
        lockracers::Racers instances(2, [&] {
            bool overlapped = false, failed = false;
            FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                if (step == "write" && path == paths[0] && ::mkdir(inside.constData(), 0700) != 0)
                    overlapped = true;
                if (step == "finish")
                    ::usleep(20000);   // renames slowed
                if (step == "clean")
                    ::rmdir(inside.constData());
                return 0;
            };
            for (int i = 0; i < 5; ++i) {
                FilesTogetherLock hold(paths[0]);
                QElapsedTimer watchdog;   // a generous bound, so that a lock never had fails the test
                watchdog.start();
                FolderLock::Try got;
                while ((got = hold.TryAgain()) == FolderLock::Try::Held && watchdog.elapsed() < 60000)
                    ::usleep(200);
                if (got == FolderLock::Try::Held)
                    return 't';   // still held by the other at the bound
                QString why;
                failed |= !ReplaceFilesTogether(paths, {"r", "r", "r"}, &why);
            }
            return overlapped ? 'o' : failed ? 'f' : 'y';
        });
        EXPECT_EQ(instances.Answers(), "yy");
    }
    struct stat now {};
    ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &now), 0);
    EXPECT_EQ(now.st_ino, gateFile.st_ino);   // never removed nor replaced
    saves += 10;

    // A reader locking all it can, FIFOs at the seat and at names like a lock
    // file's: the lock files are the owner's alone, and every save is made.
    ASSERT_TRUE(AsAnotherUser([&] {
        bool all = ::mkfifo(QFile::encodeName(seat).constData(), 0666) == 0;
        for (int i = 1; i <= 33; ++i)
            all &= ::mkfifo(QFile::encodeName(gate + "-" + QString::number(gateFile.st_ino + i, 16)).constData(), 0666) == 0;
        return all;
    }));
    testsupport::Outsider outsider(dir);
    ASSERT_TRUE(outsider.running());
    expect(run(30, gate), 30, 0);

    // The lock file shared for reading and held so by the reader: its part goes
    // to the seat, where the FIFO stands: refused, naming the FIFO; once gone,
    // the seat is made and the saves are made.
    ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), 0644), 0);
    QElapsedTimer waited;
    waited.start();
    while (LockSeenThroughTheFile(dir) != F_RDLCK && waited.elapsed() < 60000)
        ::usleep(1000);
    ASSERT_EQ(LockSeenThroughTheFile(dir), F_RDLCK);
    expect(run(5, seat), 0, 5);
    ASSERT_TRUE(AsAnotherUser([&] { return ::unlink(QFile::encodeName(seat).constData()) == 0; }));
    expect(run(5, seat), 5, 0);
    ASSERT_EQ(::lstat(QFile::encodeName(seat).constData(), &now), 0);
    EXPECT_TRUE(S_ISREG(now.st_mode) && now.st_uid == 0 && (now.st_mode & 0777) == 0600);

    // A plain file of the other user's at the lock's place (made while no lock
    // file was there): refused, naming it and its owner; once gone, saved.
    ASSERT_EQ(::unlink(lockracers::LockFile(dir).constData()), 0);
    ASSERT_EQ(::unlink(QFile::encodeName(seat).constData()), 0);
    ASSERT_TRUE(AsAnotherUser([&] {
        const int fd = ::open(lockracers::LockFile(dir).constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
    }));
    expect(run(8, gate), 0, 8);
    ASSERT_TRUE(AsAnotherUser([&] { return ::unlink(lockracers::LockFile(dir).constData()) == 0; }));
    expect(run(6, gate), 6, 0);
    EXPECT_EQ(saves, 70);
    const QStringList made = QDir(dir).entryList({".ovx-folder.lock*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
    EXPECT_EQ(made.size(), 33 + 1) << qPrintable(made.join(" "));   // the FIFOs left and the lock file
}

// A lock file widened long ago (0664, as "chmod -R a+rX" leaves it): one taker
// looks at it and is held there, between its open and its lock, while another
// takes the lock, putting the file right; then the first goes on. Its look
// went stale meanwhile: the lock is judged on what the file is when the take is
// decided, and one holds it, the other finds it held.
TEST(FolderLock, ALookAtAWidenedLockFileThatGoesStaleMakesNoSecondHolder)
{
    const QString dir = Fresh("widened");
    {
        FolderLock made(dir);
        ASSERT_EQ(made.TryTake(), FolderLock::Try::Taken);
    }
    ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), 0664), 0);
    const QString gate = dir + QLatin1Char('/') + QLatin1String(kFolderLockName);
    int looked[2], go[2], said[2];
    ASSERT_EQ(::pipe(looked), 0);
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(said), 0);
    std::fflush(nullptr);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        LockPlaceGapHook = [&](const QString& place, const char* step) {
            static bool once = false;
            if (!once && place == gate && std::string(step) == "opened") {
                once = true;
                (void)!::write(looked[1], "l", 1);
                char c = 0;
                (void)!::read(go[0], &c, 1);
            }
        };
        auto* lock = new FolderLock(dir);   // held until the process ends
        const FolderLock::Try t = lock->TryTake();
        const char c = t == FolderLock::Try::Taken ? 'y' : t == FolderLock::Try::Held ? 'h' : 'c';
        (void)!::write(said[1], &c, 1);
        ::pause();
        std::_Exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(looked[0], &c, 1), 1);   // it looked while the file was 0664
    Holder second(dir);
    EXPECT_EQ(second.said, 'y');
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ASSERT_EQ(::read(said[0], &c, 1), 1);
    EXPECT_EQ(c, 'h') << "the first taker, after its look went stale";
    // And a third finds it held too.
    FolderLock third(dir);
    EXPECT_EQ(third.TryTake(), FolderLock::Try::Held);
    struct stat st {};
    ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    for (const int fd : {looked[0], looked[1], go[0], go[1], said[0], said[1]})
        ::close(fd);
}

// A lock file that is a second name of another file (a set's file linked at
// the gate's name) is never put right: the other file's mode and group stay as
// they were, and the lock is had all the same (on the seat where the gate lets
// in more than the folder's writers).
TEST(FolderLock, ALockFileWithAnotherNameIsNeverPutRight)
{
    const struct {
        mode_t folder, file;
    } cases[] = {{0700, 0644}, {0755, 0664}, {0770, 0664}, {0770, 0600}, {02770, 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.folder, 8).toStdString() + " " + QString::number(c.file, 8).toStdString());
        const QString dir = Fresh(("linked-" + QString::number(c.folder, 8) + "-" + QString::number(c.file, 8))
                                      .toLatin1()
                                      .constData());
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.folder), 0);
        const QByteArray set = QFile::encodeName(dir + "/s.csv");
        ASSERT_TRUE(writeBytes(dir + "/s.csv", "a set's file"));
        ASSERT_EQ(::chmod(set.constData(), c.file), 0);
        struct stat before {};
        ASSERT_EQ(::lstat(set.constData(), &before), 0);
        ASSERT_EQ(::link(set.constData(), lockracers::LockFile(dir).constData()), 0);
        {
            FolderLock lock(dir);
            EXPECT_EQ(lock.TryTake(), FolderLock::Try::Taken) << lock.reason().toStdString();
        }
        struct stat after {};
        ASSERT_EQ(::lstat(set.constData(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.file);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(::getxattr(set.constData(), "system.posix_acl_access", nullptr, 0), -1);
    }
}
