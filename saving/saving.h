// Saving: every file the program writes over one of the user's goes through
// this folder. Read this page first; it is the map of the room, and this header
// is all that the other rooms include of it: the two kinds of save, the
// folder's lock, a sync, a move that never replaces, the modes a save gives.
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
//   the same plan, record and moves (together.h, included here) for the
//   program folder.
//
// The files, in the order a newcomer reads them
//   saving.h       this map; the entries of both kinds of save; what other
//                  rooms use: the folder's lock (FolderLock, TakeLockFile,
//                  WaitForFolderLock), SyncToDisk, RenameNoReplace, the modes
//                  of new files (NewFileModeIn, UserUmask)
//   together.h     the plan of a replacement, its record, its moves
//                  (SettleTogether, ClearTogether), the leftovers' clearing
//   shared.h       what the room's own files share: hidden names, the disk's
//                  row of the fall-back (DiskRow, DiskRowScope), small looks at
//                  a path, the folders told once (ToldFolders)
//   wholefile.cpp  a file replaced whole: SaveWhole, the held save file
//                  (CreateHeldSaveFile), its mode and group
//                  (GiveSaveFileItsMode), leftovers (RemoveSaveLeftovers),
//                  append (AppendFileWhole); what is told once per folder
//                  (TellOncePerFolder, TellSavesUnlocked)
//   outputbyname.cpp  a file another writer makes by name (a printer's PDF):
//                  made in the private temporary folder, put in place whole
//                  (OutputByName)
//   setsave.cpp    a set's save (ReplaceFilesTogether: ClearTheWay,
//                  WriteNewFiles, NoteOldFiles, MoveAndTell) and its recovery
//                  (RecoverFilesTogether, Recover, LookWithoutHolding)
//   setlock.cpp    the hold of the set's folder in a process (FilesTogetherLock)
//   saverclaim.cpp the saves' claims where a folder cannot be locked
//                  (SaverClaim, LookAtOtherSavers)
//   setwords.cpp   the texts of a set's save the callers share
//   (platform/entrykind.h: what an entry at a name is called in a message,
//                  EntryKindText, EntryKindAgrees, RemoveCommandText)
//   folderlock.cpp the lock: the gate and the seat, the line of takers
//                  (LockQueue), its table of who may hold it in each kind of
//                  folder (FolderLockFileAccess, TakeLockFile, FolderLock)
//   record.cpp     the record: its form (EncodeTogetherRecord,
//                  DecodeTogetherRecord), its rules when read back
//                  (FindTogetherRecord), writing (WriteTogetherRecord),
//                  removing; the leftovers of a save cut short before its
//                  record (RemoveTogetherLeftovers)
//   settle.cpp     the moves forward or back (SettleTogether, ClearTogether,
//                  CheckTogetherPlaces); its table of the four kinds of disk
//                  (with and without the swap, second names, the flags)
//   renames.cpp    the single moves and writes the table's rows are made of
//                  (RenameWith, LinkName, RenameNoReplace, RenameToFreeName,
//                  WriteSyncedNewFile, CopyToNewFile, SyncToDisk), the disk's
//                  row (DiskRowScope), the modes and groups a save gives
//                  (NewFileModeIn, GroupShareMode, GiveFolderGroup), what is
//                  a save's leftover (IsOwnLeftover, IsTeamLeftover)
//   A refusal for want of access is worded in one place for every save and
//   open (RefusalReason, platform/accessrefused.cpp).
//
// One set's save, in order (setsave.cpp, ReplaceFilesTogether)
//   0. The disk's row of the fall-back is found once for the save (a
//      DiskRowScope lives from the first step to the last; renames.cpp).
//   1. The folder's lock (FilesTogetherLock, setlock.cpp -> FolderLock::TryTake
//      -> TakeLockFile, folderlock.cpp), held to the last step: a lock on the
//      folder's lock file, the gate (".ovx-folder.lock"), or on its seat
//      (".ovx-folder.lock-2", SeatLockPath), which takes the gate's part once a
//      mere reader could hold the gate (a mode or group widened since it was
//      made); each judged on what it is when the take is decided, and put
//      right only by a holder. Held by another: refused as busy (a caller that waits, waits in
//      line, LockQueue, before it calls). A folder that cannot be locked for
//      someone else's doing: refused in words. A disk that cannot lock at all:
//      saved, with a claim beside the set (SaverClaim, saverclaim.cpp) so that
//      another instance's save is not taken for leftovers, and said once for
//      the folder.
//   1b. What the save could never go over or clear is named before anything
//      is settled, cleared or written (InTheWayOfSave, setsave.cpp): anything
//      but a regular file in a member's place; in a folder with the sticky
//      bit, another user's file in a place or at one of the set's hidden names
//      (only its owner and the folder's may rename or remove it there). Once
//      the leftovers are cleared (step 2), anything still at a hidden name (a
//      folder, what could not be moved) is named the same way. The words name
//      the entry, its owner and whom to ask (the sticky bit: the file's owner,
//      or the folder's to drop the bit); the save changes nothing.
//   2. A save cut short before is settled first (SettleEarlier -> Recover,
//      setsave.cpp: FindTogetherRecord, record.cpp; SettleTogether and
//      ClearTogether, settle.cpp), and what a save killed before its record
//      left goes (RemoveTogetherLeftovers, record.cpp): this user's, or in a
//      team's folder any member's, as a save makes them (IsTeamLeftover,
//      renames.cpp). Where the folder cannot lock, a record is judged on the
//      very file read, against the claims looked at after the read: one
//      another save of this machine may hold, or one changed lately, is that
//      save's, and this save stops, changing nothing. In a sticky folder, a
//      record whose settling would move or remove another user's file is
//      not touched (StickyBlocksSettling): the save is refused naming that
//      file's owner, and an open reads the set as it stands when it is whole.
//   3. Every new file written whole and synced under its hidden name
//      (WriteNewFiles, setsave.cpp -> WriteSyncedNewFile, renames.cpp), the
//      folder's group and mode given where a team shares the folder
//      (GroupShareMode, GiveFolderGroup, renames.cpp).
//   4. The old files' content noted (NoteOldFiles, setsave.cpp), then the
//      record written and synced (WriteTogetherRecord, record.cpp): from here
//      on the next look finishes or undoes the save.
//   5. The moves (SettleTogether with TogetherWay::OwnEither, settle.cpp): each
//      old file kept, each new one given its mode (a replaced file's, or
//      NewFileModeIn: the umask's, or a default ACL's as the kernel gives it)
//      and put in place, by the row of the disk's kind; one that fails turns
//      them all back.
//   6. The record and the kept files go (ClearTogether, settle.cpp), and what
//      the user is to know is said (the texts below): files met in a place and
//      kept, what the disk could not promise, a folder saved unlocked, a new
//      file the team's group cannot open (TeamShutOutText, once a folder).
//   An open of the set (RecoverFilesTogether) takes the lock too; one that
//   cannot take it (another holds it, or it cannot be locked) settles, undoes
//   and clears nothing: it reads the set as it stands when that is whole and
//   no save's moves are under way beside it, or the caller waits (with a bound
//   on a wait in which nothing changes) and settles once it holds it
//   (network/csvset.cpp). What stands at the record's name and cannot be read
//   here (a file closed to this user) is named, never taken for a save cut
//   short: with no save's files beside the set it is read as it stands.
//
// One file's save, in order (wholefile.cpp, SaveWhole)
//   what stands at the name looked at (LookAtWritePlace, platform/writeplace.h,
//   whose table every write of the program keeps: the user's own links lead
//   on, another user's link, a FIFO, a socket, a device or a folder is refused
//   in words naming it and its owner), a held hidden file (CreateHeldSaveFile), the leftovers of killed saves of
//   the same file gone (RemoveSaveLeftovers), the content written, flushed and
//   synced, its final mode and group given (GiveSaveFileItsMode: a replaced
//   file's; a new one NewFileModeIn and the team's folder's group), renamed
//   over the file; a new file the team's group cannot write is said once for
//   the folder (TeamShutOutText).
//
// Who may hold a folder's lock (folderlock.cpp's table says why)
//   private folder             its owner; lock file 0600
//   a group's, setgid or not   every member, whatever their primary groups, and
//                              the owner; lock file the folder's group's, 0660
//                              (an owner outside the group: its lock files let
//                              the group in by an access list, and members'
//                              let the owner in by name)
//   shared by a default ACL    every member the ACL lets write; lock file 0660,
//                              its ACL the folder's default (the mask rw)
//   world-writable (sticky     one holder; lock files their makers' alone;
//   or not)                    another user's file at the name is refused in
//                              words naming it and its owner
//   a group's with the sticky  as a group's; a set's save of files another
//   bit (3770)                 member owns is refused before any change (the
//                              bit lets only their owner, or the folder's,
//                              rename them): their owner or the folder's saves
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
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

