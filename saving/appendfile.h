// Appending to a log file whole: one record goes on the end in one write, or not
// at all. A write that fails (a full disk) cuts the file back to its old length,
// so no torn last line stays, and answers the system's reason.
#pragma once
#include <QByteArray>
#include <QString>

// Appends bytes to path (created when missing). False on any failure, with the
// system's reason in *error. The full-disk stand-in of the tests
// (SaveFileFaultHook, saving/saving.h) applies here too.
bool AppendFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);
