// Several files replaced as one, through a record written before the first of
// them moves: a set saved (its files side by side in the set's folder) and an
// update installed (its files in the program folder) both describe what they
// replace as one plan, and the record of that plan has one form, one writer and
// one reader here.
//
// Where each member's new file and its kept old file live follows from the kind
// of the plan alone, never from the record:
//   a set:     the new file ".name.ovx-new" and the kept one ".name.ovx-old", beside
//              the member in the set's folder; the record ".first.ovx-together";
//   an update: the new file in "<stage>/new/", the kept one in "<stage>/old/",
//              the stage a folder ".ovxfresh-stage-" and six letters or digits in
//              the program folder; the record ".ovxfresh-journal".
// A record is outside input when it is read back: it is taken only when every
// member is a plain name in the one folder, none of the names the replacement
// makes for itself, named once, of the set it is found beside; and when no place
// it would move a file to or from is a symbolic link (or the stage or its folders
// anything but folders). A record that breaks a rule moves nothing and is set
// aside under the name the kind gives it.
#pragma once
#include "platform/hookslot.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>
#include <memory>
#include <vector>

// Names of an update's record, its draft, where a refused one is set aside, and
// the beginning of its stage folder's name.
inline constexpr char kUpdateJournalName[] = ".ovxfresh-journal";
inline constexpr char kUpdateJournalDraftName[] = ".ovxfresh-journal.new";
inline constexpr char kUpdateJournalAsideName[] = ".ovxfresh-journal.refused";
inline constexpr char kUpdateStagePrefix[] = ".ovxfresh-stage-";

enum class TogetherKind { Set, Update };

struct TogetherMember {
    QString name;             // the file's name in the folder
    bool hasOld = false;      // an old file of that name is replaced (and kept until the end)
    qint64 size = -1;         // the new content's size and digest; -1 when not recorded
    QByteArray digest;
    qint64 oldSize = -1;      // the old content's; -1 when not recorded
    QByteArray oldDigest;
    friend bool operator==(const TogetherMember&, const TogetherMember&) = default;
};

struct TogetherPlan {
    TogetherKind kind = TogetherKind::Set;
    QString folder;   // the one folder of every member, absolute and clean
    QString stage;    // an update's stage folder, by its name in folder
    std::vector<TogetherMember> members;   // in the order they are moved; a set's first names its record
    friend bool operator==(const TogetherPlan&, const TogetherPlan&) = default;
};

// Where a member's files are: its place, its new file, its kept old file, and
// where an undo puts a file that replaced nothing ("name.ovx-undone" beside it,
// visible, so that the user finds what a message names).
struct TogetherPlaces {
    QString path, fresh, kept, undone;
};
TogetherPlaces TogetherPlacesOf(const TogetherPlan& plan, const QString& name);

// The record of a plan, its draft, and where it goes when it is refused. A set's
// are named after its first member (firstName); an update's are the program
// folder's own.
QString TogetherRecordPath(TogetherKind kind, const QString& folder, const QString& firstName = {});
QString TogetherDraftPath(TogetherKind kind, const QString& folder, const QString& firstName = {});
QString TogetherAsidePath(TogetherKind kind, const QString& folder, const QString& firstName = {});

// A name that stays inside the folder it is joined to: not empty, not "." or
// "..", no separator, no NUL.
bool IsPlainFileName(const QString& name);
// A name a plan may replace: plain, and none of the names a replacement of either
// kind makes for itself (hidden new, kept, record names; the update's record and
// stage; the folder's lock file; a save's claim where the folder cannot be locked).
bool IsTogetherMemberName(const QString& name);
// A stage folder's name as an install makes it.
bool IsUpdateStageName(const QString& name);
// The program folder's own files: the programs, the engine library, the picture
// reader and the settings. An update replaces them, but never adds one: a record
// that says it did is refused (an undo of the "addition" would take the file out).
bool IsProgramOwnFile(const QString& name);
// The same holds for every file an update installed: the install that finishes
// (or the start that finishes it) lists its files in the program folder
// (kUpdateInstalledName), and a record found there that calls one of them added
// is refused. A list that cannot be read lists nothing, and is never written
// over (what it names would be lost): no update's record is written beside it
// (WriteTogetherRecord answers EBADMSG), and a finished update leaves it as it is.
inline constexpr char kUpdateInstalledName[] = ".ovxfresh-installed";
QStringList UpdateInstalledFiles(const QString& folder);
// Empty when the list is absent or read; else its place and why it cannot be
// read, "place: why".
QString UpdateInstalledListProblem(const QString& folder);
// Adds a finished update's members to the list, which keeps only the files in
// the folder now. (Writing an update's record takes the files it adds off the
// list first: they are gone.)
void NoteUpdateInstalled(const TogetherPlan& plan);

