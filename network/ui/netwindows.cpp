/*
 * Ends network dialogs through one closing step, flagged before it runs so that a nested done()
 * cannot repeat it, and runs them by hook, headless answer or modal exec, in that order.
 */
#include "network/ui/netwindows.h"

#include "platform/promptsink.h"

#include <QDebug>

void NetDialog::done(int r)
{
    if (!ended_) {
        ended_ = true;
        Closing(r);
    }
    QDialog::done(r);
}

void RunNetDialog(NetDialog& dialog)
{
    if (NetWindowOpenedHook) {
        NetWindowOpenedHook(&dialog);
        if (!dialog.Ended())
            dialog.reject();   // left open: closed by its close box
        return;
    }
    if (PromptIsHeadless()) {   // nobody can answer
        qInfo().noquote() << dialog.windowTitle() << QStringLiteral("not shown in a headless run");
        dialog.Unanswered();
        return;
    }
    dialog.exec();
}
