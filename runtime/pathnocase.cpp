/*
 * Resolves a path one component at a time, listing a folder only where the exact spelling is
 * missing.
 */
#include "runtime/pathnocase.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString FolderWithSlash(const QString& folder)
{
    QString f = folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

QString FindPathNoCase(const QString& folder, const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString current = FolderWithSlash(folder);
    const QString exact = current + rel;
    // An exact hit skips the walk below.
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString found;
        if (QFileInfo::exists(current + part)) {
            found = part;
        } else {
            // With no folder text the search lists the working directory, while current stays
            // empty so the result stays relative.
            const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
            // Sorted by name, so among entries differing only in case the first in that order is
            // taken.
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    found = e;
                    break;
                }
            }
        }
        if (found.isEmpty())
            return QString();
        // "DATA\A.DAT" under "/p" may grow "/p/" to "/p/data/", then "/p/data/a.dat".
        current += found;
        if (i + 1 < parts.size())
            current += QLatin1Char('/');
    }
    return current;
}
