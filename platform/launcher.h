// Program launcher: starts a program with an argument list, or opens an http/https
// address or a local file with the desktop's handler. Never through a shell.
// Tests switch on recording: calls are then recorded and nothing is started.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>

struct LaunchCall {
    enum Kind { Program, Open } kind = Program;
    QString target;        // program path, or the address / file opened
    QStringList args;      // program arguments
    QString workDir;       // working folder of a program (empty = current)
};

// Starts program detached with args. True when it started (or was recorded).
bool LaunchProgram(const QString& program, const QStringList& args = {},
                   const QString& workDir = {}, qint64* pid = nullptr);
// Opens an http:// or https:// address, or a local file (path or file:// URL).
// Other schemes are refused. True when handed over (or recorded).
bool OpenAddress(const QString& target);

// --- test side ---
// While recording, calls are recorded; with fail set they answer false, as on a
// desktop without a program for the file.
void SetLaunchRecording(bool on, bool fail = false);
QList<LaunchCall> RecordedLaunches();
void ClearRecordedLaunches();
