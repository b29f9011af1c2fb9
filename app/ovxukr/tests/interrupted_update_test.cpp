// An update install killed at every move, and at random moments, then the next
// start of the main program (through its own binding) or of the updater (its
// window at step 0): the program folder ends wholly old or wholly new, nothing
// absent, and the start says what it did.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "runtime/programfolder.h"
#include "runtime/updatejournal.h"
#include "updater/install.h"
#include "updater/seams.h"
#include "updater/ui/binding.h"
#include "updater/ui/form1.h"

#include <QDir>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::haveTool;
using testsupport::readBytes;
using testsupport::runProgram;
using testsupport::scratchDir;

// The old program folder and the update: four files replaced, one added, one kept.
const QMap<QString, QByteArray> kOldFiles{{"libovxeng32.so", "old engine\n"}, {"ovxukr", "old main program\n"},
                                          {"ovxprofukr", "old path viewer\n"}, {"readme.txt", "old readme\n"},
                                          {"keep.dat", "kept as it is\n"}};
const QMap<QString, QByteArray> kNewFiles{{"libovxeng32.so", "new engine\n"}, {"ovxukr", "new main program\n"},
                                          {"ovxprofukr", "new path viewer\n"}, {"readme.txt", "new readme\n"},
                                          {"added.dat", "added by the update\n"}};
const QString kInterrupted = QStringLiteral("Оновлення програми було перервано");