class QIODevice;

// ---- What the other rooms use of the save room ---------------------------------
// The folder's lock (an update's program folder, a job log's folder), a sync,
// a move that never replaces, the hidden names with a random tail, and the
// modes a new file gets.

// Whether name is prefix and exactly randomChars letters or digits after it: the
// hidden names a writer makes with a random tail (a stage, a save's new file).
bool IsPrefixAndRandomName(const QString& name, const QString& prefix, int randomChars);

// What a move without replace did beyond the move, for its caller to tell.
struct NoReplaceTold {
    // A file met at from's name while the move took it (put there by someone
    // else meanwhile): from, and where that file is kept now.
    QString met, kept;
    // Moved by a plain rename after a look at to (the file system has neither the
    // flags nor second names): a file put at to in that instant was replaced.
    bool plainRename = false;
    // EEXIST after a second name was made: a file renamed onto to took it, and
    // the file moved could not go back to from: where it is kept instead.
    QString stranded;
};
// Renames from to to only where nothing is at to: 0, or the errno (EEXIST when
// something is). Where the file system has no such rename, a second name is made
// (which never replaces), and the first name goes by a rename of whatever stands
// there to a private name, which is removed only when it is the file moved and
// to still names it: anything else taken is kept under from's undone name (or a
// free numbered one) and told (*told); a file renamed onto to in between makes
// the move unmade (EEXIST), the file moved back at from. from may be empty for
// that moment; no file is lost. Where the file system has no second names
// either, the move is a rename after a look at to, and told so.
int RenameNoReplace(const QString& from, const QString& to, NoReplaceTold* told = nullptr);