// The record as bytes: a first line naming the form, the kind (and the stage),
// one line per member (its name percent-encoded of its bytes in the file system's
// encoding, the new content's size and digest, "replace" or "add", the old
// content's size and digest; "-" for what is not recorded), and "end".
QByteArray EncodeTogetherRecord(const TogetherPlan& plan);

struct TogetherRead {
    bool ok = false;
    TogetherPlan plan;
    qint64 damageAt = -1;   // byte offset of the first line that breaks a rule
    QString damage;         // what is wrong there
};
// Reads a record found in folder for a plan of kind (a set's: beside firstName,
// whose members may only be those of expected when it is given, by name). The
// earlier forms of either kind are read too and taken up under the same rules.
// Nothing of a record is taken unless the whole of it keeps them.
TogetherRead DecodeTogetherRecord(const QByteArray& bytes, TogetherKind kind, const QString& folder,
                                  const QString& firstName = {}, const QStringList& expected = {});

// Removes what a replacement cut short before its record leaves, of no use to
// anyone once there is no record: of a set's, the draft of its record and the
// hidden new files of the names given (its first naming the record), each only
// when it is a plain file with no other name of this user's or, in a team's
// folder, of another member's as a save makes it (IsTeamLeftover: what a save
// of ours wrote, whole or cut short in its writing), and the private names of moves without the flags that hold
// nothing or have another name; anything else found under those names (a kept
// old file, another user's file, a file taken whole) is kept under the
// member's visible undone name (the first member's for the private names) and
// told in *kept (hidden name, then where), or, where it cannot be moved, left.
// Of an update's, every stage folder (a link is never followed); while an
// update's record set aside is there, its stage stays for whoever looks at it.
// The caller holds the folder and has found no record; where the folder cannot
// be locked, inUse (when given) names the set's hidden files that a save under
// way may hold (what it touched lately): those are left as they are.
void RemoveTogetherLeftovers(TogetherKind kind, const QString& folder, const QStringList& names = {},
                             QList<QPair<QString, QString>>* kept = nullptr,
                             const std::function<bool(const QString& path)>& inUse = {});
// Removes the private names of moves without the flags that a cut left on a
// file that has another name still (the move was made; only its last step,
// the private name's removal, was not), and those made and never taken, before
// the record of a save cut short is settled: once the record goes, a private
// name that held it would be its only name, and taken for a stranger's file.
// The caller holds the folder (inUse as for RemoveTogetherLeftovers).
void RemoveTogetherSecondPrivateNames(const QString& folder, const std::function<bool(const QString& path)>& inUse = {});
// What a save is told when its record meets another save's (its place taken,
// or this one's draft gone): another instance saves the set at this moment,
// where the folder could not be locked; where this save held it (folderHeld),
// another program that takes no lock changed the set's files.
QString TogetherCollisionText(bool folderHeld = false);
// What RemoveTogetherLeftovers kept, for the save's notice; empty for nothing.
QString TogetherLeftoversKeptText(const QList<QPair<QString, QString>>& kept);

// The size and digest of the regular file at path, read without following a
// link, as a record gives them. False with errno when it is not one or cannot be read.
bool TogetherContentOf(const QString& path, qint64* size, QByteArray* digest);
// Removes the regular file at path when it holds size bytes of that digest (as
// TogetherContentOf gives them), and only the very file read, never one put at
// its name since. Whether it went.
bool RemoveFileHolding(const QString& path, qint64 size, const QByteArray& digest);

// Looks at the places of a plan without following a symbolic link: empty when
// each is nothing or what a replacement leaves there (a regular file; an update's
// stage, new/ and old/ folders; an update's place and kept file may be a link it
// replaces as a link), else the place and what is wrong, "place: why".
QString CheckTogetherPlaces(const TogetherPlan& plan);

// Writes the record whole and synced: a draft first, renamed to the record's name
// (by rename, rename(2) when unset), and the folder synced. 0, or the errno of the
// step that failed: there is then no record and no draft.
int WriteTogetherRecord(const TogetherPlan& plan,
                        const std::function<int(const QByteArray& from, const QByteArray& to)>& rename = {});
// Removes the record once its moves are done or undone, the folder synced before
// and after. 0 or the errno.
int RemoveTogetherRecord(const TogetherPlan& plan);

