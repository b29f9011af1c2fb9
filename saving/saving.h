// Saving: every file the program writes over one of the user's goes through
// this folder. Read this page first; it is the map of the room.
//
// Two kinds of save
//   A file replaced whole (ReplaceFileWhole, ReplaceFileWholeWith; a log's
//   record appended whole, AppendFileWhole): a project file, a picture's
//   companions, a report, the settings file. The new content goes to a hidden
//   file beside the old one and is renamed over it once every byte is on the
//   disk; a failure leaves the old file and says the system's reason.
//   Several files replaced as one (ReplaceFilesTogether, RecoverFilesTogether):
//   a CSV project set. After a failure, a kill or a power cut at any moment the
//   set is all old or all new once the next open (or save) has looked at it.
//   An update's install (updater/install.cpp, runtime/updatejournal.cpp) uses
//   the same plan, record and moves (together.h) for the program folder.
//
// The files, in the order a newcomer reads them
//   saving.h       this map, and the entries of both kinds of save
//   together.h     the plan of a replacement, its record, its moves
//                  (SettleTogether), and the folder's lock (FolderLock)
//   shared.h       what the room's own files share: hidden names, the disk's
//                  row of the fall-back (DiskRow), small looks at a path
//   wholefile.cpp  a file replaced whole: the held save file, leftovers, append
//   setsave.cpp    a set's save and its recovery, step by step; the saves'
//                  claims where a folder cannot be locked
//   folderlock.cpp the lock: its table of who may hold it in each kind of folder
//   record.cpp     the record: its form, its rules when read back, writing,
//                  finding, removing; the leftovers of a save cut short
//   settle.cpp     the moves forward or back; its table of the four kinds of
//                  disk (with and without the swap, second names, the flags)
//   renames.cpp    the single moves and writes the table's rows are made of
//
// One set's save, in order (setsave.cpp, ReplaceFilesTogether)
//   1. The folder's lock (FilesTogetherLock -> FolderLock::TryTake ->
//      TakeLockFile, folderlock.cpp: on the gate, the lock file, or once a
//      reader held the gate, on its seat, a second lock file beside it; each
//      judged on what it is when the take is decided, and put right only by
//      a holder), held to the last step. Held by another:
//      refused as busy (a caller that waits, waits in line before it calls).
//      A folder that cannot be locked for someone else's doing: refused in
//      words. A disk that cannot lock at all: saved, with a claim beside the
//      set (SaverClaim) so that another instance's save is not taken for
//      leftovers, and said once for the folder.
//   2. A save cut short before is settled first (SettleEarlier -> Recover:
//      FindTogetherRecord, record.cpp; SettleTogether and ClearTogether,
//      settle.cpp), and what a save killed before its record left goes
//      (RemoveTogetherLeftovers, record.cpp). Where the folder cannot lock,
//      a record is judged on the very file read, against the claims looked at
//      after the read: one another save of this machine may hold, or one
//      changed lately, is that save's, and this save stops, changing nothing.
//   3. Every new file written whole and synced under its hidden name
//      (WriteNewFiles -> WriteSyncedNewFile, renames.cpp), the folder's group
//      and mode given where a team shares the folder (GroupShareMode).
//   4. The old files' content noted (NoteOldFiles), then the record written
//      and synced (WriteTogetherRecord, record.cpp): from here on the next look
//      finishes or undoes the save.
//   5. The moves (SettleTogether with TogetherWay::OwnEither, settle.cpp): each
//      old file kept, each new one put in place, by the row of the disk's kind
//      (found once a save, DiskRowScope); one that fails turns them all back.
//   6. The record and the kept files go (ClearTogether), and what the user is
//      to know is said (the texts below): files met in a place and kept, what
//      the disk could not promise, a folder saved unlocked.
//   An open of the set (RecoverFilesTogether) takes the lock too; one that
//   cannot take it (another holds it, or it cannot be locked) settles, undoes
//   and clears nothing: it reads the set as it stands when that is whole, or
//   the caller waits and settles once it holds it (network/csvset.cpp).
//
// One file's save, in order (wholefile.cpp, SaveWhole)
//   a held hidden file (CreateHeldSaveFile), the leftovers of killed saves of
//   the same file gone (RemoveSaveLeftovers), the content written, flushed and
//   synced, its final mode given (GiveSaveFileItsMode), renamed over the file.
//
// Who may hold a folder's lock (folderlock.cpp's table says why)
//   private folder             its owner; lock file 0600
//   a group's, setgid or not   every member, whatever their primary groups, and
//                              the owner; lock file the folder's group's, 0660
//                              (an owner outside the group: its lock files let
//                              the group in by an access list, and members'
//                              let the owner in by name)
//   world-writable (sticky     one holder; lock files their makers' alone;
//   or not)                    another user's file at the name is refused in
//                              words naming it and its owner
//   one who may only read      takes no lock: settles nothing, reads a whole
//                              set as it stands or waits; a lock such a one
//                              holds from before on the gate holds no writer
//                              back (the seat takes its part); one it holds
//                              for writing on the seat, taken while it could
//                              write, is waited for as a holder's
//
// Seams for the tests are the Hook<...> slots below and in together.h: a full
// disk, a kill or failure at each step, disks without the flags, links or modes.
#pragma once
#include "saving/together.h"
#include "platform/hookslot.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

