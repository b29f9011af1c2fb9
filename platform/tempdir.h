// The private temporary folder: one per run, made at first use with mode 0700 in
// the system temporary location, removed with its content at a normal end, and
// when SIGTERM, SIGINT or SIGHUP ends the program (from the moment the folder is
// first made; the program then ends by that signal as it would have without the
// folder). A signal the program ignores or handles itself keeps that.
#pragma once
#include <QString>

// The folder, without a trailing separator; empty when it could not be made.
QString PrivateTempDir();
// Removes the folder and all it holds (also run at a normal end of the program).
void RemovePrivateTempDir();
// Creates a new file exclusively (fails when the name is taken). True on success.
bool CreateExclusiveFile(const QString& path);
// Tests: where the next folder is made (empty = the system temporary location).
void SetPrivateTempBase(const QString& base);