class InterruptedUpdate : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        ASSERT_TRUE(haveTool("zip"));
        BindMainProgram();
        const QString src = scratchDir();
        for (auto it = kNewFiles.cbegin(); it != kNewFiles.cend(); ++it)
            ASSERT_TRUE(testsupport::writeBytes(src + "/" + it.key(), it.value()));
        archive = scratchDir() + "/ovx1168ukr.zip";
        int code = -1;
        runProgram("sh", {"-c", "cd '" + src + "' && zip -q -r '" + archive + "' ."}, &code);
        ASSERT_EQ(code, 0);
    }
    void TearDown() override
    {
        UpdaterSeams.renameFile = nullptr;
        UpdaterSeams.linkFile = nullptr;
        ShellRun::TearDown();
    }
    QString OldFolder()
    {
        const QString dir = scratchDir() + "/program";
        QDir().mkpath(dir);
        for (auto it = kOldFiles.cbegin(); it != kOldFiles.cend(); ++it)
            testsupport::writeBytes(dir + "/" + it.key(), it.value());
        return dir;
    }
    // The install in a child process that the seams kill with SIGKILL: before
    // move number stopAt + 1 (a rename or a second name given), or after the last
    // (number lastRename) when stopAt is lastRename. The parent waits for the
    // child's end; true when it was killed.
    bool InstallKilled(const QString& dir, int stopAt, int lastRename)
    {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            int n = 0;
            const auto move = [&n, stopAt, lastRename](const QByteArray& from, const QByteArray& to, bool link) {
                if (++n == stopAt + 1)
                    ::raise(SIGKILL);
                const int rc = link ? ::link(from.constData(), to.constData())
                                    : std::rename(from.constData(), to.constData());
                if (n == lastRename && stopAt == lastRename)
                    ::raise(SIGKILL);
                return rc;
            };
            UpdaterSeams.renameFile = [&move](const QByteArray& from, const QByteArray& to) {
                return move(from, to, false);
            };
            UpdaterSeams.linkFile = [&move](const QByteArray& from, const QByteArray& to) {
                return move(from, to, true);
            };
            InstallUpdateArchive(archive, dir);
            ::_exit(0);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // Whole: every file of one version, none absent, nothing of the update left.
    static QMap<QString, QByteArray> Files(const QString& dir)
    {
        QMap<QString, QByteArray> out;
        // The start's own files (its settings) aside, the folder an install
        // killed while unpacking leaves (it moves nothing; the next update clears
        // it), and the list of the files installs put there.
        for (const QString& n : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (kOldFiles.contains(n) || kNewFiles.contains(n) ||
                (n.startsWith(".ovxfresh") && !n.startsWith(".ovxfresh-unpack-") &&
                 n != QLatin1String(kUpdateInstalledName)))
                out.insert(n, readBytes(dir + "/" + n));
        return out;
    }
    static QMap<QString, QByteArray> NewFolder()
    {
        QMap<QString, QByteArray> out = kNewFiles;
        out.insert("keep.dat", kOldFiles["keep.dat"]);
        return out;
    }
    // The next start: the main program's (its message through the prompt sink)
    // or the updater's (its message above step 0). Answers what it said.
    QString NextStart(const QString& dir, bool mainProgram)
    {
        ClearPrompts();
        if (mainProgram) {
            folder = dir;
            EXPECT_EQ(Start(), 0);
            EXPECT_TRUE(MainForm);
            QString said;
            for (const PromptRequest& r : AskedPrompts())
                if (r.text.startsWith(kInterrupted))
                    said = r.text;
            if (MainForm) {
                MainForm->Timer1.stop();
                delete MainForm.data();
            }
            UnloadSplash();
            ResetState();
            StartupHooks.engineVersion = [] { return RequiredEngineVersion; };
            StartupHooks.pauseSeconds = [](double) {};
            EndProgramHook = [](int) {};
            BindMainProgram();
            return said;
        }
        const QString before = ProgramFolder();
        SetProgramFolder(dir);
        UpdaterForm* form = OpenUpdaterWindow({});
        const QString label = form->Label1->text();
        EXPECT_TRUE(label.endsWith(QStringLiteral("або підключені через локальну мережу!"))) << label.toStdString();
        delete form;
        SetProgramFolder(before);
        const qsizetype cut = label.indexOf(QStringLiteral("\r\n\r\n"));
        return cut < 0 ? QString() : label.left(cut);
    }
    QString archive;
};

TEST_F(InterruptedUpdate, KilledAtEachMoveTheNextStartFinishesIt)
{
    // The moves of a whole install: the record's rename, then for each member
    // that replaces a file a second name of the old one, a second name of what
    // stands in its place (these moves have no one-step swap) and the rename over
    // it, and the rename of the one added.
    int renames = 0;
    UpdaterSeams.renameFile = [&renames](const QByteArray& from, const QByteArray& to) {
        ++renames;
        return std::rename(from.constData(), to.constData());
    };
    UpdaterSeams.linkFile = [&renames](const QByteArray& from, const QByteArray& to) {
        ++renames;
        return ::link(from.constData(), to.constData());
    };
    const QString whole = OldFolder();
    ASSERT_EQ(InstallUpdateArchive(archive, whole), InstallResult::Installed);
    UpdaterSeams.renameFile = nullptr;
    UpdaterSeams.linkFile = nullptr;
    EXPECT_EQ(renames, 1 + 4 * 3 + 1);
    EXPECT_EQ(Files(whole), NewFolder());

    for (int k = 0; k <= renames; ++k) {
        SCOPED_TRACE(k);
        const QString dir = OldFolder();
        ASSERT_TRUE(InstallKilled(dir, k, renames));
        // Cut short: the record is there once its rename was made, and every
        // program file is in its place, old or new, at every cut.
        EXPECT_EQ(QFile::exists(dir + "/.ovxfresh-journal"), k >= 1);
        for (const char* program : {"ovxukr", "ovxprofukr", "libovxeng32.so"}) {
            const QByteArray now = readBytes(dir + "/" + program);
            EXPECT_TRUE(now == kOldFiles[program] || now == kNewFiles[program]) << program;
        }
        const QString said = NextStart(dir, k % 2 == 0);
        if (k == 0) {
            // Killed before the record: nothing had moved, nothing to say.
            EXPECT_EQ(said, QString());
            EXPECT_EQ(Files(dir), kOldFiles);
        } else {
            EXPECT_EQ(said, kInterrupted + QStringLiteral(". Його завершено: нові файли встановлено (added.dat, "
                                                          "libovxeng32.so, ovxprofukr, ovxukr, readme.txt)."));
            EXPECT_EQ(Files(dir), NewFolder());
        }
        // And the start after that has nothing left to do.
        EXPECT_EQ(NextStart(dir, k % 2 != 0), QString());
    }
}

// A start while another start is recovering a cut-short install: it waits for
// that recovery, touching nothing meanwhile, then starts on the whole folder.
// The other start holds its recovery at its first move until this start is seen
// waiting on its splash: "cannot take the lock" alone is no proof that the other
// holds the folder (a taker waiting in line for it makes a probe wait too), and
// a recovery let run free may end before this start looks.
TEST_F(InterruptedUpdate, AStartDuringAnotherStartsRecoveryWaitsForIt)
{
    const QString dir = OldFolder();
    ASSERT_TRUE(InstallKilled(dir, 4, 10));
    ASSERT_TRUE(QFile::exists(dir + "/.ovxfresh-journal"));
    int holds[2], go[2];   // the other start: "I hold the folder"; to it: "go on"
    ASSERT_EQ(::pipe2(holds, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(holds[0]);
        ::close(go[1]);
        UpdateRecoveryRenameHook = [holdsFd = holds[1], goFd = go[0], first = true](const QByteArray& from,
                                                                                   const QByteArray& to) mutable {
            if (first) {
                // At its first move, the folder locked: says so, and waits for the
                // word (or for the test's end, which closes the pipe).
                first = false;
                const char c = 'h';
                (void)!::write(holdsFd, &c, 1);
                char word = 0;
                while (::read(goFd, &word, 1) < 0 && errno == EINTR) {
                }
            }
            return std::rename(from.constData(), to.constData());
        };
        // Busy tries again, as a start waiting on its splash does.
        UpdateRecovery recovery;
        while ((recovery = RecoverInterruptedUpdate(dir)).kind == UpdateRecovery::Busy)
            ::usleep(2 * 1000);
        // The update is finished by this start, the one that held the folder first.
        ::_exit(recovery.kind == UpdateRecovery::Completed ? 0 : 10 + int(recovery.kind));
    }
    ::close(holds[1]);
    ::close(go[0]);
    // The other start holds the folder once it says so (a generous bound for a
    // busy machine); one that never does is ended, not left waiting.
    const auto endOther = [&] {
        ::close(go[1]);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    };
    struct pollfd p {holds[0], POLLIN, 0};
    char said = 0;
    const bool seen = ::poll(&p, 1, 120 * 1000) == 1 && ::read(holds[0], &said, 1) == 1 && said == 'h';
    ::close(holds[0]);
    if (!seen) {
        endOther();
        FAIL() << "the other start ended, or never held the folder, before it was seen";
    }
    const QMap<QString, QByteArray> held = Files(dir);

    // This start: once its splash says it waits, the folder as the other left it,
    // the other goes on.
    const QString busy = QStringLiteral("Теку програми зараз тримає інший процес");
    bool sawWait = false;
    QMap<QString, QByteArray> whileWaiting;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        SplashWindow* splash = CurrentSplash();
        if (sawWait || !splash || !splash->Label1->text().startsWith(busy))
            return;
        sawWait = true;
        whileWaiting = Files(dir);
        const char c = 'g';
        (void)!::write(go[1], &c, 1);
    });
    ticker.start(20);
    EXPECT_EQ(NextStart(dir, true), QString());
    ticker.stop();
    ::close(go[1]);   // never left waiting, whatever this start did
    EXPECT_TRUE(sawWait) << "the start did not wait for the other's recovery";
    EXPECT_EQ(whileWaiting, held);
    EXPECT_EQ(Files(dir), NewFolder());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other start's end: " << status;
}

