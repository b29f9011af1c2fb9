// A file opened for reading only when it is a plain file: opened without
// waiting (a named pipe or a device put under its name is never waited on for
// a writer) and judged on the open file, not on a look at its name before.
#pragma once
#include <QFile>
#include <QString>

#include <sys/stat.h>

// Whether a symbolic link at the name itself is followed, or refused (ELOOP).
enum class LinkAtName { Follow, Refuse };

// Opens path for reading into file (which closes it); *st (when given) takes
// the open file's status. False when it cannot: *error (when given) is then
// the system's error number, 0 for a file that is there but is no plain file.
bool OpenPlainFileNoWait(const QString& path, QFile& file, int* error = nullptr, LinkAtName link = LinkAtName::Follow,
                         struct stat* st = nullptr);
