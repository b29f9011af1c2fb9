// Recursive file listing of a folder tree.
#pragma once

#include <QString>
#include <QStringList>

// Fills list from index 1 (index 0 is left empty) with the paths of the files under
// folder whose names have a three-character extension: the files of a folder, by
// name, before those of its subfolders, by name. Stops early when RunLevel drops
// below 1.
void ListFilesRecursive(const QString& folder, QStringList& list);