// Writes a file's or a folder's content and names to the disk (fsync), never
// through a link. False with errno on failure.
bool SyncToDisk(const QString& path);

// The user's umask: what a file made now loses of the mode it asks for. Read
// without changing it (the process's other threads may be making files).
mode_t UserUmask();
// The mode a new file gets: 0666 less the process's umask.
mode_t NewFileMode();
// The mode a new file made in folder gets, as the kernel gives it to a file
// made with 0666: where the folder has a default ACL, the ACL's (the umask
// then plays no part), else NewFileMode().
mode_t NewFileModeIn(const QString& folder);
// What the user is told, once for the folder in a run, when a save made a new
// file (path, mode given it) that a team's folder's group cannot open: whose
// choice it was (the umask), and how to share (a umask of 002, a default ACL).
QString TeamShutOutText(const QString& path, mode_t mode);

// The file a folder's lock is taken on, in the folder itself. It holds nothing:
// the lock is the system's, on the open file, and goes with its holder however
// the holder ends. The file stays in place when its holder lets go, so that every
// process locks the one same file (a network file system too). Nothing else at
// its name is ever passed over: the take is refused in words that name it, its
// owner and what to do (TakeLockFile).
inline constexpr char kFolderLockName[] = ".ovx-folder.lock";

// Who a lock file lets in: its mode, and the group it belongs to (-1: the
// group it is made with, where its mode gives the group nothing).
struct LockFileAccess {
    mode_t mode = 0600;
    gid_t group = gid_t(-1);
    // The user chose the folder (a project's): a refusal may advise another.
    bool folderChosen = true;
    // A group's folder whose owner is not known to be in its group: the
    // folder's owner, let in by name (an access list entry) to a lock file
    // another made; -1 where the owner is let in by the mode (or is the
    // administrator).
    uid_t ownerOutside = uid_t(-1);
    // A folder shared by an access list: the users and groups its list names
    // that may write it, let in by name to its lock files as well (sorted).
    std::vector<quint32> namedUsers, namedGroups;
};
// A folder's lock file lets in those who may write the folder and no one else:
// in a folder its group may write (with the set-group-ID bit or without), the
// folder's group, reading and writing (0660), whatever the taker's own groups;
// in one only its owner writes, and in one all may write (anyone else could
// hold a file open to them there), its owner alone (0600). Where the maker of a
// group's lock file cannot give it the folder's group (the folder's owner, not
// a member), the group is let in by an access list entry instead; where the
// folder's owner is not in its group, a member's lock file lets it in by name
// the same way. Only the lock file's own group, owner, the folder's group and
// the folder's owner are ever let in: a reader of the folder, never. A folder
// shared by an access list (path: the folder; empty: its list not looked at)
// lets in the users and groups its list lets write it, by name the same way.
LockFileAccess FolderLockFileAccess(const struct stat& folder, const QString& path = {});

