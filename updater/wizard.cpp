/*
 * Runs the update as three steps: a request to close the program, the choice of site, and the
 * update itself. Back and Next move step_ and call DoStep, which works out the text and button
 * states and announces them through Changed. Step 2 runs RunUpdate to its end inside that call, so
 * the window gets its news meanwhile through ShowProgress. TransferState ties Cancel to the work
 * under way: 0 is idle, 1 is running, and 2 asks it to stop.
 */
#include "updater/wizard.h"
#include "platform/helpers.h"

#include "platform/launcher.h"
#include "platform/promptsink.h"   // MsgStyle
#include "runtime/uitext/uitext.h"   // MsgBoxU
#include "platform/tempdir.h"
#include "runtime/programfolder.h"
#include "updater/fetch.h"
#include "updater/install.h"
#include "updater/sitefiles.h"
#include "updater/texts.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

using namespace updatertext;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kVersionFile = QStringLiteral("version.html");
// How long one wait for the program folder serves events before the next try.
constexpr int kFolderTryMs = 200;
} // namespace

QStringList BuiltInUpdateSites()
{
    return {QStringLiteral(OVX_UPDATE_SITE_1), QStringLiteral(OVX_UPDATE_SITE_2)};
}

UpdaterWizard::UpdaterWizard(const UpdaterCommandLine& commandLine)
    : languageWord_(commandLine.languageWord), finishCaption_(kCancel)
{
    UpdateSite = commandLine.site;
    TransferState = 0;
}

// The hook is empty until the window sets it, so state changes before that pass silently.
void UpdaterWizard::Changed()
{
    if (changed)
        changed();
}

void UpdaterWizard::ShowProgress(const QString& text)
{
    label_ = text;
    Changed();
}

// Calling this again at step 0 or 1 merely rebuilds the text, which is how a notice set after
// construction gets shown. At step 2 it would run the whole update again.
void UpdaterWizard::DoStep()
{
    backEnabled_ = false;
    siteChoicesVisible_ = false;
    QString text;
    if (step_ == 0) {
        text = kStep0Line1 + kCrLf + kStep0Line2 + kCrLf + kStep0Line3;
        if (!notice_.isEmpty())
            text = notice_ + kCrLf + kCrLf + text;
    } else if (step_ == 1) {
        if (!UpdateSite.isEmpty())
            text = kUseSite + kCrLf + UpdateSite + kCrLf + kOrPrefix;
        else
            text = kNoSitePrefix;
        text += kChooseSite + kCrLf + kForYourUpdate;
        siteChoicesVisible_ = true;
    } else if (step_ == 2) {
        // Announced before the work starts, because events are served during it: a second click on
        // Next would otherwise raise step_ past 2 and re-enter DoStep.
        nextEnabled_ = false;
        Changed();
        text = RunUpdate();
        finishCaption_ = kFinish;
    }
    label_ = text;
    backEnabled_ = step_ > 0 && step_ < 2;
    // Step 0 can always go on, step 1 only with a site (an empty UpdateSite gives false), and step
    // 2 never.
    nextEnabled_ = (!UpdateSite.isEmpty() || step_ < 1) && step_ < 2;
    Changed();
}

