// A refusal for want of access, in words the user can act on: every open and
// every save that the system refuses with EACCES or EPERM says it through here,
// naming what stands in the way (the file, or the folder where a file cannot be
// made or renamed), its owner, its group and its mode, and what to do.
#pragma once
#include <QString>

#include "platform/personnames.h"

#include <sys/stat.h>
#include <sys/types.h>

// Whether err is a refusal for want of access.
bool IsAccessRefusal(int err);

// The reason of a failure on path with err: for a refusal for want of access,
// what stands in the way (the file at path where it is there and this user may
// not read or write it, else its folder, else the file), its owner, group and
// mode, and what to ask of its owner; for any other err, the system's reason.
QString RefusalReason(const QString& path, int err);

// Whether this user is in group gid: its primary group or any beside it,
// however many.
bool InGroup(gid_t gid);
// What keeps this user from renaming or removing entry (at path) in a folder
// with the sticky bit: the bit, the entry's owner, the folder's owner, and
// what to ask of each.
QString StickyFolderText(const QString& path, const struct stat& folder, const struct stat& entry);
// Whether a folder's sticky bit keeps this user from renaming or removing
// entry in it: an entry neither this user's nor in a folder of this user's
// (a process with the capability CAP_FOWNER, as the administrator
// has, passes).
bool StickyKeepsOut(const struct stat& folder, const struct stat& entry);
// The reason of a failure with err to make or rename files in folder: for a
// refusal for want of access, the folder itself named (its owner, group and
// mode, and what to ask), whatever the files in it let in.
QString FolderRefusalReason(const QString& folder, int err);