// A taker's place in the line of those waiting for one lock file: the moment
// it joined (on the system's clock that never goes back) and, while it waits, a
// lock on that place's byte of the lock file (which holds no bytes: the lock
// lies past its end), dropped by the system with its holder however it ends.
// A taker in line lets every earlier ticket still waiting go first (one that
// leaves the lock free for a second is passed: it stopped trying); a newcomer
// joins the line behind anyone waiting. Where the line cannot be had (a lock
// file someone else locks whole), the taker tries as it comes.
class LockQueue {
public:
    LockQueue() = default;
    ~LockQueue();
    LockQueue(const LockQueue&) = delete;
    LockQueue& operator=(const LockQueue&) = delete;
    // Whether this taker must wait behind an earlier one for the lock file open
    // at fd (file: its fstat): a newcomer that finds a line joins it.
    bool Behind(int fd, const struct stat& file);
    // Takes a place in line for the lock file open at fd, unless it has one.
    void Join(int fd, const struct stat& file);
    // Out of the line (served, or given up).
    void Leave();
    bool inLine() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    quint64 ticket_ = 0;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    QElapsedTimer idle_;
};

// An exclusive lock on a folder, released by the system when its holder ends
// however it ends: an open-file-description lock on the folder's lock file,
// opened for writing (the kind a network file system passes on to its server),
// never through a link and only when it is a regular file. Only a user who may
// write the folder takes it, and the lock file lets in only those (the owner, the
// group where the folder is a group's; in a folder all may write, the owner
// alone): one who may only read the folder cannot hold back the saves of those
// who may. The folder itself is never locked. Nothing waits here: TryTake
// answers at once, and a caller that waits tries again as its own long
// operation does (the user sees it and may stop it); from its first try that
// finds the lock held to its take, the lock object keeps its place in the line
// (LockQueue), so that the takers of a folder are served in the order they
// came. A second holder, another process or another lock of this one, finds
// it Held.
class FolderLock {
public:
    enum class Try {
        Taken,        // held by this lock now
        Held,         // another holder has it: try again later
        CannotLock,   // this folder cannot be locked here (reason() says why): no one to wait for
    };
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // One try; Taken at once again when held already.
    Try TryTake();
    bool held() const { return state_ == Try::Taken; }
    // The answer of the last try (Held before the first).
    Try state() const { return state_; }
    // CannotLock: the system's reason, or what is wrong with the lock file.
    QString reason() const { return reason_; }
    // CannotLock because the file system cannot lock at all (no one else's doing).
    bool noLocks() const { return noLocks_; }
    QString folder() const { return folder_; }
    // Taken: the lock file held (the folder's, or its seat).
    QString heldPath() const { return heldPath_; }

private:
    QString folder_;
    int fd_ = -1;
    Try state_ = Try::Held;
    QString reason_;
    bool noLocks_ = false;
    QString heldPath_;
    LockQueue queue_;
};

// A lock file at gate taken as FolderLock takes its own: opened for writing,
// never through a link; when absent, made with access from the moment its name
// exists (an unnamed file, or one under a private name, given its group and
// mode, then linked or renamed to gate without replacing anything); put right
// at every take by whoever may (its owner, the administrator: through the open
// file, its group and mode made access again: a file made readable to all
// since, or one of a group's folder its group no longer writes, is closed to
// those who may not write the folder); and locked with an open-file-description
// lock on its first byte; the lock is had once the name is seen to name the
// file locked. Nothing is ever removed, replaced or followed, and no folder is
// locked. The lock may pass once to one second fixed name, its seat
// (SeatLockPath), for every taker: where someone who could open the gate only
// for reading holds it (a taker holds it for reading too until the seat is
// had), and where the gate is held for writing while it lets in more than the
// folder's writers (someone who may not write the folder may hold it; the
// seat is then taken without the gate); a holder of the gate goes on to the
// seat once the seat is there, and a gate that lets in more than the writers is
// never held alone. With queue, takers are served in the order they came
// (LockQueue). Held: a holder of ours has it.
// CannotLock, with reason naming the file, what is wrong there, its owner and
// what to do: something else than a regular file at either name (a link, a FIFO,
// a socket, a device, a folder); another user's file where all may write the
// folder; a lock file that cannot be opened; the seat held by someone who may
// not write the folder; names that changed at every round; and a file system
// that cannot lock at all (noLocks). Taken: the open file is fd (at path, the
// gate or the seat), its holder's to close (the file stays).
struct LockFileTaken {
    FolderLock::Try state = FolderLock::Try::Held;
    int fd = -1;
    QString path;
    QString reason;
    bool noLocks = false;        // CannotLock: the file system cannot lock
};
LockFileTaken TakeLockFile(const QString& gate, const LockFileAccess& access, LockQueue* queue = nullptr);
// The one name that takes the part of the lock file at gate once a reader holds
// it (gate and "-2").
QString SeatLockPath(const QString& gate);
// Called with the place (the gate or the seat) between a taker's open of a lock
// file and its lock ("opened"), and between its lock and its look at the seat,
// or its return ("locked"): a test widens the gap there. Unset: nothing.
extern Hook<void(const QString& place, const char* step)> LockPlaceGapHook;

