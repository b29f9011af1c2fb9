/*
 * A folder that was set wins; an empty one falls back to the executable's, or "." before the
 * application object exists.
 */
#include "runtime/programfolder.h"

#include <QCoreApplication>

namespace {
QString gProgramFolder;
}  // namespace

QString ProgramFolder()
{
    if (!gProgramFolder.isEmpty())
        return gProgramFolder;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QStringLiteral(".");
}

void SetProgramFolder(const QString& folder) { gProgramFolder = folder; }
