// The program folder's lock place holds nothing but the lock: whatever else an
// install finds there is removed without being followed or opened, and the
// install runs.
#include "updater/tests/site_fixture.h"

#include "updater/install.h"
#include "updater/instancelock.h"
#include "updater/texts.h"
#include "platform/tests/lockracers.h"

#include <functional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatertest;

namespace {

class UpdaterLockPlace : public UpdaterSite {};

TEST_F(UpdaterLockPlace, WhatElseIsAtTheProgramFoldersLockPlaceGoesAndTheInstallRuns)
{
    const QString outside = scratchDir() + "/outside";
    Write(outside, "not ours\n");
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
        EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program), InstallResult::Installed);
        EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("new main program\n"));
        struct stat st {};
        ASSERT_EQ(::lstat(at.constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    EXPECT_EQ(readBytes(outside), QByteArray("not ours\n"));
}

// Two starts find a FIFO at the instance lock's place and clear it at the same
// moment, each held between its look and its removal: one runs, the other is
// told another instance runs (or what is wrong there), never both running.
TEST(UpdaterInstanceLockPlace, TwoStartsClearingOnePlaceLeaveOneRunning)
{
    const QString path = scratchDir() + "/run/ovxfresh.lock";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray at = QFile::encodeName(path);
    ::unlink(at.constData());
    ASSERT_EQ(::mkfifo(at.constData(), 0600), 0);
    LockPlaceGapHook = [](const QString&) { lockracers::WidenTheGapOnce(500); };
    lockracers::Racers starts(2, [&path] {
        const auto* lock = new UpdaterInstanceLock(path);   // held until the process ends
        return lock->state() == UpdaterInstanceLock::Taken ? 'y' : lock->state() == UpdaterInstanceLock::Running ? 'r' : 'c';
    });
    const std::string answers = starts.Answers();
    LockPlaceGapHook = nullptr;
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(lockracers::Holders(answers), 1) << answers;
    UpdaterInstanceLock third(path);
    EXPECT_EQ(third.state(), UpdaterInstanceLock::Running);
}

// A start that finds the lock's place being cleared by another (its folder held
// for that a moment) waits for the clearing and takes the lock: no one holds it,
// so it never says the updater runs. A folder held longer than any clearing is
// told in words, never as a running updater.
TEST(UpdaterInstanceLockPlace, APlaceAnotherStartIsClearingIsWaitedFor)
{
    const QString path = scratchDir() + "/clearing/ovxfresh.lock";
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray at = QFile::encodeName(path);
    for (const int holdMs : {400, 4500}) {
        SCOPED_TRACE(holdMs);
        ::unlink(at.constData());
        ASSERT_EQ(::mkfifo(at.constData(), 0600), 0);   // to be cleared before a lock is taken
        // Another process holds the folder for its clearing, then goes.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t clearer = ::fork();
        ASSERT_GE(clearer, 0);
        if (clearer == 0) {
            const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
            if (dir < 0 || ::flock(dir, LOCK_EX) != 0)
                std::_Exit(1);
            (void)!::write(ready[1], "h", 1);
            ::usleep(useconds_t(holdMs) * 1000);
            std::_Exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        {
            const UpdaterInstanceLock lock(path);
            if (holdMs < 1000) {
                EXPECT_EQ(lock.state(), UpdaterInstanceLock::Taken) << lock.reason().toStdString();
            } else {
                EXPECT_EQ(lock.state(), UpdaterInstanceLock::Refused);
                EXPECT_NE(UpdaterLockText(lock), updatertext::kAlreadyRunning);
                EXPECT_TRUE(UpdaterLockText(lock).contains(folder)) << UpdaterLockText(lock).toStdString();
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(clearer, &status, 0), clearer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Once no one holds the folder the place is cleared and the lock taken.
    const UpdaterInstanceLock lock(path);
    EXPECT_EQ(lock.state(), UpdaterInstanceLock::Taken) << lock.reason().toStdString();
}

// Without a runtime folder the instance lock lies in a folder of the user's own
// in the temporary folder, never in that shared folder itself: another user's
// lock file there, held, does not make a start say that the updater runs, and
// a folder of the lock's name that someone else owns or may write is refused
// in words.
TEST(UpdaterInstanceLockPlace, WithoutARuntimeFolderTheLockLiesWhereOnlyTheUserWrites)
{
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR"), tempBefore = qgetenv("TMPDIR");
    const QString shared = scratchDir() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);   // as /tmp is
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared));
    // The toolkit's own stand-in for a runtime folder is taken by someone else's file.
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    ASSERT_TRUE(writeBytes(shared + "/runtime-" + QString::fromLocal8Bit(me->pw_name), "someone else's\n"));
    // Another user's lock file in the shared folder, held.
    const int stranger = ::open(QFile::encodeName(shared + "/ovxfresh.lock").constData(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(stranger, 0);
    ASSERT_EQ(::flock(stranger, LOCK_EX | LOCK_NB), 0);

    const QString folder = UpdaterLockFolder();
    EXPECT_EQ(UpdaterLockPath(), folder + "/ovxfresh.lock");
    EXPECT_NE(QDir(folder).canonicalPath(), QDir(shared).canonicalPath());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
    {
        const UpdaterInstanceLock lock;
        EXPECT_EQ(lock.state(), UpdaterInstanceLock::Taken) << lock.reason().toStdString();
    }

    // The folder of the lock's name, open to others or another user's: refused,
    // naming it, never "already running".
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    {
        const UpdaterInstanceLock lock;
        EXPECT_EQ(lock.state(), UpdaterInstanceLock::Refused);
        EXPECT_TRUE(UpdaterLockText(lock).contains(folder)) << UpdaterLockText(lock).toStdString();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        const UpdaterInstanceLock lock;
        EXPECT_EQ(lock.state(), UpdaterInstanceLock::Refused);
        EXPECT_TRUE(UpdaterLockText(lock).contains(folder)) << UpdaterLockText(lock).toStdString();
    }
    ::close(stranger);
    if (runtimeBefore.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    if (tempBefore.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tempBefore);
}

}  // namespace
