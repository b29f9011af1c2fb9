// The unzip wrapper: unpacks one zip archive into one folder. Every member lands
// directly in the folder under its base name (folder names inside the archive are
// dropped) and overwrites a file of that name without a question.
#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// The largest uncompressed member written by default: ample for elevation and
// land-cover tiles (a one-arc-second SRTM tile is 25.9 MB).
inline constexpr qint64 kUnzipDefaultMemberCap = 64LL * 1024 * 1024;

// Set once the user has left the password prompt empty; no password is asked for
// again in this run, and encrypted members then fail.
extern bool UnzipPasswordRefused;

// Whether archives can be unpacked: the zip library, opened at the first call,
// answers.
bool UnzipDllPresent();

// Extracts every member of archive into folder (made when missing). Answers true
// only when every member was written. Members that could write outside the folder
// (an empty or "." name, a ".." component, an absolute name or one with a drive
// letter), symbolic links, members larger than memberCap bytes and members whose
// base name (in any letter case) an earlier member already wrote are not written
// and make the answer false; folder entries are skipped. An encrypted member asks
// for the password (once per archive while it fits). A bad or missing archive
// answers false. memberCountCap (when not negative) refuses an archive of more
// entries as a whole, writing nothing; totalCap (when not negative) stops writing
// at the member that would bring the bytes written beyond it (that member is
// removed, the answer false).
bool UnzipFile(const QString& archive, const QString& folder,
               qint64 memberCap = kUnzipDefaultMemberCap, qint64 memberCountCap = -1, qint64 totalCap = -1);

// Why an archive was not unpacked whole: the first fault met.
enum class UnzipFault {
    None,
    NoLibrary,   // the zip library cannot be opened
    Unreadable,  // the archive file cannot be opened or read (missing, no permission)
    Damaged,     // no zip archive (a page, a cut-off file), or a member whose data does
                 // not read back whole (its check sum, its compressed stream)
    Refused,     // a member the rules above do not write (its name, a link, its size, a
                 // repeated base name, a cap, no password)
    NotWritten,  // the folder or a member's file could not be written (a full disk)
};

// The fault of an UnzipFile call and, for NotWritten, the file and the system's reason.
struct UnzipReport {
    UnzipFault fault = UnzipFault::None;
    QString path;     // the file that could not be written
    QString reason;   // the system's words
};

// What a caller other than the main program may change. The defaults are the main
// program's own behaviour.
struct UnzipFileOptions {
    // The password prompt and its title; empty: the main program's prompt under AppTitle.
    QString passwordPrompt;
    QString passwordTitle;
    // Gives each written member the Unix mode bits it carries, masked to 0755 (never a
    // set-id bit). The base names of members that carry none are appended to
    // withoutModeBits (when given); they keep the mode a new file gets.
    bool keepModeBits = false;
    QStringList* withoutModeBits = nullptr;
    // When set, only the members whose base name it accepts are read and written;
    // the others are passed over unread and do not make the answer false.
    std::function<bool(const QString& baseName)> wanted;
    // When given, receives why the answer is false (fault None when it is true).
    UnzipReport* report = nullptr;
};
bool UnzipFile(const QString& archive, const QString& folder, const UnzipFileOptions& options,
               qint64 memberCap = kUnzipDefaultMemberCap, qint64 memberCountCap = -1, qint64 totalCap = -1);
// Options that unpack only the members whose base names are among names (in any
// letter case), reporting into report when given.
UnzipFileOptions OnlyMembersNamed(const QStringList& names, UnzipReport* report = nullptr);

// The base names of the file members of archive, in the archive's order (folder
// entries left out; a name that could reach outside a folder is left out too).
// Nothing is unpacked. When the archive cannot be listed the list is empty and
// *fault (when given) says why: NoLibrary, Unreadable or Damaged.
QStringList UnzipMemberNames(const QString& archive, UnzipFault* fault = nullptr);

// The message of an archive that could not be unpacked, in the user's words:
// "DLL UNZIP32 відсутня" for the missing zip library alone; "Архів <shown>
// пошкоджений." for an archive that is no zip or whose member does not read back
// whole; the archive that cannot be read, or the file that cannot be written with
// the system's reason. Empty for None and Refused (a member the rules do not
// write). shown: the archive as the user knows it (its path or its address).
QString UnzipFaultText(const QString& shown, const UnzipReport& report);