// What was found where a plan's record would be.
struct TogetherFound {
    enum Kind {
        None,         // no record
        Plan,         // a record that keeps every rule: plan holds it
        Unreadable,   // a record that could not be read now (or kept changing while it
                      // was read): it stays, untouched
        Refused,      // a record that breaks a rule: set aside (setAside) and nothing else touched
    } kind = None;
    TogetherPlan plan;
    QString record;          // the record's path
    QString aside;           // where a refused one went (or was to go)
    QString asideWhy;        // Refused and not set aside: what is in the way, or the system's reason
    QString where;           // Refused: the record or the place that breaks a rule; Unreadable: the record
    qint64 damageAt = -1;    // Refused within the record's bytes: the offset
    QString why;             // what is wrong, or the system's reason
    bool setAside = false;
    // Unreadable: what stands at the record's name is a file this user may not
    // open (another's, closed to this user): why names it, its owner, group and
    // mode, and what to ask. It is never told as a save cut short, nor moved.
    bool shut = false;
    qint64 changedNs = -1;   // not None: the latest of the modification and change times of the
                             // file read (of what stands at the name, where none was read), ns
};
// Reads and checks the record of a plan of kind in folder, and sets it aside when
// it breaks a rule: the very file read, never over anything (a record put at its
// name since is left for the next look). The caller holds the folder; one that
// does not (lookOnly) only looks: a record that breaks a rule is told Refused
// and stays where it is (setAside false, asideWhy empty).
TogetherFound FindTogetherRecord(TogetherKind kind, const QString& folder, const QString& firstName = {},
                                 const QStringList& expected = {}, bool lookOnly = false);

// Whether any of a set's members (names) has a file of a save's moves at its
// hidden names beside it (a new file not yet in place, an old one kept): while
// none has, no save's moves are left, and the set as it stands is whole.
bool TogetherMovesLeft(const QString& folder, const QStringList& names);

// The seams of the steps, for tests; unset, the system's own calls. step is told
// of each step about to be taken ("finish" or "undo" for a member, "clean" at the
// end) and its file, and fails it with the errno it answers when not 0; rename
// and link answer like rename(2) and link(2).
struct TogetherSeams {
    std::function<int(const QString& step, const QString& path)> step;
    std::function<int(const QByteArray& from, const QByteArray& to)> rename;
    std::function<int(const QByteArray& from, const QByteArray& to)> link;
    // Called between the look at what stands in a member's place and its move out
    // of the place (going back, or forward over a kept old file).
    std::function<void(const QString& place)> checked;
};

enum class TogetherWay {
    Either,      // forward when every new file is at hand (or in place), else back
    Back,        // every old file back
    OwnEither,   // as Either, for the moves this process makes now, holding the folder,
                 // from the new files it has just written: going back, a file it put
                 // where nothing was returns to its new name (and goes with the rest)
};
struct TogetherSettled {
    enum Kind {
        Finished,   // every new file in place
        Undone,     // every old file back
        Stuck,      // neither: the record stays for the next look
    } kind = Finished;
    QStringList left;    // Stuck: the members neither whole old nor whole new
    // Undone: the members whose kept old file this look put back, and the files
    // that replaced nothing, taken out of their places and kept: place, then where.
    QStringList restored;
    QList<QPair<QString, QString>> keptAside;
    // Undone: what was in the place of a member whose old file went back, when it
    // was neither nothing nor the new content the record gives: kept first, place
    // then where.
    QList<QPair<QString, QString>> displaced;
    // Undone, a set's: a member whose old file is gone (its put-back made, and a
    // file written at its place after it) and whose place holds a file that is
    // neither its old nor its new content: that file stays in its place, where
    // its writer put it, and a copy of it is kept; place, then the copy.
    QList<QPair<QString, QString>> copied;
    // What a file system without renameat2's flags, second names or the swap
    // left unpromised: a move made by a plain rename after a look (a file put
    // at its target in that instant is replaced), and an old file moved aside
    // before its new one came (its place empty for that moment: only where the
    // disk gives no second names and cannot swap).
    bool plainRenames = false;
    bool placeEmptied = false;
    QString failed;      // the place of the first step that failed, if one did
    int err = 0;         // and its errno (0: none failed)
    QString why;         // what was wrong there, where no errno tells it (an own
                         // save's new file gone before its move: err 0, failed its place)
};
// Moves a plan's files forward or back, and on Finished or Undone removes the
// record and what is left beside the members. Renames only, so that no member is
// ever absent, and none over a file that is not known to be kept or expendable:
// an old file in place is kept by a second name (where the file system has none,
// or the file can have no more, by the swap; without the swap, by a copy where
// the disk gives other files second names, and moved aside only where it gives
// none) before the new one is renamed over it, and the new one goes only over
// the old one so kept, or where nothing is. A copy is known by its content
// (another file, with no other name, of what the place holds): the new file
// goes over the place only while a look finds there the file copied, going
// back the copy goes while the place still holds that file's content, and one
// cut short by a kill (the first bytes of the old content the place holds)
// goes before any move. Going back, the kept file
// goes only over the new content the record gives, or where nothing is; anything
// else in the place is kept under its undone name first. A kept file that is not
// what the replacement kept (not a regular file, or of another content than the
// record gives, or one with other names, which may be outside the folder) never
// goes back, unless it is the very file (by its disk and inode) this settle
// kept a moment ago: the member is left. Whatever else stands at a kept name
// (a folder or file put there meanwhile) never goes into a member's place. A file in the place of a member that replaced nothing is kept
// under its undone name (never removed: the record may be wrong about it). A
// forward move that fails turns back. Where a file goes over another, it swaps
// names with it in one step (where the file system can) and the file that left
// the place is checked to be the one looked at (the old one kept, or the new
// content read): one put there in between is kept (going back, under its undone
// name) or swapped back (going forward, and the moves turn back), never
// replaced. Going forward, a file in the place that is not the old content the
// record gives (one put or written there since) is kept under its undone name
// and told (displaced), never under a hidden name. Going back, a set's member
// whose old file is gone while its place holds a file that is neither old nor
// new (written there after its put-back's swap) holds the rest back no longer:
// that file stays and a copy of it is kept (copied), so that the set is never
// stuck for it. Repeatable from any point: a member
// already moved is passed over (told by its content where the record gives it,
// else by where its files are). The caller holds the folder and has checked the
// plan's places.
TogetherSettled SettleTogether(const TogetherPlan& plan, TogetherWay way, const TogetherSeams& seams = {});
// The last step either way: the record and the files left beside the members
// (kept, new, an update's stage) go. A record that tells a member in place by its
// content goes last, so that it never outlives the files it names; one that
// cannot goes first, so that it is never read against a half-cleared stage.
// A set's hidden file left that is neither the old nor the new content (an old
// file written into after it left its place) is kept under the place's undone
// name and told in *keptAside (place, then where).
void ClearTogether(const TogetherPlan& plan, const TogetherSeams& seams = {},
                   QList<QPair<QString, QString>>* keptAside = nullptr);

