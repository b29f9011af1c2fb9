// Installing a checked update archive into the program folder: the archive is
// unpacked into a staging folder inside the program folder, and only when every
// member was written and every target may be replaced are the files moved into
// place, each by one rename over its target. A failed move rolls back every move
// made, so the program folder is either wholly updated or exactly as it was.
#pragma once
#include <QString>
#include <QtGlobal>

// The largest member an update archive may hold: ample for the program's files.
inline constexpr qint64 kUpdateMemberCap = 512LL * 1024 * 1024;

enum class InstallResult {
    Installed,       // every member is in place
    UnzipFailed,     // the archive is broken, hostile or incomplete: nothing changed
    ReplaceFailed,   // a target cannot be replaced or a move failed: nothing changed
};

// Every member lands in programFolder under its base name. An installed file keeps
// the permission bits of the file it replaces, whatever the archive says; a new file
// gets 0755 when it is a program (ELF, "#!", or marked executable in the archive),
// else 0644. Targets must be absent, regular files or symbolic links (a
// link is replaced, never followed). The staging folder and the old files' backups
// are removed at the end, whatever the outcome.
InstallResult InstallUpdateArchive(const QString& archive, const QString& programFolder,
                                   qint64 memberCap = kUpdateMemberCap);
