// The updater: the common services and its one window "Form1" with its caption and
// what it is for. The wizard's steps come with the updater's own folder. Offscreen
// (tests, scripts) the program shows its window and ends at once.
#include "runtime/uitext/uitext.h"
#include "shell/binding.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(OVX_PROGRAM_VERSION));
    BindCommonServices();
    AppTitle = QStringLiteral("Ovx Fresh");

    QWidget form;
    form.setObjectName(QStringLiteral("Form1"));
    form.setWindowTitle(QStringLiteral("Оновлення Orvanta"));
    auto* layout = new QVBoxLayout(&form);
    auto* label = new QLabel(QStringLiteral("Оновлення Orvanta") + QLatin1Char('\n') + QStringLiteral("Версія ") +
                                 QStringLiteral(OVX_PROGRAM_VERSION),
                             &form);
    label->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(label);
    form.resize(480, 320);
    form.show();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