TEST_F(InterruptedUpdate, KilledAtRandomMomentsTheFolderIsWholeAfterTheNextStart)
{
    // Each move takes a few milliseconds here, so that the kills fall among them.
    QRandomGenerator random(20261215);
    int completed = 0, untouched = 0;
    for (int run = 0; run < 16; ++run) {
        SCOPED_TRACE(run);
        const QString dir = OldFolder();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            UpdaterSeams.renameFile = [](const QByteArray& from, const QByteArray& to) {
                ::usleep(3000);
                return std::rename(from.constData(), to.constData());
            };
            InstallUpdateArchive(archive, dir);
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        ::usleep(useconds_t(random.bounded(40000)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const QString said = NextStart(dir, run % 2 == 0);
        const QMap<QString, QByteArray> files = Files(dir);
        if (files == kOldFiles) {
            ++untouched;
            EXPECT_EQ(said, QString());
        } else {
            ++completed;
            EXPECT_EQ(files, NewFolder());
            EXPECT_TRUE(said.isEmpty() || said.startsWith(kInterrupted)) << said.toStdString();
        }
        // What an install killed while unpacking left goes at the next update; only
        // a folder killed before it held anything (empty) may stay, beside the
        // list of the files installs put there.
        ClearEndedUpdateUnpacking(dir);
        for (const QString& n : QDir(dir).entryList({".ovxfresh*"}, QDir::AllEntries | QDir::Hidden))
            EXPECT_TRUE(n == QLatin1String(kUpdateInstalledName) ||
                        (n.startsWith(".ovxfresh-unpack-") &&
                         QDir(dir + "/" + n).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()))
                << n.toStdString();
    }
    EXPECT_EQ(completed + untouched, 16);
}

// A staged file swapped while the install was cut short (after its record, before
// its first move) is not the one the record gives: the next start installs none of
// the update and says it was undone (no file moved, so none is said to be put back).
TEST_F(InterruptedUpdate, AStagedFileSwappedAfterTheRecordIsNotInstalled)
{
    const QString dir = OldFolder();
    ASSERT_TRUE(InstallKilled(dir, 1, 10));
    ASSERT_TRUE(QFile::exists(dir + "/.ovxfresh-journal"));
    const QStringList stages = QDir(dir).entryList({".ovxfresh-stage-*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(stages.size(), 1);
    ASSERT_TRUE(testsupport::writeBytes(dir + "/" + stages[0] + "/new/ovxukr", "#!/bin/sh\necho swapped\n"));
    const QString said = NextStart(dir, false);
    EXPECT_EQ(said, kInterrupted + QStringLiteral("; його скасовано.")) << said.toStdString();
    EXPECT_EQ(Files(dir), kOldFiles);
}

}  // namespace

// A start while another process holds the program folder with the update's moves
// cut short (its recovery stopped): the start says so on its splash and waits with
// its events served; it never runs the programs from the mixed folder. Told not
// to wait, or with nobody there and nothing moving, it says why and ends; the
// holder gone, it finishes the recovery itself; a folder held but whole (no
// record) it may be told to start on.
TEST_F(InterruptedUpdate, AStartDuringAHeldRecoveryNeverRunsTheMixedFolder)
{
    enum Then { NobodyThere, ToldNotToWait, HolderKilled };
    const struct {
        const char* what;
        bool record;   // the holder is a recovery stopped after its first move (else a lock alone)
        Then then;
    } cases[] = {
        {"a stopped recovery, nobody at the screen", true, NobodyThere},
        {"a stopped recovery, told not to wait", true, ToldNotToWait},
        {"a stopped recovery whose process is killed", true, HolderKilled},
        {"a whole folder held, told not to wait", false, ToldNotToWait},
    };
    const QString busy = QStringLiteral("Теку програми зараз тримає інший процес");
    const QString mixed = QStringLiteral("Програму не запущено: її файли саме замінює інший процес");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = OldFolder();
        if (c.record)
            ASSERT_TRUE(InstallKilled(dir, 4, 10));
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c.record) {
                UpdateRecoveryRenameHook = [](const QByteArray& from, const QByteArray& to) {
                    static int renames = 0;
                    if (++renames == 2)
                        ::raise(SIGSTOP);
                    return std::rename(from.constData(), to.constData());
                };
                RecoverInterruptedUpdate(dir);
            } else {
                const ProgramFolderLock lock(dir);
                if (lock.held())
                    ::raise(SIGSTOP);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the other process ended before it held the folder";
        const QMap<QString, QByteArray> held = Files(dir);

        ClearPrompts();
        folder = dir;
        int engineAsked = 0;
        StartupHooks.engineVersion = [&engineAsked] { ++engineAsked; return RequiredEngineVersion; };
        // Nobody there: the quiet minute lasts until the ticks below have looked
        // (an hour at first), then passes at once; the wait never ends on a
        // wall-clock span the ticks may not have filled on a busy machine.
        if (c.then == NobodyThere)
            qputenv("OVX_START_WAIT_MS", "60000");
        int ticks = 0;
        QString splashSaid;
        bool buttonShown = false, programRunning = false;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (++ticks != 3)
                return;
            if (SplashWindow* splash = CurrentSplash()) {
                splashSaid = splash->Label1->text();
                buttonShown = splash->cmdGoOn->isVisible();
                if (c.then == ToldNotToWait)
                    splash->cmdGoOn->click();
            }
            programRunning = MainForm || engineAsked > 0;
            if (c.then == HolderKilled)
                ::kill(pid, SIGKILL);
            if (c.then == NobodyThere)
                qputenv("OVX_START_WAIT_MS", "1");
        });
        // A fresh process: the language not set up yet, the program not named.
        ProgramCodePage = 0;
        IsMainProgram = false;
        AppTitle.clear();
        ticker.start(30);
        const int started = Start();
        ticker.stop();
        qunsetenv("OVX_START_WAIT_MS");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);

        EXPECT_GE(ticks, 3);
        EXPECT_TRUE(splashSaid.startsWith(busy)) << splashSaid.toStdString();
        EXPECT_TRUE(buttonShown);
        EXPECT_FALSE(programRunning);
        QStringList said;
        for (const PromptRequest& r : AskedPrompts()) {
            said << r.text;
            EXPECT_EQ(r.title, QStringLiteral("Orvanta")) << r.text.toStdString();
        }
        // Whatever the start waited for, the program is named as the main program.
        EXPECT_EQ(AppTitle, QStringLiteral("Orvanta"));
        EXPECT_EQ(AboutTexts[3], QStringLiteral("Orvanta для Windows"));
        if (MainForm)
            EXPECT_TRUE(MainForm->windowTitle().contains(QStringLiteral("Orvanta"))) << MainForm->windowTitle().toStdString();
        if (c.record && c.then != HolderKilled) {
            // Nothing of the programs started; the folder as the holder left it.
            EXPECT_EQ(started, 1);
            EXPECT_EQ(ended, std::vector<int>{1});
            EXPECT_EQ(engineAsked, 0);
            EXPECT_FALSE(MainForm);
            EXPECT_EQ(said.size(), 1);
            EXPECT_TRUE(!said.isEmpty() && said[0].startsWith(mixed)) << said.join('|').toStdString();
            EXPECT_EQ(Files(dir), held);
        } else {
            EXPECT_EQ(started, 0);
            EXPECT_EQ(engineAsked, 1);
            EXPECT_TRUE(MainForm);
            if (c.record) {
                ASSERT_EQ(said.size(), 1);
                EXPECT_TRUE(said[0].startsWith(kInterrupted + QStringLiteral(". Його завершено"))) << said[0].toStdString();
                EXPECT_EQ(Files(dir), NewFolder());
            } else {
                EXPECT_EQ(said, QStringList());
                EXPECT_EQ(Files(dir), kOldFiles);
            }
        }
        if (MainForm) {
            MainForm->Timer1.stop();
            delete MainForm.data();
        }
        UnloadSplash();
        ResetState();
        ended.clear();
        StartupHooks.engineVersion = [] { return RequiredEngineVersion; };
        StartupHooks.pauseSeconds = [](double) {};
        EndProgramHook = [this](int s) { ended.push_back(s); };
        BindMainProgram();
    }
}

