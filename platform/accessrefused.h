// A refusal for want of access, in words the user can act on: every open and
// every save that the system refuses with EACCES or EPERM says it through here,
// naming what stands in the way (the file, or the folder where a file cannot be
// made or renamed), its owner, its group and its mode, and what to do.
#pragma once
#include <QString>

// Whether err is a refusal for want of access.
bool IsAccessRefusal(int err);

// The reason of a failure on path with err: for a refusal for want of access,
// what stands in the way (the file at path where it is there and this user may
// not read or write it, else its folder, else the file), its owner, group and
// mode, and what to ask of its owner; for any other err, the system's reason.
QString RefusalReason(const QString& path, int err);