// Tests: a file system without second names: when set and it answers a non-zero
// errno (EPERM, as exFAT and FAT answer) for a link, that link answers so.
extern Hook<int(const QByteArray& from, const QByteArray& to)> LinkRefusedHook;
// Tests: a file system without modes: when set and it answers a non-zero errno
// (EPERM, as FAT answers) for a mode change of a file a replacement writes,
// that change answers so.
extern Hook<int(mode_t mode)> ChmodRefusedHook;
// Tests: called between the steps of RenameNoReplace's fall-back ("linked",
// "taken", "looked") with from and the name the step made or looked at.
extern Hook<void(const char* step, const QString& from, const QString& to)> NoReplaceStepHook;
// Tests: a file system that refuses renameat2's flags (no-replace, exchange), as
// network file systems answer: when set and it answers a non-zero errno (EINVAL,
// ENOSYS) for the flags, that move answers so without being tried.
extern Hook<int(unsigned flags)> RenameFlagsRefusedHook;
// Moves from to base or, when something is there, to the first free of base-2,
// base-3, ... up to a bound, then to base and a random tail, never over
// anything: the name it went to, or empty with *why (the system's reason, or
// that no name was free). move stands in for RenameNoReplace when given.
QString RenameToFreeName(const QString& from, const QString& base, QString* why,
                         const std::function<int(const QString& from, const QString& to)>& move = {});

// Writes bytes as the whole of a new file at path and syncs it: 0, or the errno
// of the step that failed (the file is then removed). What a write of ours cut
// short left at path goes first (unless clearOwnLeftover is false: a caller
// that has cleared the name itself, and where the folder cannot be locked would
// take another save's file under way for one), anything else stays (EEXIST),
// and the file is made new, never through a link. It is created as any save
// creates a file (0666 less the umask) unless mode is given (mode < 0: none).
// Until then only its owner may open it.
int WriteSyncedNewFile(const QString& path, const QByteArray& bytes, int mode = -1, bool clearOwnLeftover = true);
// The mode of a file a set's save makes in folder that its user's other
// programs read back (base: the mode it is made with). In a group's folder
// (one its group may write, with the set-group-ID bit or without, as a team
// shares one) the group gets reading and writing, and the file is made the
// folder's group's (GiveFolderGroup), so that another member's open can finish
// the save as the saver's own would; in a set-group-ID folder its group only
// reads, reading; others nothing more than base.
int GroupShareMode(const QString& folder, int base);

