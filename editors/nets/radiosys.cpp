/*
 * Finds, reads and rewrites the numbered text files that hold libraries of radio systems. A Place
 * supplies the folders, ReadPath and WritePath choose a file in them, and ReadLines turns its
 * bytes into lines, which the record functions walk in steps of kRecordLines. Adding and removing
 * build the whole new content in memory and then replace the file, so a refused read stops them
 * before anything is written. Files are written in Windows-1251 with CR LF line ends, and no
 * library content is kept between calls.
 */
#include "editors/nets/radiosys.h"
#include "platform/numbertext.h"
#include "platform/helpers.h"
#include "platform/hookslot.h"

#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "runtime/dialogs.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <new>

namespace radiosys {

// When set, its answer replaces the file system check in FolderWritable.
Hook<bool(const QString& folder)> FolderWritableHook{"FolderWritableHook", HookNeed::TestSeam};

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool FolderWritable(const QString& folder)
{
    if (FolderWritableHook)
        return FolderWritableHook(folder);
    const QFileInfo fi(folder);
    return fi.isDir() && fi.isWritable();
}

QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The file of a number in one folder; number 0 also as "radiosys.dat".
QString FileIn(const QString& folder, int index)
{
    const QString exact = Join(folder, LibraryFileName(index));
    // Where file names are case-sensitive the two spellings are different files. The capitalised
    // one wins, and it is also the result when neither exists, so there is a name to create.
    // Negative numbers count as 0, as in LibraryFileName.
    if (index <= 0 && !QFileInfo::exists(exact)) {
        const QString lower = Join(folder, QStringLiteral("radiosys.dat"));
        if (QFileInfo::exists(lower))
            return lower;
    }
    return exact;
}

bool Replace(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The folder may not exist before the first save; mkpath also succeeds when it is already
    // there.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    return ReplaceFileWhole(path, bytes, error);
}

}  // namespace

QString LibraryFileName(int index)
{
    // Numbers outside the range go to the nearest end: 7 gives Radiosys07.dat and 120 gives
    // Radiosys99.dat.
    index = std::clamp(index, 0, 99);
    if (index == 0)
        return QStringLiteral("Radiosys.dat");
    return QStringLiteral("Radiosys%1.dat").arg(index, 2, 10, QLatin1Char('0'));
}

QString LibraryCaption(const QString& designed, const QString& fileName)
{
    const qsizetype at = designed.toLower().indexOf(QLatin1String("radiosys.dat"));
    if (at < 0)
        return designed;
    // The position found in the lower-cased copy is used on the original text; 12 is the length of
    // "radiosys.dat".
    return designed.left(at) + fileName + designed.mid(at + 12);
}

Place CurrentPlace()
{
    Place p;
    p.programFolder = ProgramFolder();
    // This can come back empty, in which case ReadPath and WritePath fall back to the program
    // folder.
    p.userFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    p.programWritable = FolderWritable(p.programFolder);
    return p;
}

QString ReadPath(const Place& place, int index)
{
    // The user's folder matters only while the program folder cannot be written; a library not yet
    // saved there is still read from the program folder.
    if (!place.programWritable && !place.userFolder.isEmpty()) {
        const QString user = FileIn(place.userFolder, index);
        if (QFileInfo::exists(user))
            return user;
    }
    return FileIn(place.programFolder, index);
}

QString WritePath(const Place& place, int index)
{
    const QString folder = place.programWritable || place.userFolder.isEmpty() ? place.programFolder : place.userFolder;
    // A library read from this folder is rewritten under its own name.
    const QString read = ReadPath(place, index);
    // A library read from the other folder fails this test and gets the standard name in the
    // writable folder, so the first save makes the user's own copy.
    if (QFileInfo::exists(read) && QFileInfo(read).absolutePath() == QDir(folder).absolutePath())
        return read;
    return Join(folder, LibraryFileName(index));
}

QStringList SplitLines(const QByteArray& bytes)
{
    QStringList lines;
    QByteArray line;
    bool any = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines << Cp1251ToString(line);
            line.clear();
            any = false;
            // CR LF counts as one line end, while a lone CR or LF also ends a line. Empty lines in
            // between are kept, because records are found by line position.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            any = true;
        }
    }
    // Keeps a last line that has no line end; a file that does end with one gains no extra empty
    // line.
    if (any)
        lines << Cp1251ToString(line);
    return lines;
}

QStringList ReadLines(const QString& path, QString* unread)
{
    if (unread)
        unread->clear();
    PlainFileRead read = ReadPlainFileBounded(path, readbound::kRadioSystems);
    if (!read.ok()) {
        // A missing file is reported as an empty library without a message, so the first record
        // can be added to it; other read faults fill unread.
        const bool missing = read.fault == PlainReadFault::CannotOpen && (read.error == ENOENT || read.error == ENOTDIR);
        if (unread && !missing)
            *unread = PlainReadRefusedText(path, read);
        return {};
    }
    // The bytes are already in memory, but the decoded lines need more, so running out here is
    // reported like a refused read.
    try {
        return SplitLines(read.bytes);
    } catch (const std::bad_alloc&) {
        if (unread)
            *unread = path + QStringLiteral("\r\n")
                      + NotEnoughMemoryText(QStringLiteral("файлу (%1 байт)").arg(GroupedNumber(read.bytes.size())))
                      + QStringLiteral(" Його не прочитано.");
    }
    return {};
}

