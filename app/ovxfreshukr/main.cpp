// The updater: one instance at a time; its binding, then its window at step 0.
// Offscreen (tests, scripts) the program shows its window and ends at once.
#include "saving/saving.h"
#include "updater/instancelock.h"
#include "updater/ui/binding.h"
#include "updater/ui/form1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    // A write past a file-size limit fails with its reason; it never ends the program.
    FailWritesPastFileSizeLimit();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(OVX_PROGRAM_VERSION));
    BindUpdaterProgram();
    std::unique_ptr<UpdaterInstanceLock> lock;
    if (const int status = TakeUpdaterLock(&lock); status != 0)
        return status;
    UpdaterForm* form = OpenUpdaterWindow(app.arguments().mid(1));
    QObject::connect(form, &UpdaterForm::finished, &app, &QCoreApplication::quit);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