class QIODevice;

// ---- A file replaced whole ---------------------------------------------------
// The new content goes to a file beside the old one and is renamed over it only
// when every byte has reached the disk. A write that fails (a full disk, a
// folder that went away) leaves the old file as it was and answers the system's
// reason ("No space left on device").

// Writes bytes as the whole new content of path. False on any failure, with the
// system's reason in *error; the old file is then untouched.
bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same for content written in pieces: write gets the new file and answers
// false when a write of it failed. A large file is then never held whole.
bool ReplaceFileWholeWith(const QString& path, const std::function<bool(QIODevice& out)>& write,
                          QString* error = nullptr);

// The new file is written under a hidden name beside the file (".name.ovx-save-"
// and six letters or digits), held by a lock while its save lives; a file a save
// killed before its end left is removed at the next save of the same file. A
// file replaced keeps its permissions, a new one is made 0666 less the umask
// (given just before the rename: until then only its owner may open it); a
// symbolic link's target is the file replaced.

// Creates a new file for a save: prefix and six letters or digits, made 0600 (no
// one else may open it, so no one else may lock it), never through a link, and
// held by an exclusive lock until it is closed: locked before it has a name
// where the file system makes files without one, else taken at once after its
// making (a name whose lock is not had at once is left for another). Where the
// file system cannot lock at all (ENOLCK, EOPNOTSUPP: a network file system
// without its lock service) the file made is the save's all the same, unlocked
// (*unlocked), and its caller tells the user once per folder, after its save
// (TellSavesUnlocked); no name is made and left per
// try. The descriptor, with the name in *made and the lock's refusal (its errno,
// 0 when locked) in *unlocked; -1 with errno on failure. Its final mode comes
// from GiveSaveFileItsMode.
int CreateHeldSaveFile(const QString& prefix, QString* made, int* unlocked = nullptr);
// What the user is told once of a folder whose saves go on unlocked.
QString SavesUnlockedText(const QString& folder, const QString& reason);
// Tells it (SavesUnlockedText, through the prompt sink), once per folder and run,
// err being the lock's refusal: called after a save, never while it holds a file
// it made. Only the program's main thread asks; another thread writes it to the
// log and leaves the telling to the next save on the main thread.
void TellSavesUnlocked(const QString& folder, int err);
// Gives a save's open new file its final mode just before its rename over
// replaced: the mode of the file replaced, or NewFileMode() when there is none.
// 0 or the errno; a file system that keeps no modes (EPERM, EOPNOTSUPP, ENOSYS)
// is no failure, the file staying as it was made. ChmodRefusedHook stands in for
// such a file system.
int GiveSaveFileItsMode(int fd, const QString& replaced);
// Removes what saves killed before their end left in folder: regular files of
// this user's with one name, named prefix and six letters or digits, that no
// living save holds (a file the file system locks only when open for writing is
// opened so). Nothing else: never another user's file. Where
// the file system cannot lock, a file's holder cannot be known: given own (the
// stat of the save file just made, whose change time is the folder's clock now),
// one of this user's that no save touched for kUnlockedLeftoverAgeS on that
// clock goes; without own, none.
void RemoveSaveLeftovers(const QString& folder, const QString& prefix, const struct stat* own = nullptr);
inline constexpr qint64 kUnlockedLeftoverAgeS = 120;
// Tests: stands in for kUnlockedLeftoverAgeS (seconds).
extern Hook<qint64()> UnlockedLeftoverAgeHook;


// ---- Several files replaced as one --------------------------------------------

