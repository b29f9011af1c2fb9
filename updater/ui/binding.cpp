#include "updater/ui/binding.h"

#include "platform/savefile.h"
#include "runtime/programfolder.h"
#include "runtime/startup_logic.h"
#include "runtime/updatejournal.h"
#include "runtime/ui/widgetprompt.h"
#include "runtime/uitext/uitext.h"
#include "updater/commandline.h"
#include "updater/texts.h"
#include "updater/ui/form1.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

void BindUpdaterProgram()
{
    FailWritesPastFileSizeLimit();
    InstallWidgetPrompts();
    InitLanguage();
    LanguageIndex = qint16(ReadLangueIndex());   // read, never written
    AppTitle = updatertext::kAppTitle;
}

std::unique_ptr<QLockFile> TakeUpdaterLock()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    auto lock = std::make_unique<QLockFile>(dir + QStringLiteral("/ovxfresh.lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

UpdaterForm* OpenUpdaterWindow(const QStringList& arguments)
{
    // An update cut short in the program folder is finished or undone first; what
    // was done shows above step 0's text.
    const QString notice = UpdateRecoveryMessage(RecoverInterruptedUpdate(ProgramFolder()));
    auto* form = new UpdaterForm(ParseUpdaterCommandLine(JoinUpdaterArguments(arguments)));
    if (!notice.isEmpty()) {
        form->wizard().SetNotice(notice);
        form->DoStep();
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}
