// The new-version check: asks the maker's site which version is current, compares
// it with our own and, when they differ and the user agrees, hands over to the
// updater program (or opens the site's download page when there is none).
#pragma once
#include "platform/hookslot.h"
#include <QString>
#include <functional>

// The root of the maker's site (https, no trailing "/"). The project has no site of
// its own yet, so this is a reserved documentation domain.
inline constexpr const char* kVersionSiteRoot = "https://www.example.com";
// The extension of the site's version query, and the language word of this build.
inline constexpr const char* kVersionQueryExtension = "aspx";
inline constexpr const char* kVersionLanguageWord = "ukr";

// The site the check asks when "WWWsite2" is set (kVersionSiteRoot; tests point it
// at a server of their own).
extern QString VersionCheckSite;
// The site update switch n asks ("WWWsite1" is 1, "WWWsite2" 2): VersionCheckSite
// for the second; the first has no address here, so "".
QString UpdateSwitchSite(int n);

struct VersionCheckHookSet {
    // Our own version as major.minor.revision ("10.2.5"). Unset: the first three
    // numbers of the application version, which the build sets from the project's.
    Hook<QString()> ownVersion{"VersionCheckHooks.ownVersion"};
    // Runs the main window's closing sequence; answers true when the close went
    // through (CloseCancelled false). Unset: there is no window to close.
    Hook<bool()> closeMainWindow{"VersionCheckHooks.closeMainWindow"};
    // Ends the program at once. Unset: the process exits.
    Hook<void(int status)> endProgram{"VersionCheckHooks.endProgram"};
};
extern VersionCheckHookSet VersionCheckHooks;

// Our own version text (see VersionCheckHooks.ownVersion).
QString OwnVersionText();

// The version query address for a site and query extension.
QString VersionQueryAddress(const QString& site, const QString& extension,
                            const QString& appId, const QString& ownVersion);

// The server version read from the answer's bytes: every digit and "." of every
// line, in order, of which the last 6 are kept.
QString ServerVersionFromAnswer(const QByteArray& answer);

// The check. interactive is true from the Help menu (it then also reports "no site",
// "up to date" and a query that failed), false at start-up. It always ends the long
// operation it runs; a query that failed ends it with "Неможливо перевірити версію!"
// and the reason on the status line, and a check with no site to ask with the
// no-site text (never "Завершено." or "Зупинено користувачем." for either).
// Accepting an offer may end the program (updater started).
void CheckNewVersion(bool interactive);
