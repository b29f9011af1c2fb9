// The main program: joins the arguments into the command-line text, runs the start
// and then the window events.
#include "shell/startup.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int status = Main(QCoreApplication::applicationDirPath(), args.join(QLatin1Char(' ')));
    if (ProgramEnding())
        return status;
    return app.exec();
}
