// The radio systems library: numbered text files of systems, six lines a system,
// in code page 1251. Reading the pick list, finding a record, adding the shown
// system and removing a name; every rewrite replaces the file whole through a file
// beside it, so a failure leaves the old library as it was.
#pragma once
#include "platform/hookslot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace radiosys {

// Lines of one record.
inline constexpr int kRecordLines = 6;

// "Radiosys.dat" for 0, "Radiosys" + two digits + ".dat" for 1..99 (index clamped).
QString LibraryFileName(int index);
// A designed caption with its "radiosys.dat" (found without case) replaced by the
// file name: "Додати до radiosys.dat" -> "Додати до Radiosys07.dat".
QString LibraryCaption(const QString& designed, const QString& fileName);

// Where the libraries live: the program folder when it can be written; otherwise
// the user's data folder, falling back on the program folder's file for reading
// when the user has none of that number.
struct Place {
    QString programFolder;
    QString userFolder;
    bool programWritable = true;
};
// The place of this run (ProgramFolder(), the application data folder).
Place CurrentPlace();
// Tests: answers whether a folder can be written (unset: the file system's answer).
extern Hook<bool(const QString& folder)> FolderWritableHook;

// The file read for a library number (may not exist). Number 0 also finds
// "radiosys.dat" when "Radiosys.dat" is missing.
QString ReadPath(const Place& place, int index);
// The file an add or remove writes.
QString WritePath(const Place& place, int index);

// The lines of a library text: a line ends at CR LF, a lone CR or a lone LF;
// decoded from cp1251.
QStringList SplitLines(const QByteArray& bytes);
// The lines of a file, read within the library's bound; empty when it is
// missing or not read. *unread (when given) then says why a file that is there
// was not read (no plain file, past its bound, memory), naming it; empty when
// it was read or is missing.
QStringList ReadLines(const QString& path, QString* unread = nullptr);

// The names of the pick list: the first line of every six, trimmed.
QStringList PickNames(const QStringList& lines);
// The pick list's prompt: "Виберіть із " + the file name; with systems, the first
// one or two names each followed by " ... " in its place.
QString PickPrompt(const QString& fileName, const QStringList& names);

// One record as its texts.
struct Record {
    QString name, power, threshold, loss, gain, antenna, height, cableLoss;
    int lines = kRecordLines;   // the lines the file held of it: fewer when it was cut short
};
// The record whose first line (trimmed) equals name (trimmed); the last one wins.
// Value lines are never taken for names. nullopt when none matches. A record the
// file cuts short says how many of its lines there were; the missing ones stay
// empty.
std::optional<Record> FindRecord(const QStringList& lines, const QString& name);
// Lines 5 and 6 split at TAB: the text before the first TAB and the text between it
// and the next one (empty without a TAB).
void SplitPair(const QString& line, QString& first, QString& second);

// The six lines of a record, each ending in CR LF, in cp1251.
QByteArray RecordBytes(const Record& r);

enum class AddResult { Added, Duplicate, Failed };
// Adds the record to the library: the old lines, trimmed and without blank ones,
// then the record. A name equal without case to any line of the old file (value
// lines too) is refused with that line in *duplicate and nothing written. A
// library that is there but cannot be read is refused (Failed, *error says why),
// never replaced by the record alone.
AddResult AddRecord(const QString& readPath, const QString& writePath, const Record& r, QString* duplicate = nullptr,
                    QString* error = nullptr);
// The message for a refused add.
QString DuplicateMessage(const QString& line);

// Removes every record whose name equals name without case; the kept records'
// value lines are copied as read. Writes only when something was removed; a
// missing library stays missing, and one not read is not written (*error says
// why). Answers whether a record was removed.
bool RemoveRecord(const QString& readPath, const QString& writePath, const QString& name, QString* error = nullptr);

}  // namespace radiosys
