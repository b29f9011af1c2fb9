// Recursive file listing of a folder tree.
#pragma once

#include <QString>
#include <QStringList>

// Fills list from index 1 (index 0 is left empty) with the paths of the entries under
// folder whose names are longer than four characters with "." fourth from the end (a
// three-character extension): such an entry is listed even when it is a folder, and
// never searched. Every other real folder whose name does not begin with "." is
// searched after the whole listing of its parent, depth first; links are never
// entered. Listings are sorted without regard to case. Lets events run at every
// folder and every 64 entries (Stop, repaints); stops early once the running
// operation is stopped.
void ListFilesRecursive(const QString& folder, QStringList& list);