QStringList PickNames(const QStringList& lines)
{
    QStringList names;
    for (qsizetype i = 0; i < lines.size(); i += kRecordLines)
        names << lines[i].trimmed();
    return names;
}

QString PickPrompt(const QString& fileName, const QStringList& names)
{
    const QString prefix = QStringLiteral("Виберіть із ");
    if (names.isEmpty())
        return prefix + fileName;
    QString t = prefix + names[0] + QStringLiteral(" ... ");
    if (names.size() > 1)
        t += names[1] + QStringLiteral(" ... ");
    return t;
}

void SplitPair(const QString& line, QString& first, QString& second)
{
    const QStringList parts = line.split(QLatin1Char('\t'));
    // value() gives an empty string when the part is absent, so a line without a tab leaves second
    // empty.
    first = parts.value(0);
    second = parts.value(1);
}

// The comparison respects case, unlike AddRecord and RemoveRecord. The search does not stop at a
// match, so the last of several records with the same name is returned.
std::optional<Record> FindRecord(const QStringList& lines, const QString& name)
{
    const QString wanted = name.trimmed();
    std::optional<Record> found;
    // Only the first line of each record is a name, as the pick list shows them.
    for (qsizetype i = 0; i < lines.size(); i += kRecordLines) {
        if (lines[i].trimmed() != wanted)
            continue;
        Record r;
        r.name = lines[i].trimmed();
        // value() yields an empty string past the end, so a record cut short at the end of the
        // file still loads.
        r.power = lines.value(i + 1);
        r.threshold = lines.value(i + 2);
        r.loss = lines.value(i + 3);
        SplitPair(lines.value(i + 4), r.gain, r.antenna);
        SplitPair(lines.value(i + 5), r.height, r.cableLoss);
        // Counts the lines really present: a last record cut off after its third line gets 3.
        r.lines = int(std::min<qsizetype>(kRecordLines, lines.size() - i));
        found = r;
    }
    return found;
}

QByteArray RecordBytes(const Record& r)
{
    // The order of lines and tab pairs must match what FindRecord reads. The antenna is the one
    // field written untrimmed.
    const QString t = r.name.trimmed() + kCrLf + r.power.trimmed() + kCrLf + r.threshold.trimmed() + kCrLf
                      + r.loss.trimmed() + kCrLf + r.gain.trimmed() + QLatin1Char('\t') + r.antenna + kCrLf
                      + r.height.trimmed() + QLatin1Char('\t') + r.cableLoss.trimmed() + kCrLf;
    return StringToCp1251(t);
}

QString DuplicateMessage(const QString& line)
{
    return QStringLiteral("Система ") + line + QStringLiteral(" вже існує!") + kCrLf + QStringLiteral("Спочатку видаліть!");
}

AddResult AddRecord(const QString& readPath, const QString& writePath, const Record& r, QString* duplicate,
                    QString* error)
{
    const QString wanted = r.name.trimmed().toLower();
    QByteArray out;
    // A library that is there but not read is never written over with the one record.
    QString unread;
    const QStringList old = ReadLines(readPath, &unread);
    if (!unread.isEmpty()) {
        if (error)
            *error = unread;
        return AddResult::Failed;
    }
    for (const QString& raw : old) {
        const QString line = raw.trimmed();
        // Every line is compared, value lines too.
        if (line.toLower() == wanted) {
            // Hands back the spelling found in the file, which may differ in case from the name
            // asked for.
            if (duplicate)
                *duplicate = line;
            return AddResult::Duplicate;
        }
        if (!line.isEmpty())
            out += StringToCp1251(line + kCrLf);
    }
    out += RecordBytes(r);
    // The whole library goes to writePath, so when that differs from readPath the new file is
    // complete and the one read stays as it was.
    return Replace(writePath, out, error) ? AddResult::Added : AddResult::Failed;
}

bool RemoveRecord(const QString& readPath, const QString& writePath, const QString& name, QString* error)
{
    // No file means nothing to remove: the result is false and error is left untouched, as it also
    // is when no record matches.
    if (!QFileInfo::exists(readPath))
        return false;
    QString unread;
    const QStringList lines = ReadLines(readPath, &unread);
    if (!unread.isEmpty()) {
        if (error)
            *error = unread;
        return false;
    }
    const QString wanted = name.trimmed();
    QByteArray out;
    bool removed = false;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString line = lines[i].trimmed();
        ++i;
        if (line.compare(wanted, Qt::CaseInsensitive) == 0) {
            // i is already past the name, so this skips just the value lines; going beyond the end
            // simply stops the loop. The search goes on, so further records of that name are
            // removed too.
            i += kRecordLines - 1;
            removed = true;
        } else if (!line.isEmpty()) {
            out += StringToCp1251(line + kCrLf);
            // Value lines are copied as a block without comparing them, so a value equal to the
            // wanted name is not mistaken for a record, and an empty value keeps its place.
            for (int k = 0; k < kRecordLines - 1 && i < lines.size(); ++k, ++i)
                out += StringToCp1251(lines[i] + kCrLf);
        }
    }
    if (!removed)
        return false;
    if (!Replace(writePath, out, error))
        return false;
    return true;
}

}  // namespace radiosys
