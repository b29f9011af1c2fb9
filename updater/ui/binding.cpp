#include "updater/ui/binding.h"

#include "platform/promptsink.h"
#include "saving/saving.h"
#include "runtime/programfolder.h"
#include "runtime/startup_logic.h"
#include "runtime/updatejournal.h"
#include "runtime/ui/widgetprompt.h"
#include "runtime/uitext/uitext.h"
#include "updater/commandline.h"
#include "updater/install.h"
#include "updater/instancelock.h"
#include "updater/texts.h"
#include "updater/ui/form1.h"

#include <cstdio>

void BindUpdaterProgram()
{
    FailWritesPastFileSizeLimit();
    InstallWidgetPrompts();
    InitLanguage();
    LanguageIndex = qint16(ReadLangueIndex());   // read, never written
    AppTitle = updatertext::kAppTitle;
}

int TakeUpdaterLock(std::unique_ptr<UpdaterInstanceLock>* lock)
{
    *lock = std::make_unique<UpdaterInstanceLock>();
    const UpdaterInstanceLock::State state = (*lock)->state();
    if (state == UpdaterInstanceLock::Taken)
        return 0;
    // Said on standard error always; a lock that is in the way also in a message
    // box, for only the user can clear it.
    const QString text = UpdaterLockText(**lock);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (state == UpdaterInstanceLock::Refused && !PromptIsHeadless())
        MsgBoxU(text, MsgStyle::Exclamation);
    lock->reset();
    return state == UpdaterInstanceLock::Running ? kUpdaterAlreadyRunning : kUpdaterLockRefused;
}

UpdaterForm* OpenUpdaterWindow(const QStringList& arguments)
{
    // An update cut short in the program folder is finished or undone first; what
    // was done shows above step 0's text. While another process holds the folder
    // the window opens at once all the same: the install waits for the folder.
    const UpdateRecovery recovery = RecoverInterruptedUpdate(ProgramFolder());
    const QString notice =
        recovery.kind == UpdateRecovery::Busy ? updatertext::kFolderBusyAtStart : UpdateRecoveryMessage(recovery);
    ClearEndedUpdateUnpacking(ProgramFolder());
    auto* form = new UpdaterForm(ParseUpdaterCommandLine(JoinUpdaterArguments(arguments)));
    if (!notice.isEmpty()) {
        form->wizard().SetNotice(notice);
        form->DoStep();
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}
