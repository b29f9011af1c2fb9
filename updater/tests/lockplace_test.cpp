// Whatever else an install finds at the program folder's lock place is never
// removed, followed, opened nor passed over: the install is refused in words
// that name it and its owner, and runs once it is gone; a start and an install
// run beside another user who holds every lock it can.
#include "updater/tests/site_fixture.h"

#include "updater/install.h"
#include "updater/instancelock.h"
#include "updater/texts.h"
#include "saving/tests/lockracers.h"
#include "testing/nolocks.h"
#include "testing/outsider.h"

#include <functional>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatertest;

namespace {

class UpdaterLockPlace : public UpdaterSite {};

TEST_F(UpdaterLockPlace, WhatElseIsAtTheProgramFoldersLockPlaceIsToldAndTheInstallRunsOnceItIsGone)
{
    const QString outside = scratchDir() + "/outside";
    Write(outside, "not ours\n");
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const struct {
        const char* what;
        std::function<bool(const QByteArray& at)> make;
    } cases[] = {
        {"a FIFO", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0600) == 0; }},
        {"a socket", [](const QByteArray& at) { return ::mknod(at.constData(), S_IFSOCK | 0600, 0) == 0; }},
        {"a link to a file outside",
         [&](const QByteArray& at) { return ::symlink(QFile::encodeName(outside).constData(), at.constData()) == 0; }},
        {"a dangling link", [](const QByteArray& at) { return ::symlink("/nonexistent/x", at.constData()) == 0; }},
        {"an empty folder", [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const QByteArray at = QFile::encodeName(program + "/" + kFolderLockName);
        ASSERT_EQ(::unlink(at.constData()), 0);
        ASSERT_TRUE(c.make(at));
        struct stat planted {};
        ASSERT_EQ(::lstat(at.constData(), &planted), 0);
        QStringList left;
        EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program, {}, &left), InstallResult::CannotLock);
        EXPECT_TRUE(left.value(0).contains(QFile::decodeName(at)) && left.value(0).contains(QString::fromLocal8Bit(me->pw_name)))
            << left.join(' ').toStdString();
        EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("old main program\n"));
        struct stat st {};
        ASSERT_EQ(::lstat(at.constData(), &st), 0);
        EXPECT_EQ(st.st_ino, planted.st_ino);   // untouched
        ASSERT_EQ(S_ISDIR(planted.st_mode) ? ::rmdir(at.constData()) : ::unlink(at.constData()), 0);
        EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program), InstallResult::Installed);
        EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("new main program\n"));
    }
    EXPECT_EQ(readBytes(outside), QByteArray("not ours\n"));
}

// Two starts find a FIFO at the instance lock's place at the same moment, each
// held between its look and its act: neither runs, both are told what is there;
// once it is gone, one start runs and the next is told another instance runs.
TEST(UpdaterInstanceLockPlace, TwoStartsMeetingAFifoAtTheLocksPlaceAreToldAndNeitherRuns)
{
    const QString path = scratchDir() + "/run/ovxfresh.lock";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0700), 0);
    const QByteArray at = QFile::encodeName(path);
    ::unlink(at.constData());
    ASSERT_EQ(::mkfifo(at.constData(), 0600), 0);
    LockPlaceGapHook = [](const QString&, const char* step) {
        if (std::string(step) == "locked")
            lockracers::WidenTheGapOnce(500);
    };
    {
        lockracers::Racers starts(2, [&path] {
            const auto* lock = new UpdaterInstanceLock(path);   // held until the process ends
            return lock->state() == UpdaterInstanceLock::Taken                  ? 'y'
                   : lock->state() == UpdaterInstanceLock::Running              ? 'r'
                   : UpdaterLockText(*lock).contains(QStringLiteral("FIFO")) ? 'c'
                                                                                : '?';
        });
        EXPECT_EQ(starts.Answers(), "cc");
    }
    LockPlaceGapHook = nullptr;
    ASSERT_EQ(::unlink(at.constData()), 0);
    UpdaterInstanceLock first(path);
    EXPECT_EQ(first.state(), UpdaterInstanceLock::Taken) << first.reason().toStdString();
    UpdaterInstanceLock second(path);
    EXPECT_EQ(second.state(), UpdaterInstanceLock::Running);
}

