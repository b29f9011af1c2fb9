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
// the system's error number, 0 for a file that is there but is no plain file
// (a folder, a named pipe, a socket or a device: *st then holds its status).
// openMode: ReadOnly, with Unbuffered where small pieces are read at places.
bool OpenPlainFileNoWait(const QString& path, QFile& file, int* error = nullptr, LinkAtName link = LinkAtName::Follow,
                         struct stat* st = nullptr, QIODevice::OpenMode openMode = QIODevice::ReadOnly);

// Opens path to append to, unbuffered (a write cut short shows in its count),
// only when it is a plain file, made (mode 0666 less the umask) when nothing is
// there: *made (when given) tells that. Without waiting, judged on the open
// file: a named pipe (with or without a reader), a socket or a device under the
// name is not written to. False as above (*error 0: no plain file, *st its status).
bool OpenPlainFileToAppendNoWait(const QString& path, QFile& file, bool* made = nullptr, int* error = nullptr,
                                 struct stat* st = nullptr);
