// Where a write of the program goes. Every file the program writes at a name
// (a project file, a set's member, a picture and its companions, an export, a
// report, route data, object and label files, the settings, a log) is looked
// at here first, and written where this says or nowhere: a save replaced whole
// (saving/wholefile.cpp), a record appended (OpenPlainFileToAppendNoWait,
// platform/plainfile.h), the settings file (runtime/settings.cpp).
//
// What stands at the name, and what a write does with it:
//
//   at the name                  replaced whole                  appended to
//   ---------------------------  ------------------------------  -----------------------------
//   nothing                      a new file, owner-only while    made new, 0666 less the umask
//                                written, then the mode the      (a default ACL's where the
//                                umask (or the folder's default  folder has one), never over
//                                ACL) gives, the team folder's   anything that came meanwhile
//                                group
//   a regular file of this       replaced; keeps its mode and    appended to
//   user's                       its group
//   a regular file of another    replaced where the file and     appended to where the file
//   user's                       the folder let this user; the   lets this user
//                                mode a new file gets (and the
//                                team's read and write it had,
//                                in a team's folder), the
//                                folder's group: never its
//                                owner's other bits
//   a symbolic link of this      its target, looked at by this   the same
//   user's (only its maker owns  same table (a chain of at most
//   a link)                      kMaxOwnLinks links)
//   another user's symbolic      refused in words naming the     the same
//   link                         link, where it leads and its
//                                owner; nothing written anywhere
//   a FIFO, a socket, a device,  refused in words naming what    the same; never opened for
//   a folder                     it is and its owner; never      writing, so never waited on
//                                opened, its mode never taken
//   put there after the look     the rename puts the new file    opened without following a
//   (a link, a FIFO, another     in place of the entry itself,   link and without waiting; the
//   file)                        never writes through it; its    open file must be the regular
//                                mode is decided on what stands  file looked at (or the one
//                                there just before the rename,   made), else refused in words
//                                by this table
//
// The words are the program's (Ukrainian), as every save's refusal is.
#pragma once
#include <QString>

#include "platform/entrykind.h"

#include <sys/stat.h>
#include <sys/types.h>

// The longest chain of this user's own links followed to the file written.
inline constexpr int kMaxOwnLinks = 8;

// What a look at a name to be written found.
struct WritePlace {
    // Where the write goes: the name itself, or the target its user's own
    // links lead to.
    QString path;
    // A regular file stands at path (st: its status, never followed).
    bool exists = false;
    struct stat st {};
    // Why nothing may be written at the name, in words that name what stands
    // there and its owner; empty where the write may go on.
    QString refusal;

    bool ok() const { return refusal.isEmpty(); }
    // A regular file of this user's stands at path: one whose mode and group a
    // save keeps.
    bool ours() const;
};

// Looks at path as the table above says, never following another user's link.
WritePlace LookAtWritePlace(const QString& path);

