// Work run while the interface answers: its worker threads never outlive the
// program. As the program ends, before any static object is taken apart, the
// work still running is waited for a moment and joined; work that does not come
// back (a file access on a share that hangs) ends the process there, with the
// status the program ends with, so that it never runs on among objects already
// taken apart.
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A static object whose taking apart lasts (as a program's may): while it is
// being taken apart, work still running would meet it half gone.
std::atomic<bool> slowTeardownArmed{false};
std::atomic<bool> takenApart{false};
struct SlowTeardown {
    ~SlowTeardown()
    {
        if (!slowTeardownArmed)
            return;
        takenApart = true;
        std::this_thread::sleep_for(std::chrono::seconds(6));
    }
} slowTeardown;

}  // namespace

TEST(InterfaceAlive, NoWorkerOutlivesTheProgram)
{
    const QByteArray runMs = qgetenv("OVX_TEST_WORK_AT_EXIT_MS");
    const QByteArray marker = qgetenv("OVX_TEST_WORK_AT_EXIT_MARKER");
    if (!runMs.isEmpty()) {
        // The copy: work that outlasts its stop, then the program's end.
        const int ms = runMs.toInt();
        slowTeardownArmed = ms >= 1000;
        QTimer::singleShot(200, [] { RequestStop(); });
        const WorkAnswer answer = RunWithInterfaceAlive(QStringLiteral("..."), [ms, marker] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (takenApart)
                testsupport::writeBytes(QString::fromLocal8Bit(marker), "ran on");
        });
        std::exit(answer.end == WorkEnd::Stopped || ms < 1000 ? 7 : 8);
    }
    const QString dir = testsupport::scratchDir();
    const struct Case {
        const char* name;
        int workMs;
    } cases[] = {{"work that does not come back", 5000}, {"work that ends within a moment", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString ranOn = dir + "/ran-on-" + QString::number(c.workMs);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(60);
            ::setenv("OVX_TEST_WORK_AT_EXIT_MS", QByteArray::number(c.workMs).constData(), 1);
            ::setenv("OVX_TEST_WORK_AT_EXIT_MARKER", QFile::encodeName(ranOn).constData(), 1);
            const char* argv[] = {"test_ovx_runtime", "--gtest_filter=InterfaceAlive.NoWorkerOutlivesTheProgram",
                                  nullptr};
            ::execv("/proc/self/exe", const_cast<char* const*>(argv));
            ::_exit(20);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the copy ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 7) << "the status the program ended with (8: the work was not stopped)";
        // With a slow teardown, only work left running among half-gone objects
        // could leave this behind.
        EXPECT_FALSE(QFile::exists(ranOn)) << "work ran on while the program's objects were taken apart";
    }
}
