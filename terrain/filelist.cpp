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

void ListInto(const QString& folder, QStringList& list)
{
    if (CurrentFeedback().Stopped())
        return;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QDir dir(folder);
    QStringList subfolders;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : entries) {
        if (CurrentFeedback().Stopped())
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
        if (CurrentFeedback().Stopped())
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