// Whatever keeps a start from its lock, the words it is told say each thing
// once: the lock's place named once, and what to do said once and only where
// there is something to do (a file system that cannot lock leaves nothing to
// remove), never advice of the start's own after the reason's.
TEST(UpdaterInstanceLockPlace, ARefusedStartIsToldEachThingOnce)
{
    const struct {
        const char* what;
        std::function<bool(const QByteArray& folder, const QByteArray& at)> make;
        bool noLocks;
        bool namesFile;      // else its folder
        int remove, again;   // how often "remove it" and "try again" are said
    } cases[] = {
        {"a FIFO at the lock's place", [](const QByteArray&, const QByteArray& at) { return ::mkfifo(at.constData(), 0600) == 0; },
         false, true, 1, 1},
        {"a folder at the lock's place", [](const QByteArray&, const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0; },
         false, true, 1, 1},
        {"another user's FIFO at the lock's place",
         [](const QByteArray&, const QByteArray& at) {
             return ::mkfifo(at.constData(), 0600) == 0 && (::geteuid() != 0 || ::chown(at.constData(), 65534, 65534) == 0);
         },
         false, true, 1, 1},
        {"the lock's folder open to others",
         [](const QByteArray& folder, const QByteArray&) { return ::chmod(folder.constData(), 0777) == 0; },
         false, false, 0, 1},
        {"a file system that cannot lock", [](const QByteArray&, const QByteArray&) { return true; }, true, true, 0, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = scratchDir() + QStringLiteral("/once%1").arg(round++);
        const QString path = folder + "/ovxfresh.lock";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        ASSERT_TRUE(c.make(QFile::encodeName(folder), QFile::encodeName(path)));
        std::optional<testsupport::NoLocks> noLocks;
        if (c.noLocks)
            noLocks.emplace();
        const UpdaterInstanceLock lock(path);
        noLocks.reset();
        ASSERT_EQ(lock.state(), UpdaterInstanceLock::Refused);
        const QString text = UpdaterLockText(lock);
        EXPECT_LE(text.count(path), 1) << text.toStdString();
        EXPECT_TRUE(text.contains(c.namesFile ? path : folder)) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("риберіть")) + text.count(QStringLiteral("рибрати")), c.remove)
            << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("ще раз")) + text.count(QStringLiteral("знову")), c.again)
            << text.toStdString();
        // The program chose the lock's folder: no other folder is advised.
        EXPECT_FALSE(text.contains(QStringLiteral("іншою текою"))) << text.toStdString();
    }
}

// Another process that holds the lock's folder (flock) and the lock file for
// reading (opened while it was readable) holds back no start: the lock is had at
// once, and the next start is told the updater runs.
TEST(UpdaterInstanceLockPlace, AFolderOrALockFileHeldByAnotherHoldsBackNoStart)
{
    const QString path = scratchDir() + "/held/ovxfresh.lock";
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeBytes(path, {}));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    lockracers::Racers holder(1, [&] {
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        return dir >= 0 && ::flock(dir, LOCK_EX | LOCK_NB) == 0 && file >= 0 && ::fcntl(file, F_OFD_SETLK, &fl) == 0
                   ? 'y'
                   : 'n';
    });
    ASSERT_EQ(holder.Answers(), "y");
    const UpdaterInstanceLock lock(path);
    EXPECT_EQ(lock.state(), UpdaterInstanceLock::Taken) << lock.reason().toStdString();
    const UpdaterInstanceLock next(path);
    EXPECT_EQ(next.state(), UpdaterInstanceLock::Running);
    EXPECT_EQ(UpdaterLockText(next), updatertext::kAlreadyRunning);
}

