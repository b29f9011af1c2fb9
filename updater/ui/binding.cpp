#include "updater/ui/binding.h"

#include "platform/savefile.h"
#include "runtime/startup_logic.h"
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
    auto* form = new UpdaterForm(ParseUpdaterCommandLine(JoinUpdaterArguments(arguments)));
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}
