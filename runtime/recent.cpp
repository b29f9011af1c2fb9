/*
 * Keeps the recent projects in one fixed array and passes menu texts and caption to the window
 * through a hook. Each addition reorders the array and then refreshes the display. Reading at
 * start-up goes through that same path, while saving writes the array out as it stands.
 */
#include "runtime/recent.h"

#include "runtime/settings_vars.h"
#include "platform/helpers.h"
#include "runtime/settings.h"

std::array<QString, kRecentCount> RecentNets;

QString RecentMenuText(int i)
{
    if (i < 0 || i >= kRecentCount || RecentNets[size_t(i)].isEmpty())
        return {};
    return QLatin1Char('&') + QString::number(i + 1) + QLatin1Char(' ') +
           FileNameOfPath(RecentNets[size_t(i)]);
}

QString RecentCaptionText(const QString& netFileName, const QString& appTitle)
{
    // No project name: the program's title alone, never an empty name.
    const QString name = UpFolderCaption(netFileName);
    return name.isEmpty() ? appTitle : name + QStringLiteral(" - ") + appTitle;
}

void AddRecentFile(QString& path)
{
    // Paths keep their case: file names are case-sensitive here.
    path = path.trimmed();
    const QString name = FileNameOfPath(path);
    int at = -1;
    for (int i = 0; i < kRecentCount; ++i)
        if (FileNameOfPath(RecentNets[size_t(i)]).compare(name, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    // Entries above the old place move down one, from the bottom up so none is overwritten before
    // it is copied. Found at 3, entries 0 to 2 go to 1 to 3 and 4 to 7 stay; not found, entry 7
    // drops out.
    for (int j = (at < 0 ? kRecentCount - 1 : at); j >= 1; --j)
        RecentNets[size_t(j)] = RecentNets[size_t(j - 1)];
    RecentNets[0] = path;
    ShowRecentList();
}

void ShowRecentList()
{
    // Without a hook the list still changes, only nothing is shown.
    if (RecentRefreshHook) {
        QStringList texts;
        for (int i = 0; i < kRecentCount; ++i)
            texts << RecentMenuText(i);
        RecentRefreshHook(texts, RecentCaptionText(NetFileName, RecentAppTitle));
    }
}

bool RecentIsCurrent(int i, const QString& netFileName)
{
    if (i < 0 || i >= kRecentCount)
        return false;
    return RecentNets[size_t(i)].compare(netFileName, Qt::CaseInsensitive) == 0;
}

void ReadRecentProjects()
{
    // Each addition goes on top, so the oldest is read first and "Previous0" ends at index 0.
    for (int i = kRecentCount - 1; i >= 0; --i) {
        QString name = GetIniSetting(QStringLiteral("Previous") + QString::number(i), QString());
        if (!name.isEmpty() && FileExists(name))
            AddRecentFile(name);
    }
}

void SaveRecentProjects()
{
    // Free entries are written too, replacing what their key held.
    for (int i = 0; i < kRecentCount; ++i)
        SaveIniSetting(QStringLiteral("Previous") + QString::number(i), RecentNets[size_t(i)]);
}
