// The record of an update's moves in the program folder, and the recovery of an
// update that was cut short.
//
// The updater unpacks an update into a stage folder inside the program folder
// (".ovxfresh-stage-*", with "new/" holding the new files and "old/" the files they
// replace), syncs it, and writes this record (".ovxfresh-journal") before the first
// file moves. Each member's old file then gets a second name in "old/" (it is moved
// there only where the file system has no second names) while the new file is
// renamed over it, so that the name never goes missing. The
// record is removed only when every move is done (or undone) and synced. A record
// still there at a start means the moves were cut short (a kill, a power cut): the
// program and the updater both look for it at their start and finish the update
// or put the old files back, then say which.
//
// The record, its checks and the moves are those of every replacement of files
// together (platform/filestogether.h); what is the update's own is here: the
// stage's places, the lock's wait, and what a start says.
#pragma once
#include "platform/hookslot.h"
#include "platform/savefile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// How long a start waits for an install or a recovery of another process.
inline constexpr int kUpdateLockWaitMs = 60000;

struct UpdateJournalMember {
    QString name;            // the file's name in the program folder (a base name)
    bool replaces = false;   // an old file of that name was there before the update
    friend bool operator==(const UpdateJournalMember&, const UpdateJournalMember&) = default;
};

struct UpdateJournal {
    QString stage;   // the stage folder's name in the program folder
    QList<UpdateJournalMember> members;   // in the order they are moved
    friend bool operator==(const UpdateJournal&, const UpdateJournal&) = default;
};

// The update as a plan of files replaced together in folder.
TogetherPlan UpdatePlanOf(const QString& folder, const UpdateJournal& journal);

// The record as bytes, in the one form of records of files replaced together
// (platform/filestogether.h): the stage, and a line per member.
QByteArray EncodeUpdateJournal(const UpdateJournal& journal);

struct UpdateJournalRead {
    bool ok = false;
    UpdateJournal journal;
    qint64 damageAt = -1;   // byte offset of the first line that is not sound
    QString damage;         // what is wrong there
};
// Reads the record, of that form or of the journal's earlier one. A record that
// is not whole (no "end", bytes after it), of another format, or that names
// anything but a stage folder or a plain file in the program folder is damaged:
// nothing of it is taken.
UpdateJournalRead DecodeUpdateJournal(const QByteArray& bytes);

// Where one member stands in the folder.
enum class MemberStand {
    Waiting,     // nothing moved yet: the new file in "new/", the old one (if any) in place
    Kept,        // the old file also under its second name in "old/", still in place
    Aside,       // the old file in "old/", the new one still in "new/", the place empty
    Installed,   // the new file in place (the old one, if any, in "old/")
    Unknown,     // none of the above: files missing or where no move puts them
};
struct MemberSurvey {
    UpdateJournalMember member;
    MemberStand stand = MemberStand::Unknown;
};
// Looks at the folder (without following symbolic links) for every member.
QList<MemberSurvey> SurveyUpdate(const QString& folder, const UpdateJournal& journal);

// What a recovery at a start found and did.
struct UpdateRecovery {
    enum Kind {
        Nothing,     // no record: nothing was cut short (left-over stages are cleared)
        Busy,        // an update is being installed right now: nothing is touched
        Completed,   // the update was finished
        Restored,    // the old files are back
        Partial,     // some members could be neither finished nor put back
        Damaged,     // the record cannot be read or breaks a rule (a name outside the
                     // folder, a stage that is a symbolic link): it was set aside
                     // as kUpdateJournalAsideName and nothing else was touched
    } kind = Nothing;
    QStringList names;   // the members (Completed), those whose old file is back (Restored),
                         // or those left (Partial)
    // Restored: files in the place of a member the update added, taken out and
    // kept (never removed): the place, then where it was kept.
    QList<QPair<QString, QString>> keptAside;
    QString detail;      // Damaged: where and what; Partial: the system's reason
    bool setAside = false;   // Damaged: the record was set aside (else it stays)
    QString aside;           // Damaged: where it was set aside (or was to go)
    QString asideWhy;        // Damaged, not set aside though refused: why it could not be
};
// Waits up to waitMs for an install or a recovery of another process to end; Busy
// when it has not by then. Nothing is followed through a symbolic link: a stage,
// its "new/" or "old/" or the record that is one is a broken rule.
UpdateRecovery RecoverInterruptedUpdate(const QString& folder, int waitMs = kUpdateLockWaitMs);

// The message of a recovery; empty for Nothing and Busy.
QString UpdateRecoveryMessage(const UpdateRecovery& recovery);

// Writes the record whole and synced under its name in folder: first as a synced
// draft, then renamed (by rename, rename(2) when unset) to its name, and the
// folder synced. False with the system's reason on failure (no record then).
bool WriteUpdateJournal(const QString& folder, const UpdateJournal& journal, QString* error = nullptr,
                        const std::function<int(const QByteArray& from, const QByteArray& to)>& rename = {});
// Removes the record once the moves it names are done or undone, after syncing
// the folder so that they cannot come back after a power cut.
bool RemoveUpdateJournal(const QString& folder);

// Held while an update is installed or recovered: the program folder's lock
// (platform/filestogether.h), released by the system when its holder ends,
// however it ends. Tries for up to waitMs while another holds it; held() is
// false when another still holds it or the folder cannot be locked (state()
// tells which, reason() why).
class ProgramFolderLock : public FolderLock {
public:
    explicit ProgramFolderLock(const QString& folder, int waitMs = 0);
};

// Tests: renames the recovery makes (both paths in the file system's encoding);
// answers 0 on success like rename(2). Unset: rename(2).
inline Hook<int(const QByteArray& from, const QByteArray& to)> UpdateRecoveryRenameHook{
    "UpdateRecoveryRenameHook", HookNeed::TestSeam};
// Tests: the second names the recovery gives old files, like link(2). Unset: link(2).
inline Hook<int(const QByteArray& from, const QByteArray& to)> UpdateRecoveryLinkHook{
    "UpdateRecoveryLinkHook", HookNeed::TestSeam};
