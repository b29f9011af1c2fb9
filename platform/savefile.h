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

// Replaces several files as one: after a failure, a kill or a power cut at any
// moment the files are either all old or all new once RecoverFilesTogether has
// looked at them. Every new file is written and synced under a hidden name
// beside its old one, the old files are kept aside (a second link, or a copy),
// a record of the replacement is written beside the first file, and only then
// are the new files renamed over the old ones in the order given; the record
// and the kept old files go last. A failure before the renames keeps every old
// file; a rename that fails puts back those already renamed. On failure *error
// holds the failing file's name, a line break and the system's reason.
bool ReplaceFilesTogether(const std::vector<QString>& paths, const std::vector<QByteArray>& bytes,
                          QString* error = nullptr);

// What RecoverFilesTogether found beside a file.
enum class FilesTogetherRecovery {
    None,       // no replacement was cut short
    Finished,   // one was: its new files were all in place or put there
    Undone,     // one was and could not be finished: the old files are back
    Stuck,      // one was and neither could be done: the files are left as found
};

// Looks for the record of a replacement of ReplaceFilesTogether cut short
// (firstPath is the first path it was given) and finishes it, or undoes it where
// it cannot be finished. *detail names the files concerned (Stuck: and why).
FilesTogetherRecovery RecoverFilesTogether(const QString& firstPath, QString* detail = nullptr);

// Tests: a stand-in for a failure or a kill at each step of ReplaceFilesTogether
// and RecoverFilesTogether. Called with the step ("write", "keep", "record",
// "rename", "clean") and the file concerned; a non-zero errno fails the step
// with that errno's reason.
extern Hook<int(const QString& step, const QString& path)> FilesTogetherStepHook;

// Set at the start of every program: a file-size limit (ulimit -f) makes the
// write past it fail with its reason ("File too large") instead of ending the
// program with the signal, so a save fails as on a full disk and keeps the old
// file, the project and its unsaved mark.
void FailWritesPastFileSizeLimit();

// Tests: a stand-in for a full disk. When set and it answers a non-zero errno
// for a path, the commit of that path fails with that errno's reason.
extern Hook<int(const QString& path)> SaveFileFaultHook;
