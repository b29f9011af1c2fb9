// Small system helpers shared by the three programs: the Wine test, temporary
// names, file existence, hex reading, the smaller-of/larger-of used by every clamp,
// code-page <-> UTF-8 texts, the volume serial and memory texts, whole-file reads,
// and the text, path and file helpers behind the program's readers.
// Text is QString inside the program; byte texts are QByteArray.
#pragma once
#include "platform/hookslot.h"
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

class QFile;

// ---- system helpers ----

// The smaller (larger) of two values; with equal values the second argument.
template <class A, class B>
constexpr auto VMin(const A& a, const B& b) { return (a < b) ? a : b; }
template <class A, class B>
constexpr auto VMax(const A& a, const B& b) { return (a > b) ? a : b; }

// True when the program runs under Wine: always true on Linux builds (the program
// takes the Linux branch). The answer is kept for the run; the first call runs
// IsWineDetectedHook (the main program sets bit value 2 of ProxyFlag there).
bool IsWine();
inline Hook<void()> IsWineDetectedHook{"IsWineDetectedHook"};
// Tests: force the answer (nullopt: back to the real test, which is made anew).
void ForceIsWine(std::optional<bool> answer);

// The private temporary folder with a trailing "/", or empty.
QString GetTempDir();
// A new, unused temporary file path in GetTempDir(): "ovxtmp" + r + t + "." + ext,
// r (0..1000) and t (hundredths of a second since midnight) in upper-case hex.
// The name is reserved by creating an empty file exclusively (mode 0600), so it is
// never given out twice and later deletes by pattern touch only our own files;
// where nothing can be created the name is given unreserved.
QString TempFileName(const QString& ext);
// The name form alone (no clock, no file): TempFileNameFor(300, 4521133, "txt")
// ends in "ovxtmp12C44FCAD.txt".
QString TempFileNameFor(quint32 r, quint32 t, const QString& ext);

// True when a directory search finds anything for path: a file, a folder, or a
// wildcard ("*", "?") pattern that matches. "" and paths ending in "/" are false.
bool FileExists(const QString& path);

// Each character counts as its code - 48 (7 less again above 9), after upper-casing;
// unsigned 32-bit arithmetic read as signed ("FFFFFFFF" = -1).
qint32 HexVal(const QString& text);

// Program text to UTF-8 bytes, and back.
QByteArray AnsiToUtf8(const QString& text);
QString Utf8ToAnsi(const QByteArray& bytes);
// EF BB BF then <?xml version="1.0" encoding="UTF-8"?> without a line end.
QByteArray XmlHeaderUtf8();

// The current folder's file-system id (statfs f_fsid folded to 32 bits by XOR of
// its two words) in upper-case hex; when it is 0, the milliseconds since midnight.
QString VolumeSerialHex();
QString VolumeSerialHexFor(quint32 serial);   // the text for a given serial (0: the clock)
quint32 VolumeSerial(const QString& folder = QStringLiteral("."));
// "available/total MB" of the memory figures (platform/memoryfigures.h: MemAvailable
// and MemTotal, or the control group's figures under its limit), rounded.
QString MemoryStatusText();
// The same of /proc/meminfo text alone.
QString MemoryStatusTextFrom(const QByteArray& meminfo);
// One field of /proc/meminfo text ("MemAvailable"), in kB; -1 when it is not there.
qint64 MeminfoKb(const QByteArray& meminfo, const QByteArray& field);

// The file's bytes when it holds 1 to 9,999,999 bytes; empty otherwise.
QByteArray ReadWholeFile(const QString& path);
// A small system file's text (/proc/loadavg, a process's stat), read in one
// read into text (at most size - 1 bytes, then a NUL) without allocating: its
// length, or -1 when it cannot be read.
int ReadSystemText(const char* path, char* text, size_t size);

// ---- text, path and file helpers ----

// Reads the next line of file (bytes up to LF; CR dropped) and splits it into
// fields: kind 1 TAB (quotes mean nothing), kind 5 ";", any other kind ","; fields
// enclosed in double quotes are unquoted and doubled quotes halved. fields.size()
// is the caller's maximum; every element is first emptied, extra fields dropped.
// Each field is decoded from cp1251. Answers the number of fields, 0 for an empty line.
// A line longer than kMaxDelimitedLineBytes is read to its end and dropped: every
// field emptied, the answer kDelimitedLineTooLong.
inline constexpr qint64 kMaxDelimitedLineBytes = qint64(1) << 20;
inline constexpr int kDelimitedLineTooLong = -1;
int ReadDelimitedLine(QIODevice& file, QStringList& fields, int kind);
// The splitting alone, on one line of text already read.
int SplitDelimitedLine(const QString& line, QStringList& fields, int kind);

// & < > ' " become entities.
QString XmlEscape(const QString& text);
// Opens path for reading bytes when it is a plain file, without waiting and
// judged on the open file (OpenPlainFileNoWait). False when missing or not
// opened: *error (when given) is then the system's error number, or 0 for a
// name that is there but is no plain file (a folder, a named pipe, a socket, a
// device), whose mode *mode (when given) holds (NotPlainFileText names it).
bool OpenForRead(QFile& file, const QString& path, int* error = nullptr, unsigned* mode = nullptr);
// Appends the names of the files in folder matching pattern (wildcards, without
// case), sorted without case, after the names already in names; with withFolder
// each new name gets the folder and "/" in front. Answers the new count.
int ListFiles(const QString& folder, const QString& pattern, QStringList& names, bool withFolder);
// Every "," becomes ".".
void CommaToPoint(QString& text);
// A number in the regional format; "." and "," are taken as the decimal point too,
// so a text written under another locale reads the same (never "," as digit
// grouping: "50,123" is 50.123, not 50123). nullopt when the text holds none.
std::optional<double> ReadRegionalNumber(const QString& text);
// A path as a command line or a list may bring it: trimmed, one double quote off
// each end, then trimmed again (a quoted name with blanks around it is a quoted
// name); the case is kept.
QString UnquotedPath(QString path);
// After trimming: up to and including the last "\", "/" or ":" (empty when none),
// and what follows it.
QString FolderOfPath(const QString& path);
QString FileNameOfPath(const QString& path);
// A window caption for a file: "../" and the file-name part of path; empty when
// path names no file.
QString UpFolderCaption(const QString& path);
