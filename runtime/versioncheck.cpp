/*
 * Asks the site for the current version, compares the answer with the program's own version and,
 * if the user accepts an offer, starts the updater. CheckNewVersion drives it all: it picks a site
 * from the two switches, downloads the answer into a temporary file, and reduces that file to a
 * short version text. An empty server text ends the check without an offer. The long operation is
 * closed before any result is shown, because an accepted offer may end the process.
 * VersionCheckHooks stands in for the version, the window closing and the exit, and is consulted
 * at the moment each is needed.
 */
#include "runtime/versioncheck.h"

#include "platform/helpers.h"
#include "platform/launcher.h"
#include "runtime/download.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "saving/saving.h"

#include <QtDebug>
#include <exception>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVersionNumber>
#include <cstdlib>

QString VersionCheckSite = QString::fromLatin1(kVersionSiteRoot);
VersionCheckHookSet VersionCheckHooks;

namespace {

const QString kNoSite = QStringLiteral("У параметрах Інтернету не визначено жодного сайту");
const QString kVersionLabel = QStringLiteral("Версія");
const QString kCannotCheck = QStringLiteral("Неможливо перевірити версію!");
const QString kNoConnection = QStringLiteral("Не вдалося підключитися до Інтернету");

// Used both to cut the site's answer and to decide whether a version may be offered, so the two
// uses change together.
constexpr int kServerVersionLength = 6;   // characters of an offered version ("10.2.6")
constexpr int kStyleExclamation = 48;
constexpr int kStyleInformation = 64;
constexpr int kStyleYesNoInformation = 68;
constexpr int kAnswerYes = 6;

// The language word as the updater's name uses it: the first three characters,
// lower-cased, of " ukr," trimmed.
QString UpdaterLanguage()
{
    // The space has to be trimmed before the cut: " ukr," becomes "ukr," and then "ukr", while an
    // untrimmed cut would give " uk".
    return (QStringLiteral(" ") + QString::fromLatin1(kVersionLanguageWord) + QStringLiteral(","))
        .trimmed()
        .left(3)
        .toLower();
}

bool IsWebAddress(const QString& address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void EndProgramNow()
{
    // std::exit does not unwind the stack, so destructors of the callers' locals do not run;
    // whatever must be finished has to be done before this call. A bound hook may return, so
    // callers return right after it.
    if (VersionCheckHooks.endProgram)
        VersionCheckHooks.endProgram(0);
    else
        std::exit(0);
}

// Hands over to the updater, or opens the download page when there is none.
void StartUpdater(const QString& site)
{
    const QString base = ProgramFolder() + QStringLiteral("/ovxfresh") + UpdaterLanguage();
    const QString updater = base;
    // With the language word "ukr" the updater is "ovxfreshukr" and a delivered replacement is
    // "ovxfreshukr_". The replacement is copied over the updater before the launch, while this
    // code has not yet started it.
    const QString delivered = base + QStringLiteral("_");
    if (QFileInfo(delivered).isFile())
        CopyFileWhole(delivered, updater);
    if (QFileInfo(updater).isFile()) {
        // The window is closed before the launch, so a user who cancels the closing leaves no
        // updater running beside the program.
        const bool closed = VersionCheckHooks.closeMainWindow ? VersionCheckHooks.closeMainWindow() : true;
        if (!closed)
            return;   // the user kept the program (and maybe unsaved work): no update now
        // One argument carries both values, joined by a comma: the language word, then the site's
        // download folder with its closing slash.
        LaunchProgram(updater, {QString::fromLatin1(kVersionLanguageWord) + QStringLiteral(",") + site +
                                QStringLiteral("/download/")});
        EndProgramNow();
        return;
    }
    const QString page = site + QStringLiteral("/download/download.html");
    if (IsWebAddress(page))
        OpenAddress(page);
}

} // namespace

QString OwnVersionText()
{
    if (VersionCheckHooks.ownVersion)
        return VersionCheckHooks.ownVersion();
    // Numbers missing from the application version count as 0, so "10.2" gives "10.2.0" and a
    // fourth number is dropped. The result has exactly two dots, the same shape CheckNewVersion
    // demands of the server's text.
    const QVersionNumber v = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    return QStringLiteral("%1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
}

QString VersionQueryAddress(const QString& site, const QString& extension, const QString& appId,
                            const QString& ownVersion)
{
    // Nothing is percent-encoded here, so appId and ownVersion must already be fit for a query.
    return site + QStringLiteral("/download/version.") + extension + QStringLiteral("?ID=OVX") +
           QString::fromLatin1(kVersionLanguageWord) + appId + QStringLiteral("&VER=") + ownVersion;
}

QString UpdateSwitchSite(int n)
{
    return n == 2 ? VersionCheckSite : QString();
}

QString ServerVersionFromAnswer(const QByteArray& answer)
{
    QString kept;
    // Other bytes are skipped, not treated as separators: "<b>10.2.6</b>" gives "10.2.6", and
    // "2024 10.2.6" first becomes "202410.2.6", which the cut to the last six reduces to "10.2.6".
    for (const char c : answer)
        if ((c >= '0' && c <= '9') || c == '.')
            kept += QLatin1Char(c);
    return kept.right(kServerVersionLength);
}

namespace {

// Why the query brought no answer, as the user reads it: no connection, or the
// site's own refusal (an HTTP status).
QString QueryFailureText(const DownloadFailureLog& log)
{
    QString text = kCannotCheck;
    // Only the last failure counts. A status of 400 or more is tested first, so a site that
    // refused is not reported as a missing connection.
    const DownloadFailure* failure = log.failures.isEmpty() ? nullptr : &log.failures.last();
    if (failure && failure->httpStatus >= 400)
        text += QStringLiteral("\r\nHTTP %1").arg(failure->httpStatus);
    else if (!failure || failure->answer == 0)
        text += QStringLiteral("\r\n") + kNoConnection;
    return text;
}

}  // namespace

void CheckNewVersion(bool interactive)
{
    QString own;
    QString server;
    QString site;
    QString failure;   // why the query failed, when it did
    try {
        // Kept apart from site, which is also empty when only the first switch is on; only a user
        // with both switches off gets the message box.
        const bool any = VersionCheckSettings.WWWsite1 || VersionCheckSettings.WWWsite2;
        if (VersionCheckSettings.WWWsite1)
            site = UpdateSwitchSite(1);
        // With both switches on, the first yields an empty address and the second is asked.
        if (site.isEmpty() && VersionCheckSettings.WWWsite2)
            site = UpdateSwitchSite(2);
        if (interactive && !any) {
            MsgBoxU(kNoSite, kStyleExclamation);
            // Nothing ran and no one stopped it: the status line says why.
            RefuseOperation(kNoSite);
        } else if (site.isEmpty()) {
            // The first site alone has no address here: no query, nothing said
            // but the status line.
            RefuseOperation(kNoSite);
        } else {
            own = OwnVersionText();
            const QString temp = TempFileName(QStringLiteral("html"));
            const QString extension = QString::fromLatin1(kVersionQueryExtension);
            const QString query = VersionQueryAddress(site, extension, AppId, own);
            if (temp.isEmpty()) {
                RefuseOperation(kCannotCheck);
            } else {
                DownloadFailureLog failures;
                const qint16 answer = DownloadFile(query, temp, kVersionLabel, false, true, false);
                if (answer == 1) {
                    QFile f;
                    if (OpenForRead(f, temp))
                        server = ServerVersionFromAnswer(f.readAll());
                } else if (RunLevel != 0) {
                    // Not stopped: the check failed, and says so (a message when
                    // asked for, the status line always) instead of "Завершено.".
                    failure = QueryFailureText(failures);
                    RefuseOperation(failure);
                }
                // Removed whether or not the download succeeded; the QFile above has already gone
                // out of scope and closed it.
                QFile::remove(temp);
            }
        }
    } catch (const std::exception& e) {
        // Swallowed here so that EndOperation below still runs; the check must not leave its long
        // operation open.
        qWarning("version check failed: %s", e.what());
    }
    EndOperation();
    // At start-up a failed query stays on the status line and opens no message.
    if (!failure.isEmpty() && interactive)
        MsgBoxU(failure, kStyleExclamation);
    if (server.isEmpty())
        return;

    server = server.right(own.size());
    // Digits gathered from a page that holds no version, such as "404", stop here without a
    // message.
    if (server.count('.') != 2)
        return;
    if (server == own) {
        if (interactive)
            MsgBoxU(QStringLiteral("Фактична версія ") + own + QStringLiteral(" оновлено"), kStyleInformation);
        return;
    }
    // Only a difference is tested, not which version is newer: with "10.2.5" installed, "10.2.4"
    // is offered just as "10.2.6" is.
    if (server.size() == kServerVersionLength) {
        const int answer = MsgBoxU(QStringLiteral("Нова версія ") + server +
                                       QStringLiteral(" доступна. Завантажити нову версію?"),
                                   kStyleYesNoInformation);
        if (answer == kAnswerYes)
            StartUpdater(site);
        return;
    }
    MsgBoxU(kCannotCheck, 0);
}
