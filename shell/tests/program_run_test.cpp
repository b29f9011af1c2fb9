// The real ovxukr executable, copied with an engine into a program folder of its own.
#include "testing/testsupport.h"

#include <QElapsedTimer>
#include <functional>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include "testing/addressspace.h"

#ifndef OVX_STUB_ENGINE36_DIR
#define OVX_STUB_ENGINE36_DIR ""
#endif

namespace {

struct ProgramResult {
    int code = -1;
    QString err;
};

// Copies the program and the given engine library into a new folder and runs it
// there; limited (when given) runs the program under an address-space limit and
// on some cores, as "ulimit -v" and "taskset" would.
ProgramResult RunCopied(const QString& engineDir, const QStringList& args, const QString& folder,
              const QString& configHome, const std::function<void()>& limited = {})
{
    QFile::copy(QStringLiteral(OVX_PROGRAM_DIR "/ovxukr"), folder + "/ovxukr");
    QFile::setPermissions(folder + "/ovxukr", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::copy(engineDir + "/libovxeng32.so", folder + "/libovxeng32.so");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", configHome);
    env.insert("OVX_START_WAIT_MS", "1");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    if (limited)
        p.setChildProcessModifier(limited);
    p.start(folder + "/ovxukr", args);
    ProgramResult r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The first core of the calling thread's affinity set; -1 when it cannot be read.
int FirstAllowedCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            return c;
    return -1;
}

}  // namespace

TEST(ProgramRun, EngineOfVersion36ShowsTheMessageAndEndsWithoutWriting)
{
    if (!QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/ovxukr")) ||
        !QFile::exists(QStringLiteral(OVX_STUB_ENGINE36_DIR "/libovxeng32.so")))
        GTEST_SKIP() << "program or stand-in engine not built";
    const QString folder = testsupport::scratchDir();
    const QString home = testsupport::scratchDir();
    testsupport::writeBytes(folder + "/ovx.ini", "AppId\tX\r\nHomeLat\t1");
    const ProgramResult r = RunCopied(QStringLiteral(OVX_STUB_ENGINE36_DIR), {}, folder, home);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.code, -1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("OVXENG32.DLL не знайдено"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("v36 <> v37"))) << r.err.toStdString();
    EXPECT_EQ(testsupport::readBytes(folder + "/ovx.ini"), QByteArray("AppId\tX\r\nHomeLat\t1"));
    EXPECT_FALSE(QFile::exists(home + "/Orvanta/Orvanta.ini"));
}

TEST(ProgramRun, WholeStartWithTheEngineThenTheJobEndsIt)
{
    if (!QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/ovxukr")) ||
        !QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/libovxeng32.so")))
        GTEST_SKIP() << "program or engine not built";
    const QString folder = testsupport::scratchDir();
    const QString home = testsupport::scratchDir();
    const ProgramResult r = RunCopied(QStringLiteral(OVX_PROGRAM_DIR), {folder + "/Job One.txt"}, folder, home);
    // The batch job runs last and ends the program; no message box was shown.
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.code, -1);
    EXPECT_FALSE(r.err.contains(QStringLiteral("OVXENG32.DLL"))) << r.err.toStdString();
    // The identifier was made and stored in the registry store on the way.
    EXPECT_TRUE(testsupport::readBytes(home + "/Orvanta/Orvanta.ini").contains("AppId")) << r.err.toStdString();
}

TEST(ProgramRun, AStartMemoryCannotHoldEndsWithTheMessage)
{
    OVX_SKIP_UNDER_ASAN();
    if (!QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/ovxukr")) ||
        !QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/libovxeng32.so")))
        GTEST_SKIP() << "program or engine not built";
    // Limits too small for the start (the libraries are loaded, the windows are
    // not made), on one core and on every core (a thread's stack for each): the
    // program says why and ends, in bounded time, with a non-zero status; it is
    // not aborted, it does not wait at the end for a thread that never started,
    // and it does not blame an engine that is there.
    const struct {
        const char* what;
        int megabytes;
        int cores;   // 0: every core
    } cases[] = {
        {"110 MB, every core", 110, 0},
        {"125 MB, every core", 125, 0},
        {"125 MB, one core", 125, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = testsupport::scratchDir();
        const QString home = testsupport::scratchDir();
        const rlim_t limit = rlim_t(c.megabytes) << 20;
        // One core: the first of those this test may use (CPU 0 may not be one).
        const int core = c.cores > 0 ? FirstAllowedCore() : -1;
        if (c.cores > 0)
            ASSERT_GE(core, 0) << "no core in the test's own affinity set";
        QElapsedTimer clock;
        clock.start();
        const ProgramResult r = RunCopied(QStringLiteral(OVX_PROGRAM_DIR), {}, folder, home, [limit, core] {
            if (core >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(core, &set);
                sched_setaffinity(0, sizeof set, &set);
            }
            const rlimit l{limit, limit};
            setrlimit(RLIMIT_AS, &l);
        });
        std::fprintf(stderr, "%s: status %d after %lld ms\n", c.what, r.code, static_cast<long long>(clock.elapsed()));
        // -1: killed after the wait, or ended by a signal.
        EXPECT_NE(r.code, -1) << r.err.toStdString();
        EXPECT_NE(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Недостатньо пам'яті."))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("OVXENG32.DLL"))) << r.err.toStdString();
    }
}