// Fetches the version file, derives the archive name from its digits, fetches the archive and its
// digest, and installs only when the two agree. Each outcome comes back as the text to show, so a
// failure at any stage just ends the chain early.
QString UpdaterWizard::RunUpdate()
{
    // The downloads live in a private folder of their own, gone at the end.
    QTemporaryDir downloads(PrivateTempDir() + QStringLiteral("/update-XXXXXX"));
    if (!downloads.isValid())
        return kConnectFailed;
    const QString dir = downloads.path() + QLatin1Char('/');
    const auto progress = [this](const QString& t) { ShowProgress(t); };

    if (FetchSiteFile(kVersionFile, dir + kVersionFile, progress) != 1)
        return kConnectFailed;
    const QString digits = ReadVersionDigits(dir + kVersionFile);
    QFile::remove(dir + kVersionFile);
    if (digits.isEmpty())
        return kConnectFailed;

    const QString archiveName = UpdateArchiveName(digits, languageWord_);
    const QString archive = dir + archiveName;
    const FetchOutcome fetched = FetchSiteFileOutcome(archiveName, archive, progress);
    // Nothing received counts as a failed connection; a transfer that began but did not complete
    // gets the unzip text below instead.
    if (fetched == FetchOutcome::Nothing)
        return kConnectFailed;
    QString text;
    if (fetched != FetchOutcome::Complete || !QFileInfo(archive).isFile()) {
        text = kUnzipFailed;   // the transfer broke off, was cancelled or brought too much
    } else {
        const QString digestName = DigestFileName(archiveName);
        const QString digestPath = dir + digestName;
        const bool haveDigest = FetchSiteFile(digestName, digestPath, progress) == 1;
        // An empty value stands both for a digest that was not fetched and for one that yielded
        // nothing, so both end as kDigestMissing before any comparison.
        const QByteArray expected = haveDigest ? ReadDigestFile(digestPath, archiveName) : QByteArray();
        QFile::remove(digestPath);
        if (expected.isEmpty()) {
            text = kDigestMissing;
        } else if (FileSha256(archive) != expected) {
            text = kDigestMismatch;
        } else {
            // What this list holds depends on the result: files kept beside the program for
            // Installed and ReplaceFailed, files not in their place for Incomplete, and the reason
            // as first entry for CannotLock and ListUnreadable.
            QStringList left;
            switch (InstallUpdateArchive(archive, ProgramFolder(), {}, &left, [this] { return WaitForFolder(); })) {
            case InstallResult::Installed:
                installed_ = true;
                text = kSuccess + kCrLf + UpdateVersionText(digits);
                if (!left.isEmpty())
                    text += kCrLf + kKeptBeside.arg(left.join(QStringLiteral(", ")));
                break;
            case InstallResult::UnzipFailed:
                text = kUnzipFailed;
                break;
            case InstallResult::ReplaceFailed:
                text = kReplaceFailed;
                if (!left.isEmpty())
                    text += kCrLf + kKeptBeside.arg(left.join(QStringLiteral(", ")));
                break;
            case InstallResult::Incomplete:
                // Counted as installed because the folder may have changed; otherwise
                // FinishOrCancel could tell the user that it had not.
                installed_ = true;
                text = kReplaceIncomplete.arg(left.join(QStringLiteral(", ")));
                break;
            case InstallResult::CannotLock:
                text = kFolderCannotLock.arg(left.value(0));
                break;
            case InstallResult::Cancelled:
                text = kFolderWaitCancelled;
                break;
            case InstallResult::ListUnreadable:
                text = kInstalledListUnreadable.arg(left.value(0));
                break;
            }
        }
    }
    QFile::remove(archive);
    return text;
}

// Serves events for one interval and answers whether to try the folder again; false means the user
// cancelled.
bool UpdaterWizard::WaitForFolder()
{
    // Cancel during the wait stops it as it stops a transfer.
    if (TransferState == 2)
        return false;
    // Marks the wait as running, so that FinishOrCancel turns a click into a stop request instead
    // of ending the updater.
    TransferState = 1;
    ShowProgress(kFolderBusy);
    QEventLoop events;
    QTimer::singleShot(kFolderTryMs, &events, &QEventLoop::quit);
    // A cancel does not cut this short: the loop runs until the timer fires, and the request is
    // seen just after.
    events.exec();
    // Read before the reset below, which would wipe out a cancel. The reset itself lets the next
    // click on that button end the updater.
    const bool goOn = TransferState == 1;
    TransferState = 0;
    return goOn;
}

// Has no range check of its own and relies on backEnabled_, which is true only at step 1.
void UpdaterWizard::Back()
{
    --step_;
    DoStep();
}

void UpdaterWizard::Next()
{
    ++step_;
    DoStep();
}

// Skips DoStep, so the label keeps the text built when the step was entered.
void UpdaterWizard::ChooseSite(const QString& site)
{
    UpdateSite = site;
    nextEnabled_ = true;
    Changed();
}

// Answers true when the updater may end. While TransferState is above 0 it only records the stop
// request, which the running work has to notice.
bool UpdaterWizard::FinishOrCancel()
{
    if (TransferState > 0) {
        TransferState = 2;
        return false;
    }
    // The updater ends either way; a folder that holds no main program is said.
    const QString main = ProgramFolder() + QStringLiteral("/ovx") + languageWord_;
    // The language word completes the file name: "ukr" gives "ovxukr" in the program folder.
    if (QFileInfo(main).isFile())
        LaunchProgram(main);
    else
        MsgBoxU((installed_ ? updatertext::kMainProgramMissing : updatertext::kMainProgramMissingNothingInstalled)
                    .arg(QDir::toNativeSeparators(main)),
                MsgStyle::Exclamation);
    return true;
}