// A recovery at the start that can neither finish nor undo the moves (every rename
// fails) leaves the record: the start says so and ends without the programs; once
// the moves can be made, the next start finishes them.
TEST_F(InterruptedUpdate, AStartWhoseRecoveryIsStuckDoesNotRunTheMixedFolder)
{
    const QString dir = OldFolder();
    ASSERT_TRUE(InstallKilled(dir, 4, 10));
    const QMap<QString, QByteArray> cut = Files(dir);
    const auto fails = [](const QByteArray&, const QByteArray&) {
        errno = EIO;
        return -1;
    };
    UpdateRecoveryRenameHook = fails;
    UpdateRecoveryLinkHook = fails;
    ClearPrompts();
    folder = dir;
    int engineAsked = 0;
    StartupHooks.engineVersion = [&engineAsked] { ++engineAsked; return RequiredEngineVersion; };
    EXPECT_EQ(Start(), 1);
    UpdateRecoveryRenameHook = nullptr;
    UpdateRecoveryLinkHook = nullptr;
    EXPECT_EQ(engineAsked, 0);
    EXPECT_FALSE(MainForm);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.startsWith(kInterrupted + QStringLiteral(", і його не вдалося ні завершити")))
        << AskedPrompts()[0].text.toStdString();
    EXPECT_EQ(Files(dir), cut);
    StartupHooks.engineVersion = [] { return RequiredEngineVersion; };
    UnloadSplash();
    ResetState();
    BindMainProgram();
    EXPECT_EQ(NextStart(dir, true), kInterrupted + QStringLiteral(". Його завершено: нові файли встановлено (added.dat, "
                                                                  "libovxeng32.so, ovxprofukr, ovxukr, readme.txt)."));
    EXPECT_EQ(Files(dir), NewFolder());
}

// A start without a person over a folder another process still holds (a lock
// alone, no record: an install between its lock and its record, say) gives up
// once nothing has moved there for its quiet time, and then runs nothing: it
// says why (on standard error, without a screen) and ends with its status, as
// over a record.
TEST_F(InterruptedUpdate, AnUnattendedStartOverAFolderStillHeldEndsWithItsReason)
{
    const QString dir = OldFolder();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const ProgramFolderLock lock(dir);
        if (lock.held())
            ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the other process ended before it held the folder";
    ClearPrompts();
    folder = dir;
    int engineAsked = 0;
    StartupHooks.engineVersion = [&engineAsked] { ++engineAsked; return RequiredEngineVersion; };
    qputenv("OVX_START_WAIT_MS", "5");   // the quiet minute in 300 ms
    const int started = Start();
    qunsetenv("OVX_START_WAIT_MS");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, std::vector<int>{1});
    EXPECT_EQ(engineAsked, 0);
    EXPECT_FALSE(MainForm);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.startsWith(QStringLiteral("Програму не запущено: теку програми досі тримає")))
        << AskedPrompts()[0].text.toStdString();
    EXPECT_EQ(Files(dir), kOldFiles);
    StartupHooks.engineVersion = [] { return RequiredEngineVersion; };
}
