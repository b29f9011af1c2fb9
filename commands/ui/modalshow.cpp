/*
 * Holds the caller until a window is closed, a dialog through exec and another widget through an
 * event loop on its visibility.
 */
#include "commands/ui/modalshow.h"

#include "platform/promptsink.h"
#include "runtime/commandindex.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

void ShowModalWidget(const QString& name, QWidget* window)
{
    if (!window)
        return;
    if (WindowShownHook) {
        WindowShownHook(name, window, WindowShow::Modal);
        return;
    }
    if (PromptIsHeadless()) {   // nobody could close it
        qInfo().noquote() << QStringLiteral("window %1 not shown in a headless run").arg(name);
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->exec();
        return;
    }
    // An event handled in the loop may delete the window; the guarded pointer then turns null and
    // ends the wait.
    QPointer<QWidget> w = window;
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    while (w && w->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
