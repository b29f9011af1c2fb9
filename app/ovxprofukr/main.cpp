// The path viewer: the common services, its one window "Form1" with its caption and
// the About box of its Help menu. The drawing of a path profile file comes with the
// viewer's own folder. Offscreen (tests, scripts) the program shows its window and
// ends at once.
#include "runtime/uitext/uitext.h"
#include "shell/binding.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringList>
#include <QTimer>

namespace {

// "Версія " and the major and minor version numbers.
QString VersionLine()
{
    const QStringList parts = QStringLiteral(OVX_PROGRAM_VERSION).split(QLatin1Char('.'));
    return QStringLiteral("Версія ") + parts.value(0) + QLatin1Char('.') + parts.value(1, QStringLiteral("0"));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(OVX_PROGRAM_VERSION));
    BindCommonServices();
    AppTitle = QStringLiteral("Ovx Prof");

    QMainWindow form;
    form.setObjectName(QStringLiteral("Form1"));
    form.setWindowTitle(QStringLiteral("OvxProf"));
    form.resize(640, 400);
    QMenu* help = form.menuBar()->addMenu(QStringLiteral("&Довідка"));
    QAction* about = help->addAction(QStringLiteral("&Про програму"));
    QObject::connect(about, &QAction::triggered, &form, [] {
        const QString text = QStringLiteral("Переглядач шляху радіосигналу в Orvanta") + QChar(13) + VersionLine() +
                             QChar(13) + QStringLiteral("Orvanta");
        MsgBoxU(text, 0);
    });
    form.show();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
