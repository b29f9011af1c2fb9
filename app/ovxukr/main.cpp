// The main program: binds the folders into one program, joins the arguments into the
// command-line text, runs the start and then the window events.
#include "app/ovxukr/binding.h"
#include "commands/jobrunner.h"
#include "platform/memorylimit.h"
#include "platform/phasemarks.h"
#include "runtime/wiring.h"
#include "shell/splash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    MarkPhase("main");
    QApplication app(argc, argv);
    // While memory is plentiful: the toolkit's painting never has to start a
    // thread later, when a memory limit may leave no room for one.
    PrepareForMemoryLimit();
    QCoreApplication::setApplicationVersion(ProgramVersion());
    BindMainProgram();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int status = Main(QCoreApplication::applicationDirPath(), args.join(QLatin1Char(' ')));
    if (ProgramEnding()) {
        if (JobFileRan()) {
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