// Replaces several files as one: after a failure, a kill or a power cut at any
// moment the files are either all old or all new once RecoverFilesTogether has
// looked at them. Every file is in the folder of the first, named once. Every new
// file is written and synced under a hidden name beside its old one, the old files
// are kept aside (a second link, or a copy), a record of the replacement (of the
// one form every replacement of files together has, saving/together.h) is
// written beside the first file, and only then are the new files renamed over the
// old ones in the order given, so that each name holds its old or its new file at
// every instant; the record and the kept old files go last. A failure before the
// renames keeps every old file; a rename that fails puts back those already
// renamed. On failure *error holds the failing file's name, a line break and the
// system's reason. The folder is held (FilesTogetherLock) from the first step to
// the last; a record found first is settled, and one that could not be obeyed is
// set aside, said in *notice. A folder that cannot be locked is saved only when
// its file system cannot lock at all (said in *notice, once for the folder in a
// run, as for its files saved whole); otherwise the save is refused, saying
// why. Saved unlocked, each save leaves a claim beside the set while it runs,
// naming its process: the set's files another save touched lately are that
// save's work (the save stops, changing nothing, and says whose: another
// instance here, or one it cannot see from here) unless every claim beside
// them is of a process gone from this machine, when they are its leftovers; a
// record is judged as it is read, by the claims as they stand after the read,
// and is another's whenever another instance here saves the set. Hidden files
// of an earlier save killed before its record go. New files are made 0666
// less the umask; a replaced file keeps its permissions. A member that is a symbolic link is refused, never followed.
bool ReplaceFilesTogether(const std::vector<QString>& paths, const std::vector<QByteArray>& bytes,
                          QString* error = nullptr, QString* notice = nullptr);

// What RecoverFilesTogether found beside a file.
enum class FilesTogetherRecovery {
    None,       // no replacement was cut short
    Finished,   // one was: its new files were all in place or put there
    Undone,     // one was and could not be finished: the old files are back
    Stuck,      // one was and neither could be done: what could go back did, and
                // the record stays for the next look
    Refused,    // a record was there that no save of these files writes (a file
                // outside the folder, another set's, a symbolic link, damage): it
                // was set aside and nothing else was touched
    RefusedInPlace,   // such a record, which could not be set aside (the detail's
                      // fourth line says why): it stays, and nothing was touched
    Busy,       // another instance's save is under way where the folder cannot lock
    // The folder cannot be held here (another process holds it, its lock file
    // cannot be opened, or a disk that cannot lock where another save's claim
    // is beside the set; no record beside the set: None): nothing
    // was finished, undone, set aside or cleared; a record beside the set (of
    // a save under way, or one cut short) stays. The detail names the record.
    AsItStands,   // the set as it stands is whole (all old or all new, or the record
                  // is none a save of these files writes): it may be read as it is
    NotWhole,     // the set is part old and part new now (or the record cannot be
                  // read): a reader waits, or reads nothing
};

// Looks for the record of a replacement of ReplaceFilesTogether cut short
// (firstPath is the first path it was given) and finishes it, or undoes it where
// it cannot be finished. Each of its steps may be cut short in turn and is taken
// up by the next look: a member already moved is passed over. *detail names the
// files concerned (Finished: every member; Undone: those whose old file is back;
// Stuck: the file and why; Refused: the record, why, and where it was set aside,
// a line each, and RefusedInPlace why it could not be). Given members (paths or
// names), a record that names any other file is refused. An undo never removes a
// file: one in the place of a member that replaced nothing is kept beside it
// ("name.ovx-undone"), each in *keptAside as its place and where it was kept; so
// is what stood in the place of a file put back when it was neither nothing nor
// the new file the record gives, each in *displaced (Finished: what stood in a
// member's place and was not its old file). A member whose old file is gone and
// whose place holds a file neither old nor new (written there after its
// put-back) holds the rest back no longer: that file stays in its place and a
// copy of it is kept beside it, each in *copied as its place and the copy.
FilesTogetherRecovery RecoverFilesTogether(const QString& firstPath, QString* detail = nullptr,
                                           const QStringList& members = {},
                                           QList<QPair<QString, QString>>* keptAside = nullptr,
                                           QList<QPair<QString, QString>>* displaced = nullptr,
                                           QList<QPair<QString, QString>>* copied = nullptr);
// What to say of the files an undo kept aside; empty when none.
QString FilesTogetherKeptText(const QList<QPair<QString, QString>>& keptAside,
                              const QList<QPair<QString, QString>>& displaced = {},
                              const QList<QPair<QString, QString>>& copied = {});

