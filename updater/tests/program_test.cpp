// The built program ovxfreshukr_: one instance at a time, and the hand-over from the
// main program's version check.
#include "updater/tests/site_fixture.h"

#include "runtime/registry.h"
#include "runtime/download.h"
#include "runtime/uitext/uitext.h"
#include "runtime/settings_vars.h"
#include "runtime/versioncheck.h"

#include "updater/instancelock.h"

#include <QProcessEnvironment>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace updatertest;

namespace {

const QString kUpdater = QStringLiteral(OVX_PROGRAM_DIR "/ovxfreshukr_");

struct UpdaterRun {
    int code = -1;         // the exit status; -1 when it did not end by itself within the wait
    QString said;          // its standard error
};

// Runs the built updater offscreen with its runtime folder in runtimeDir.
UpdaterRun RunUpdater(const QString& runtimeDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(kUpdater, {"ukr,http://127.0.0.1:1/download/"});
    UpdaterRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.said = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// A process of its own that does something to the lock file and is killed there.
void KilledChild(const std::function<void()>& act)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        act();
        ::raise(SIGKILL);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(UpdaterProgram, SecondInstanceEndsAtOnceAndSaysSo)
{
    const QString runtimeDir = scratchDir();   // mode 0700, as a runtime folder must be
    const QString lockPath = runtimeDir + "/ovxfresh.lock";
    EXPECT_EQ(RunUpdater(runtimeDir).code, 0);
    EXPECT_TRUE(QFileInfo(lockPath).isFile());   // stays, so that every start locks the same file

    {
        // Another instance (a lock of ours on its own open file is a holder as
        // another process's would be).
        const UpdaterInstanceLock held(lockPath);
        ASSERT_EQ(held.state(), UpdaterInstanceLock::Taken);
        const UpdaterRun second = RunUpdater(runtimeDir);
        EXPECT_EQ(second.code, kUpdaterAlreadyRunning);
        EXPECT_TRUE(second.said.contains(updatertext::kAlreadyRunning)) << second.said.toStdString();
        const UpdaterInstanceLock third(lockPath);
        EXPECT_EQ(third.state(), UpdaterInstanceLock::Running);
    }
    EXPECT_EQ(RunUpdater(runtimeDir).code, 0);
}

// Whatever a killed updater or anything else left as the lock file, the next
// starts are judged by whether a live holder exists: with none, each starts.
TEST(UpdaterProgram, ALockFileWithoutALiveHolderNeverKeepsItOut)
{
    const struct {
        const char* what;
        std::function<void(const QString& path)> leave;
    } cases[] = {
        {"killed between making its file and locking it",
         [](const QString& path) {
             KilledChild([&path] { ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600); });
         }},
        {"killed while holding it",
         [](const QString& path) {
             KilledChild([&path] {
                 const auto* lock = new UpdaterInstanceLock(path);   // the kill ends it, never its destructor
                 if (lock->state() != UpdaterInstanceLock::Taken)
                     ::_exit(1);
             });
         }},
        {"an empty file", [](const QString& path) { ASSERT_TRUE(writeBytes(path, "")); }},
        {"garbage", [](const QString& path) { ASSERT_TRUE(writeBytes(path, QByteArray("99999\nhost\n\xff\x00zz", 14))); }},
        {"a file of ours we may not write",
         [](const QString& path) {
             ASSERT_TRUE(writeBytes(path, "1\n"));
             ASSERT_TRUE(QFile::setPermissions(path, {}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString runtimeDir = scratchDir();
        c.leave(runtimeDir + "/ovxfresh.lock");
        for (int start = 0; start < 3; ++start) {
            const UpdaterRun run = RunUpdater(runtimeDir);
            EXPECT_EQ(run.code, 0) << start << " " << run.said.toStdString();
        }
    }
}

// Whatever else is at the lock's place (a FIFO, a socket, a link, a folder, one
// with files too) is never opened, followed, removed nor passed over: the
// updater does not start and says what stands there and whose it is; once it is
// gone, the updater starts, and a second start beside it is told it runs.
TEST(UpdaterProgram, WhatElseIsAtTheLockPlaceIsToldAndTheUpdaterStartsOnceItIsGone)
{
    const QString elsewhere = scratchDir() + "/target";
    ASSERT_TRUE(writeBytes(elsewhere, "not ours\n"));
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const struct {
        const char* what;
        std::function<bool(const QString& path)> make;
    } cases[] = {
        {"a FIFO", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a socket",
         [](const QString& path) { return ::mknod(QFile::encodeName(path).constData(), S_IFSOCK | 0600, 0) == 0; }},
        {"a link to a file", [&](const QString& path) { return QFile::link(elsewhere, path); }},
        {"a dangling link", [](const QString& path) { return QFile::link("/nonexistent/x", path); }},
        {"an empty folder", [](const QString& path) { return QDir().mkdir(path); }},
        {"a folder with files", [](const QString& path) { return QDir().mkdir(path) && writeBytes(path + "/inside", "mine"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString runtimeDir = scratchDir();
        const QString path = runtimeDir + "/ovxfresh.lock";
        ASSERT_TRUE(c.make(path));
        struct stat planted {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &planted), 0);
        const UpdaterRun told = RunUpdater(runtimeDir);
        EXPECT_NE(told.code, 0);
        EXPECT_TRUE(told.said.contains(path) && told.said.contains(QString::fromLocal8Bit(me->pw_name)))
            << told.said.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_ino, planted.st_ino);
        if (QFileInfo::exists(path + "/inside"))
            EXPECT_EQ(readBytes(path + "/inside"), QByteArray("mine"));
        ASSERT_TRUE(S_ISDIR(planted.st_mode) ? QDir(path).removeRecursively() : QFile::remove(path));
        const UpdaterRun run = RunUpdater(runtimeDir);
        EXPECT_EQ(run.code, 0) << run.said.toStdString();
        const UpdaterInstanceLock lock(path);
        EXPECT_EQ(lock.state(), UpdaterInstanceLock::Taken) << lock.reason().toStdString();
        const UpdaterInstanceLock second(path);
        EXPECT_EQ(second.state(), UpdaterInstanceLock::Running);
    }
    EXPECT_EQ(readBytes(elsewhere), QByteArray("not ours\n"));
}

TEST(UpdaterProgram, BindingReadsTheLanguageIndexAndNamesItself)
{
    const QString app = QString::fromLatin1(kRegistryApp), section = QString::fromLatin1(kRegistrySection);
    const QString before = RegistryGet(app, section, "LangueIndex", "absent");
    RegistrySet(app, section, "LangueIndex", "3");
    BindUpdaterProgram();
    EXPECT_EQ(LanguageIndex, 3);
    EXPECT_EQ(AppTitle, QStringLiteral("OvxFresh"));
    EXPECT_EQ(RegistryGet(app, section, "LangueIndex", ""), QStringLiteral("3"));
    if (before == "absent")
        RegistryRemove(app, section, "LangueIndex");
    else
        RegistrySet(app, section, "LangueIndex", before);
    LanguageIndex = 0;
}

class UpdaterHandOver : public UpdaterSite {};

TEST_F(UpdaterHandOver, VersionCheckStartsTheDeliveredUpdaterWithItsSite)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    ASSERT_TRUE(QFile::copy(kUpdater, program + "/ovxfreshukr_"));
    Write(root + "/version.txt", "Version 10.2.6");
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    InternetSettings = InternetSettingsRecord{};
    InternetSettings.UserAgent = QString::fromLatin1(kDefaultUserAgent);
    CloseInternet();
    VersionCheckSettings = VersionCheckRecord{};
    VersionCheckSettings.WWWsite2 = true;
    AppId = "1A2B3C4D";
    int ends = 0;
    VersionCheckHooks.ownVersion = [] { return QStringLiteral("10.2.5"); };
    VersionCheckHooks.closeMainWindow = [] { return true; };
    VersionCheckHooks.endProgram = [&ends](int) { ++ends; };
    const QString siteRoot = QStringLiteral("http://127.0.0.1:%1").arg(http.port());
    VersionCheckSite = siteRoot;

    QueuePromptButton(MsgAnswer::Yes);
    CheckNewVersion(true);
    VersionCheckHooks = VersionCheckHookSet{};
    VersionCheckSite = QString::fromLatin1(kVersionSiteRoot);

    EXPECT_EQ(ends, 1);
    EXPECT_EQ(readBytes(program + "/ovxfreshukr"), readBytes(kUpdater));
    ASSERT_EQ(RecordedLaunches().size(), 1);
    const LaunchCall call = RecordedLaunches()[0];
    EXPECT_EQ(call.target, program + "/ovxfreshukr");
    EXPECT_EQ(call.args, QStringList({"ukr," + siteRoot + "/download/"}));

    // Started so, the updater names that site in step 1.
    form = OpenUpdaterWindow(call.args);
    form->Command2->click();
    EXPECT_TRUE(form->Label1->text().startsWith(updatertext::kUseSite + "\r\n" + siteRoot + "/download/\r\n"));
    EXPECT_TRUE(form->Command2->isEnabled());
}

} // namespace
