// Installing a checked update archive into the program folder: the archive is
// unpacked into a folder of its own inside the program folder, which becomes the
// staging folder once the program folder is held, and only when every
// member was written and every target may be replaced are the files moved into
// place, each by one rename over its target while the old file keeps a second name
// in the stage, so that no program file is ever absent. A failed move rolls back
// every move made, so the program folder is either wholly updated or exactly as it was.
// Before the first move the staged files and the record of the moves are on the
// disk (runtime/updatejournal.h): an install cut short by a kill or a power cut is
// finished or undone by the next start of the program or the updater.
#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// What an update archive may unpack to: ample for the program's files, and bounded
// so that no archive fills the program folder's disk or its directory. The
// download itself is capped at 384 MB.
struct UpdateArchiveCaps {
    qint64 memberBytes = 512LL * 1024 * 1024;   // the largest member
    qint64 members = 4096;                      // entries of the archive, folders among them
    qint64 totalBytes = 2048LL * 1024 * 1024;   // all members together
};

enum class InstallResult {
    Installed,       // every member is in place
    UnzipFailed,     // the archive is broken, hostile or incomplete: nothing changed
    ReplaceFailed,   // a target cannot be replaced or a move failed: nothing changed
    Incomplete,      // a move failed and so did putting back the old files: the
                     // record stays, and the next start of the program or the
                     // updater finishes the update or puts the old files back
    CannotLock,      // the program folder (or the unpack folder beside the program
                     // files) cannot be locked here (this user may not write it, or
                     // its file system cannot lock): nothing changed
    Cancelled,       // the wait for another holder of the program folder was given
                     // up: nothing changed
    ListUnreadable,  // the list of files earlier updates installed is there and cannot
                     // be read: it is never written over, nothing changed (*left: its
                     // place and why, the one entry)
};

// Every member lands in programFolder under its base name; a member whose name
// could reach outside it (a ".." part, an absolute name, a drive letter) or that
// is a symbolic link, and an archive beyond caps, fail as a whole (UnzipFailed). An installed file keeps
// the permission bits of the file it replaces, whatever the archive says; a new file
// is made under the user's umask: 0777 less the umask when it is a program (ELF,
// "#!", or marked executable in the archive), else 0666 less the umask. Targets must be absent, regular files or symbolic links (a
// link is replaced, never followed). The staging folder and the old files' backups
// are removed at the end, whatever the outcome, unless a failed move could not be
// undone: the record then stays for the next start. An install that finds the program
// folder locked by another install or recovery (and no wait, or one given up),
// or a record not yet cleared, fails (ReplaceFailed) without touching anything.
// Incomplete names in *left the files not back in their place; CannotLock gives
// the reason as its one entry, whichever lock could not be taken. Installed and
// ReplaceFailed give in *left the files kept beside the program files, this
// install's and earlier ones' ("name → name.ovx-undone[-N]": what stood at a
// program file's place and was neither its old file nor the new one), to be told
// by name; a kept file that holds the very content at its place goes instead.
// The program folder is held (runtime/updatejournal.h) only from the end of the
// unpacking to the end of the moves: the unpacking, and the password question it
// may ask, hold nothing, so that a start meanwhile goes on. While another process
// holds the folder (an install's moves, a start recovering one), waitForFolder is
// called between tries: it waits a moment (serving events) and answers false to
// give up (Cancelled, nothing changed). Unset: no wait (ReplaceFailed).
InstallResult InstallUpdateArchive(const QString& archive, const QString& programFolder,
                                   const UpdateArchiveCaps& caps = {}, QStringList* left = nullptr,
                                   const std::function<bool()>& waitForFolder = {});
// Removes what installs that were killed while unpacking left in the program
// folder (their unpack folders, ".ovxfresh-unpack-" and six letters or digits),
// never one an install running now holds.
void ClearEndedUpdateUnpacking(const QString& programFolder);