// Without a runtime folder the instance lock lies in a folder of the user's own
// home (the state folder, else ~/.local/state), never in the temporary folder
// others may write: another user's lock folder planted there (or a link, or a
// held lock file) stops no start. A state folder that someone else owns or may
// write gives way to the cache folder; where that is so too, the start is
// refused in words, never "already running".
TEST(UpdaterInstanceLockPlace, WithoutARuntimeFolderTheLockLiesInTheUsersHome)
{
    const char* vars[] = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_STATE_HOME", "HOME", "XDG_CACHE_HOME"};
    QByteArray before[5];
    for (int i = 0; i < 5; ++i)
        before[i] = qgetenv(vars[i]);
    const QString shared = scratchDir() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);   // as /tmp is
    const QString home = scratchDir() + "/home";
    ASSERT_TRUE(QDir().mkpath(home));
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_STATE_HOME");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("TMPDIR", QFile::encodeName(shared));
    qputenv("HOME", QFile::encodeName(home));
    // Another user's lock folder of the old name, and a lock file, held, in the shared folder.
    const QString planted = shared + "/ovxfresh-" + QString::number(::geteuid());
    ASSERT_EQ(::mkdir(QFile::encodeName(planted).constData(), 0755), 0);
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    const int stranger = ::open(QFile::encodeName(shared + "/ovxfresh.lock").constData(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(stranger, 0);
    ASSERT_EQ(::flock(stranger, LOCK_EX | LOCK_NB), 0);

    const struct {
        const char* where;
        QString stateHome, expected;
    } cases[] = {
        {"~/.local/state", QString(), home + "/.local/state/ovxfresh"},
        {"XDG_STATE_HOME", scratchDir() + "/state", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.stateHome.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", QFile::encodeName(c.stateHome));
        const QString folder = UpdaterLockFolder();
        EXPECT_EQ(folder, c.expected.isEmpty() ? c.stateHome + "/ovxfresh" : c.expected);
        EXPECT_EQ(UpdaterLockPath(), folder + "/ovxfresh.lock");
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 077, 0u);
        {
            const UpdaterInstanceLock lock;
            EXPECT_EQ(lock.state(), UpdaterInstanceLock::Taken) << lock.reason().toStdString();
        }
        // The state folder open to others (or another user's): the lock lies in
        // the cache folder, and the updater starts; where that is so too, the
        // start is refused, naming both.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QString cache = home + "/.cache/ovxfresh";
        EXPECT_EQ(UpdaterLockFolder(), cache);
        {
            const UpdaterInstanceLock lock;
            EXPECT_EQ(lock.state(), UpdaterInstanceLock::Taken) << lock.reason().toStdString();
            EXPECT_EQ(lock.path(), cache + "/ovxfresh.lock");
        }
        ASSERT_EQ(::lstat(QFile::encodeName(cache).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        ASSERT_EQ(::chmod(QFile::encodeName(cache).constData(), 0777), 0);
        {
            const UpdaterInstanceLock lock;
            EXPECT_EQ(lock.state(), UpdaterInstanceLock::Refused);
            EXPECT_TRUE(UpdaterLockText(lock).contains(folder) && UpdaterLockText(lock).contains(cache))
                << UpdaterLockText(lock).toStdString();
        }
        ASSERT_EQ(::chmod(QFile::encodeName(cache).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
    ::close(stranger);
    for (int i = 0; i < 5; ++i)
        if (before[i].isNull())
            qunsetenv(vars[i]);
        else
            qputenv(vars[i], before[i]);
}

// Another user who may only read the program folder (it was shared by "chmod -R
// a+rX") holds every lock it can open there, the folder itself too: an install
// runs all the same.
TEST_F(UpdaterLockPlace, AnOutsiderHoldingEveryLockItCanHoldsBackNoInstall)
{
    ShareForReading(parent);
    Outsider outsider(program);
    if (!outsider.running())
        GTEST_SKIP() << "needs to become another user";
    ASSERT_TRUE(outsider.Locked(".")) << qPrintable(outsider.locked().join(' '));
    ASSERT_TRUE(outsider.Locked(kFolderLockName)) << qPrintable(outsider.locked().join(' '));
    QStringList left;
    EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program, {}, &left), InstallResult::Installed)
        << left.join(' ').toStdString();
    EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("new main program\n"));
}

// A file that arrives at a program file's place while an install runs is kept
// beside it and told by name in the install's answer; a later install tells it
// again and makes no more of it, and a kept file that holds the very content at
// its place (nothing of anyone's lost with it) goes.
TEST_F(UpdaterLockPlace, AnInstallTellsTheFilesItKeepsAndMakesNoPile)
{
    const QString journal = QFileInfo(program + "/" + kUpdateJournalName).fileName();
    UpdaterSeams.renameFile = [&](const QByteArray& from, const QByteArray& to) {
        // Just as the record takes its place: another program writes its own file.
        if (QFileInfo(QFile::decodeName(to)).fileName() == journal)
            writeBytes(program + "/ovxukr", "someone's own program\n");
        return std::rename(from.constData(), to.constData());
    };
    QStringList left;
    EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program, {}, &left), InstallResult::Installed);
    UpdaterSeams.renameFile = nullptr;
    EXPECT_EQ(left, QStringList({"ovxukr → ovxukr.ovx-undone"}));
    EXPECT_EQ(readBytes(program + "/ovxukr.ovx-undone"), QByteArray("someone's own program\n"));
    EXPECT_TRUE(updatertext::kKeptBeside.arg(left.join(", ")).contains("ovxukr.ovx-undone"));

    // A copy of what is now in place, kept by an install before: it goes.
    Write(program + "/readme.txt.ovx-undone-2", "new readme\n");
    left.clear();
    EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program, {}, &left), InstallResult::Installed);
    EXPECT_EQ(left, QStringList({"ovxukr → ovxukr.ovx-undone"}));
    EXPECT_FALSE(QFileInfo::exists(program + "/readme.txt.ovx-undone-2"));
    const QStringList kept = QDir(program).entryList({"*.ovx-undone*"}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(kept, QStringList({"ovxukr.ovx-undone"}));
}

}  // namespace
