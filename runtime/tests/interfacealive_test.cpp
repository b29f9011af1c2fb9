// Work run while the interface answers: its worker threads never outlive the
// program. As the program ends, before any static object is taken apart, the
// work still running is waited for a moment and joined; work that does not come
// back (a file access on a share that hangs) ends the process there, with the
// status the program ends with, so that it never runs on among objects already
// taken apart.
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "runtime/tests/recordingwindow.h"
#include "testing/testsupport.h"

#include <QFile>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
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


// The steps of one command (where a file is, its read, its companions), each
// lasting until its frame shows, read as one operation on the status line:
// "Завершено." comes once, at the end of a command that was done; never
// between two steps, nor before (or after) the words of its failure; a stop's
// words stand, and a failure told in a message gives the line back as it was.
TEST(InterfaceAlive, TheStepsOfOneCommandReadAsOneOperation)
{
    const QString done = QStringLiteral("Завершено.");
    const QString before = QStringLiteral("Готовий до роботи");
    const QString failure = QStringLiteral("Файл зображення пошкоджений.");
    const QString stopped = QStringLiteral("Зупинено користувачем.");
    const QStringList steps{QStringLiteral("Читання зображення a.png..."), QStringLiteral("Читання зображення a.png..."),
                            QStringLiteral("Супутні файли a.png...")};
    enum class End { Done, FailureWords, FailureInAMessage, StopInTheSecondStep };
    const struct Case {
        const char* name;
        End end;
        QString last;
    } cases[] = {
        {"done", End::Done, done},
        {"a failure in words", End::FailureWords, failure},
        {"a failure in a message", End::FailureInAMessage, before},
        {"stopped", End::StopInTheSecondStep, stopped},
    };
    RecordingWindow line;
    OperationHost = &line;
    struct Unhost {
        ~Unhost() { OperationHost = nullptr; }
    } unhost;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLevel = 0;
        SetStatus(before);
        line.said.clear();
        {
            WorkCommand command;
            for (int k = 0; k < steps.size(); ++k) {
                // The step lasts until its frame shows (never past a bound).
                auto shown = std::make_shared<std::atomic<bool>>(false);
                line.onStopOffered = [shown, stop = c.end == End::StopInTheSecondStep && k == 1] {
                    *shown = true;
                    if (stop)
                        RequestStop();
                };
                const WorkAnswer answer = RunWithInterfaceAlive(steps[k], [shown] {
                    for (int i = 0; i < 6000 && !*shown; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                });
                ASSERT_TRUE(*shown) << "step " << k << " never showed";
                if (answer.end != WorkEnd::Taken)
                    break;
            }
            line.onStopOffered = nullptr;
            if (c.end == End::Done)
                command.Done();
            else if (c.end == End::FailureWords)
                SetStatus(failure);
        }
        EXPECT_EQ(line.said.value(line.said.size() - 1), c.last) << line.said.join(" | ").toStdString();
        EXPECT_EQ(line.said.count(done), c.end == End::Done ? 1 : 0) << line.said.join(" | ").toStdString();
        EXPECT_TRUE(line.said.contains(steps[2]) || c.end == End::StopInTheSecondStep);
    }
}
