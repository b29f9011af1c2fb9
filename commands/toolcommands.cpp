#include "commands/toolcommands.h"
#include "runtime/feedback.h"

#include "commands/commandops.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "runtime/registry.h"
#include "radio/netlinks.h"
#include "render/keep.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/startup_logic.h"
#include "runtime/uitext/uitext.h"
#include "runtime/versioncheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <cmath>

QString DrawingToolNeedsMapText(const QString& what, bool pictureActive)
{
    const QString head = what.left(1).toUpper() + what.mid(1) + QStringLiteral(" не можна малювати: ");
    if (!pictureActive)
        return head + QStringLiteral("немає активного вікна карти. Відкрийте карту або виберіть її вікно.");
    return head + QStringLiteral("активне вікно не є картою висот чи зображенням з координатами. Виберіть вікно карти.");
}

void DrawingToolCommand(PicDoc* window, const std::function<void()>& showWindow, const QString& what)
{
    if (!window || window->Pictype < 1 || window->Pictype > 2) {
        SetStatus(DrawingToolNeedsMapText(what, window != nullptr));
        return;
    }
    // The tool window leaves the operation level raised for the keep question
    // below; the command puts it back however it ends (a window or the question
    // that throws included), else every later Esc would stop instead of close.
    const auto idleAtTheEnd = qScopeGuard([] { RunLevel = 0; });
    SourcePicture = window;
    if (showWindow)
        showWindow();
    PicDoc* source = SourcePicture;
    if (source && PictureIsOpen(source) && CommitOverlay(source->Picture1, what)) {
        if (CommandOps.clearPictureOverlays)
            CommandOps.clearPictureOverlays();
        else
            ClearPictureOverlays();
    }
}

void NetworkReportCommand(const std::function<void()>& showReport)
{
    if (CommandOps.computeNetLinks)
        CommandOps.computeNetLinks(1);
    else
        ComputeNetLinks(1);
    // One end of the operation on each path: a completed run is reported as
    // completed, a stopped one as stopped.
    if (!CurrentFeedback().Stopped()) {
        EndOperation();
        if (showReport)
            showReport();
    } else {
        EndOperation();
    }
    LinkCache.Redim(1, 1);
}

QString LanguageSwitchQuestion(const QString& caption)
{
    return QStringLiteral("Switch to ") + caption + QStringLiteral(" ?\r\n\r\n** Must close and re-open the program **");
}

void LanguageSwitchCommand(int index)
{
    if (index == LanguageIndex)
        return;
    const QString caption = LanguageCaptionHook ? LanguageCaptionHook(index)
                                                : (index == 1 ? QStringLiteral("eng") : QString());
    if (CurrentFeedback().Ask(LanguageSwitchQuestion(caption), MsgStyle::YesNo + MsgStyle::Question) != MsgAnswer::Yes)
        return;
    // The main window's whole closing step: confirmation, settings, save offer.
    if (VersionCheckHooks.closeMainWindow && !VersionCheckHooks.closeMainWindow())
        return;   // the close was cancelled: nothing changes
    RegistrySet(QString::fromLatin1(kRegistryApp), QString::fromLatin1(kRegistrySection),
                QStringLiteral("LangueIndex"), QString::number(index));
    LaunchProgram(QCoreApplication::applicationFilePath(), {});
    if (VersionCheckHooks.endProgram)
        VersionCheckHooks.endProgram(0);
    else
        QCoreApplication::exit(0);
}

QString WebPageNotOpenedText(const QString& address)
{
    return QStringLiteral("Не вдалося відкрити сторінку ") + address +
           QStringLiteral("\r\nНа цьому комп'ютері немає програми для перегляду веб-сторінок.");
}

void DonateCommand(const std::function<void()>& minimiseMainWindow, const std::function<void()>& restoreMainWindow)
{
    if (minimiseMainWindow)
        minimiseMainWindow();
    const QString address = QString::fromLatin1(kDonationAddress);
    if (OpenAddress(address))
        return;
    // Nothing opened the page: the main window comes back as it was, and says why.
    if (restoreMainWindow)
        restoreMainWindow();
    CurrentFeedback().Ask(WebPageNotOpenedText(address), MsgStyle::Exclamation);
}

void StartPathViewerCommand()
{
    const QString program = QDir(ProgramFolder()).filePath(QString::fromLatin1(kPathViewerProgram));
    // Not waited for; a missing program is not reported.
    LaunchProgram(program, {});
}
