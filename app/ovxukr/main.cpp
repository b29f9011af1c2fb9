// The main program: binds the folders into one program, joins the arguments into the
// command-line text, runs the start and then the window events.
#include "app/ovxukr/binding.h"
#include "commands/jobrunner.h"
#include "platform/memorylimit.h"
#include "platform/phasemarks.h"
#include "saving/saving.h"
#include "runtime/feedback.h"
#include "runtime/uitext/uitext.h"
#include "runtime/wiring.h"
#include "shell/splash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// The exit status of a start that memory could not hold.
constexpr int kNoMemoryStatus = 1;

// What the start takes beyond what is made before it (the main window, its
// menus and tool windows, the engine, the settings and the empty project): under
// a memory limit that leaves less, the start is not begun, for its allocations
// would fail inside the toolkit where nothing answers them.
constexpr std::size_t kStartNeeds = std::size_t(24) << 20;

// Ends a start that memory could not hold: the not-enough-memory message (a
// message box, or standard error without windows) and a non-zero status, without
// taking apart what was made: its pieces may be half-made.
[[noreturn]] void EndForWantOfMemory()
{
    try {
        ReportNotEnoughMemory(QString());
    } catch (...) {
        std::fputs(NotEnoughMemoryText(QString()).toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(nullptr);
    std::_Exit(kNoMemoryStatus);
}

int Run(QApplication& app)
{
    // While memory is plentiful: the toolkit's painting never has to start a
    // thread later, when a memory limit may leave no room for one.
    PrepareForMemoryLimit();
    if (!MemoryFits(kStartNeeds))
        EndForWantOfMemory();
    QCoreApplication::setApplicationVersion(ProgramVersion());
    BindMainProgram();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int status = Main(QCoreApplication::applicationDirPath(), args.join(QLatin1Char(' ')));
    if (ProgramEnding()) {
        // A start that memory could not hold ends without taking its pieces apart.
        if (JobFileRan() || NotEnoughMemoryCount() > 0) {
            // A finished batch job has written and closed every file it makes and
            // removed its temporary folder; its windows, libraries and heap need no
            // taking apart, which costs more than the last steps of a small job.
            std::fflush(nullptr);
            std::_Exit(status);
        }
        return status;
    }
    if (WiringCheckWanted())
        CheckProgramWiring();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    MarkPhase("main");
    // A write past a file-size limit fails with its reason; it never ends the program.
    FailWritesPastFileSizeLimit();
    // Caught while the application still stands: taking it apart after a failed
    // start would wait for its pieces.
    try {
        QApplication app(argc, argv);
        try {
            return Run(app);
        } catch (const std::bad_alloc&) {
            EndForWantOfMemory();
        }
    } catch (const std::bad_alloc&) {
        EndForWantOfMemory();
    }
}
