#include "terrain/filelist.h"
#include "runtime/feedback.h"

#include "runtime/operation.h"

#include <QDir>
#include <QFileInfo>

namespace {
// A name longer than four characters whose fourth character from the end is "."
// (a three-character extension) is taken as a file, whatever it is on disk.
bool NamesAFile(const QString& name)
{
    return name.size() > 4 && name[name.size() - 4] == QLatin1Char('.');
}

// Events run at every folder and every so many entries, so that Stop and repaints
// are served however large the tree or slow its share.
constexpr int kEntriesBetweenEvents = 64;

bool StopAsked()
{
    return CurrentFeedback().Stopped();
}

void ListInto(const QString& folder, QStringList& list)
{
    LetEventsRun();
    if (StopAsked())
        return;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QDir dir(folder);
    QStringList subfolders;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);
    int sinceEvents = 0;
    for (const QFileInfo& f : entries) {
        if (++sinceEvents == kEntriesBetweenEvents) {
            sinceEvents = 0;
            LetEventsRun();
        }
        if (StopAsked())
            return;
        const QString name = f.fileName();
        if (NamesAFile(name))
            list.append(prefix + name);
        // Links are never entered (a link back to a parent would loop), nor
        // names beginning with ".".
        else if (!name.startsWith(QLatin1Char('.')) && f.isDir() && !f.isSymLink())
            subfolders.append(prefix + name);
    }
    for (const QString& sub : subfolders) {
        if (StopAsked())
            return;
        ListInto(sub, list);
    }
}
}  // namespace

void ListFilesRecursive(const QString& folder, QStringList& list)
{
    list.clear();
    list.append(QString());
    ListInto(folder, list);
}
