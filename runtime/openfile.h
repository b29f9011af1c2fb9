// Opening a file the program has just written for the user (a report, a link's
// KML, a table): the desktop's program for it, or a program of ours, takes it.
// When that fails (no program for the file on this desktop, the file gone) the
// user is told so with the file's full path, so the written file is not lost from
// sight. The message goes through the prompt sink: a headless run never blocks.
#pragma once
#include <QByteArray>
#include <QString>

// A text written for the desktop to open (a report, an exported table): UTF-8 with
// a byte-order mark, so a UTF-8 desktop's editor and Notepad alike read it.
QByteArray DesktopTextBytes(const QString& text);
// The message shown when a written file could not be opened.
QString WrittenFileNotOpenedText(const QString& path);
// Opens path with the desktop's program for it. False (after the message) when
// it could not be handed over.
bool OpenWrittenFile(const QString& path);
// Starts program with path as its one argument. False (after the message) when
// the program could not be started.
bool OpenWrittenFileWith(const QString& program, const QString& path);
