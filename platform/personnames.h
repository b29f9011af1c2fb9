// Users and groups as the words of a refusal name them, looked up by the
// reentrant calls only: a save's and an open's words are made on worker
// threads too.
#pragma once
#include <QString>

#include <sys/types.h>

// A user's and a group's name (the number where the system knows none).
QString UserNameOf(uid_t uid);
QString GroupNameOf(gid_t gid);
// A user and a group as a person reads them: "name (uid N)" / "name (gid N)",
// or "uid N" / "gid N" where the system knows no name.
QString UserText(uid_t uid);
QString GroupText(gid_t gid);
