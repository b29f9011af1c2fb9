// Replacing a file whole: the new content goes to a file beside the old one and
// is renamed over it only when every byte has reached the disk. A write that
// fails (a full disk, a folder that went away) leaves the old file as it was
// and answers the system's reason ("No space left on device").
#pragma once
#include "platform/hookslot.h"
#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;
class QSaveFile;

// Writes bytes as the whole new content of path. False on any failure, with the
// system's reason in *error; the old file is then untouched.
bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same for content written in pieces: write gets the new file and answers
// false when a write of it failed. A large file is then never held whole.
bool ReplaceFileWholeWith(const QString& path, const std::function<bool(QIODevice& out)>& write,
                          QString* error = nullptr);

// Ends a QSaveFile that was opened and written: flushes its buffer first (a
// buffered write reports a full disk only there), and cancels on any error so
// that the old file stays. False with the reason in *error on failure.
bool CommitSaveFile(QSaveFile& file, QString* error = nullptr);

// Ends several opened and written QSaveFiles as one save: every file is flushed
// and checked first, and only when all of them are sound are they renamed over
// the old files, in the order given. A failure before the renames drops every
// new file and keeps every old one; a rename that fails stops the renames there.
// On failure *error holds the failing file's name, a line break and the reason.
bool CommitSaveFilesTogether(const std::vector<QSaveFile*>& files, QString* error = nullptr);

// Tests: a stand-in for a full disk. When set and it answers a non-zero errno
// for a path, the commit of that path fails with that errno's reason.
extern Hook<int(const QString& path)> SaveFileFaultHook;
