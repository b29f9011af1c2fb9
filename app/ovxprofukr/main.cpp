// The path viewer: the prompt back end, then its one window "Form1" on the path
// profile file that the arguments name. Offscreen (tests, scripts) the program shows
// its window and ends at once, after one line on standard output that tells what
// it drew ("ovxprofukr: 2000 points drawn").
#include "saving/saving.h"
#include "runtime/ui/widgetprompt.h"
#include "viewer/ui/form1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // A write past a file-size limit fails with its reason; it never ends the program.
    FailWritesPastFileSizeLimit();
    // The arguments as given, before the toolkit takes its own options out of them:
    // joined with one blank they are the file's path.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(OVX_PROGRAM_VERSION));
    InstallWidgetPrompts();
    Form1* form = StartPathViewer(arguments);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::printf("ovxprofukr: %d points %s\n", form->Geometry.PointCount,
                    form->LastPaint.drawn ? "drawn" : "not drawn");
        std::fflush(stdout);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    }
    return app.exec();
}