// What to say of the files a replacement that went forward met in a member's
// place and kept (place, then where); empty when none.
QString FilesTogetherMetText(const QList<QPair<QString, QString>>& displaced);

// What to say, once for each folder while the program runs, of what a set's
// save there could not promise on a file system without the one-step moves
// (plainRenames, placeEmptied as TogetherSettled gives them); empty when
// nothing, or when said before.
QString FilesTogetherWeakerText(const QString& folder, bool plainRenames, bool placeEmptied);

// What to say of a Refused (or RefusedInPlace) record, from its detail.
QString FilesTogetherRefusedText(const QString& detail);
// What to say when another process holds the set's folder.
QString FilesTogetherBusyText();
// What to say when a set's save, in a folder that cannot be locked, meets the
// files of another save it cannot judge (another computer's, named in hosts
// when known, or one whose writer cannot be told): it may be under way, or
// one cut short less than kUnlockedLeftoverAgeS ago. (Where another instance
// of this computer saves, TogetherCollisionText says so.)
QString FilesTogetherUnseenSaveText(const QString& hosts = {});

// What to say when the set's folder cannot be locked because its file system
// cannot lock (reason: the system's): the save went on unguarded.
QString FilesTogetherUnlockedText(const QString& reason);
// What to say when the set is not saved because its folder cannot be locked for
// someone else's doing (reason: what holds it, in words).
QString FilesTogetherNotLockedText(const QString& reason);

// One holder at a time of a set's folder (the folder of firstPath): the folder's
// lock (FolderLock), released by the system when its holder ends however it
// ends. Made, it tries once; a caller that waits for another holder tries again
// (TryAgain) as its own wait the user sees. Taken again in the same process it is
// held at once, so that an open can hold it across settling a set and reading
// it, and a save across its wait and its steps.
class FilesTogetherLock {
public:
    explicit FilesTogetherLock(const QString& firstPath);
    ~FilesTogetherLock();
    FilesTogetherLock(const FilesTogetherLock&) = delete;
    FilesTogetherLock& operator=(const FilesTogetherLock&) = delete;
    FolderLock::Try TryAgain();
    bool held() const { return state_ == FolderLock::Try::Taken; }
    FolderLock::Try state() const { return state_; }
    // CannotLock: why.
    QString reason() const { return reason_; }
    // CannotLock because the folder's file system cannot lock at all: a save goes
    // on unguarded and says so (once for the folder in a run). Any other
    // CannotLock (a lock file this user cannot open) refuses the save in words.
    bool noLocks() const { return noLocks_; }

private:
    QString folder_;
    std::unique_ptr<FolderLock> lock_;
    FolderLock::Try state_ = FolderLock::Try::Held;
    QString reason_;
    bool noLocks_ = false;
};

// Tests: a stand-in for a failure or a kill at each step of ReplaceFilesTogether
// and RecoverFilesTogether. Called with the step ("write", "keep", "record"; then
// the moves, "finish" (or, going back, "undo") for each file moved, and "clean")
// and the file concerned; a non-zero errno fails the step with that errno's reason.
extern Hook<int(const QString& step, const QString& path)> FilesTogetherStepHook;
// Tests: called between the look at what stands in a member's place and its move
// out of the place, with the place (a test puts a file there in between).
extern Hook<void(const QString& place)> FilesTogetherCheckedHook;
// Tests: called just before a save or an open reads the record beside the set
// (a test starts another save there).
extern Hook<void(const QString& record)> FilesTogetherLookHook;

// ---- A log appended whole ----------------------------------------------------
// Appending to a log file whole: one record goes on the end in one write, or not
// at all. A write that fails (a full disk) cuts the file back to its old length,
// so no torn last line stays, and answers the system's reason.
//
// Appends bytes to path (created when missing). False on any failure, with the
// system's reason in *error. The full-disk stand-in of the tests
// (SaveFileFaultHook, below) applies here too.
bool AppendFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Set at the start of every program: a file-size limit (ulimit -f) makes the
// write past it fail with its reason ("File too large") instead of ending the
// program with the signal, so a save fails as on a full disk and keeps the old
// file, the project and its unsaved mark.
void FailWritesPastFileSizeLimit();

// Tests: a stand-in for a full disk. When set and it answers a non-zero errno
// for a path, the commit of that path fails with that errno's reason.
extern Hook<int(const QString& path)> SaveFileFaultHook;