// Tries lock until it is taken or cannot be, calling between() after each try
// that found it held: between() does the waiting (serves the window's events, a
// short sleep) and answers false to give up. The last try's answer.
FolderLock::Try WaitForFolderLock(FolderLock& lock, const std::function<bool()>& between);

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

// A copy of the file from, replaced whole at to by the same table (what stands
// at to is looked at first: another user's link, a FIFO, a device are refused in
// words). The copy gets the mode a new file gets (or keeps the replaced file's),
// and, where from may be run, the running bits the umask allows. False with the
// words or the system's reason in *error; to is then as it was.
bool CopyFileWhole(const QString& from, const QString& to, QString* error = nullptr);

// A file a writer of its own makes by name (a printer's PDF output), never at the
// user's name itself: the writer writes privateFile() (in the program's private
// temporary folder) and PutInPlace copies it whole to the name through the write
// check. What stands at the name is looked at first: another user's link, a FIFO,
// a socket, a device (or no folder at all) refuse the output in words
// (refusal()) before anything is written. The private file goes with the object.
class OutputByName {
public:
    explicit OutputByName(const QString& target);
    ~OutputByName();
    OutputByName(const OutputByName&) = delete;
    OutputByName& operator=(const OutputByName&) = delete;
    const QString& target() const { return target_; }
    const QString& privateFile() const { return private_; }
    // Why nothing may go to the name (what stands there and its owner); empty when
    // the output may go on.
    const QString& refusal() const { return refusal_; }
    // Puts what the writer wrote at the name. False with the words or the
    // system's reason in *error; the name is then as it was.
    bool PutInPlace(QString* error = nullptr);

private:
    QString target_, private_, refusal_;
};

// The new file is written under a hidden name beside the file (".name.ovx-save-"
// and six letters or digits), held by a lock while its save lives; a file a save
// killed before its end left is removed at the next save of the same file. A
// file replaced keeps its permissions when it is this user's own, a new one
// (or one replacing another user's file) is made 0666 less the umask, with the
// team's reading and writing the replaced file gave in a team's folder (given
// just before the rename: until then only its owner may open it); the target
// of a symbolic link of this user's is the file replaced; another user's link,
// or anything else than a regular file at the name, is refused in words
// (platform/writeplace.h has the table).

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
// replaced, judged on what stands there then (platform/writeplace.h): the mode
// and group of a regular file of this user's; else NewFileModeIn the folder
// and its group, with, in a team's folder, the team's reading and writing
// another member's file gave; never a FIFO's, a device's or a link target's.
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
                  // read), or another process holds the folder with a save's record
                  // beside the set (its moves under way; where the folder cannot lock,
                  // another instance here saving the set): a reader waits, or reads nothing
    Foreign,      // at the record's name stands a file this user may not read (another's,
                  // closed to this user), and no save's moves are left beside the set:
                  // the set is whole as it stands and may be read so; nothing was
                  // touched, and a save cannot put its record there. The detail is the
                  // record's place, then what stands there, its owner, group and mode,
                  // and what to ask; never a save cut short
    StickyLeft,   // the folder held here, a save cut short whose settling would move or
                  // remove another user's file in a folder with the sticky bit: nothing
                  // was touched, the set as it stands is whole and may be read so. The
                  // detail is that file, then the words naming the sticky bit, the
                  // file's owner and the folder's, and what to ask (a mixed set: Stuck)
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
// Appends bytes to path (created when missing), where platform/writeplace.h's
// table lets it: never through another user's link, never into a FIFO, a
// socket or a device. False on any failure, with the words (what stands there
// and its owner) or the system's reason in *error. The full-disk stand-in of the tests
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
