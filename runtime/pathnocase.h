// Files and folders looked up without regard to letter case: data copied from
// another system keeps whatever case it was written in ("GEOSYS.DAT" may lie on
// disk as "geosys.dat", a tile folder "n45" as "N45").
#pragma once
#include <QString>

// The path on disk of folder + "/" + relative, where every component of relative
// (separated by "/") is matched without regard to letter case; the folder itself is
// taken as given. "\" counts as "/". Empty when nothing matches.
QString FindPathNoCase(const QString& folder, const QString& relative);

// A folder text with "/" for "\" and a trailing "/" (empty stays empty).
QString FolderWithSlash(const QString& folder);
