#include "terrain/filelist.h"
#include "runtime/feedback.h"

#include "runtime/operation.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool HasThreeCharExtension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.size() - dot - 1 == 3;
}

void ListInto(const QString& folder, QStringList& list)
{
    if (CurrentFeedback().Stopped())
        return;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (HasThreeCharExtension(f.fileName()))
            list.append(f.filePath());
    for (const QFileInfo& d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (CurrentFeedback().Stopped())
            return;
        if (!d.isSymLink())
            ListInto(d.filePath(), list);
    }
}
}  // namespace

void ListFilesRecursive(const QString& folder, QStringList& list)
{
    list.clear();
    list.append(QString());
    ListInto(folder, list);
}
