// The record of an update's moves in the program folder, and the recovery of an
// update that was cut short.
//
// The updater unpacks an update into a stage folder inside the program folder
// (".ovxfresh-stage-*", with "new/" holding the new files and "old/" the files they
// replace), syncs it, and writes this record (".ovxfresh-journal") before the first
// file moves. Each member's old file then gets a second name in "old/" (it is moved
// there only where the file system has no second names) while the new file is
// renamed over it, so that the name never goes missing. The record is removed only
// when every move is done (or undone) and synced. A record still there at a start
// means the moves were cut short (a kill, a power cut): the program and the
// updater both look for it at their start and finish the update or put the old
// files back, then say which.
//
// The record, its checks and the moves are those of every replacement of files
// together (saving/together.h: a plan of TogetherKind::Update); what is the
// update's own is here: the install's list of files as a plan, the program
// folder's lock, the recovery at a start and what it says.
#pragma once
#include "platform/hookslot.h"
#include "saving/saving.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
        Unlocked,    // there is a record, and the folder cannot be locked (detail says
                     // why): nothing was read or moved
    } kind = Nothing;
    QStringList names;   // the members (Completed), those whose old file is back (Restored),
                         // or those left (Partial)
    // Restored: files in the place of a member the update added, taken out and
    // kept (never removed): the place, then where it was kept.
    QList<QPair<QString, QString>> keptAside;
    // Restored: what was in the place of a file put back, neither nothing nor the
    // update's new file, kept first: the place, then where it was kept.
    QList<QPair<QString, QString>> displaced;
    QString detail;      // Damaged: where and what; Partial: the reason; Unlocked: why
    bool setAside = false;   // Damaged: the record was set aside (else it stays)
    QString aside;           // Damaged: where it was set aside (or was to go)
    QString asideWhy;        // Damaged, not set aside though refused: why it could not be
};
// Busy at once while an install or a recovery of another process holds the
// folder: a caller that waits tries again as its own long operation does, with
// the same lock (waiting, given: it keeps its place in the line of those
// waiting for the folder, and is held by it once the recovery is done). Nothing
// is followed through a symbolic link: a stage, its "new/" or "old/" or the record
// that is one is a broken rule.
class ProgramFolderLock;
UpdateRecovery RecoverInterruptedUpdate(const QString& folder, ProgramFolderLock* waiting = nullptr);

// The message of a recovery; empty for Nothing and Busy.
QString UpdateRecoveryMessage(const UpdateRecovery& recovery);

// Held while an update is installed or recovered: the program folder's lock
// (FolderLock, saving/saving.h), released by the system when its holder ends,
// however it ends. Tried once when made; held() is false when another holds it
// or the folder cannot be locked (state() tells which, reason() why). A caller
// that waits tries again (TryTake) as its own long operation does.
class ProgramFolderLock : public FolderLock {
public:
    explicit ProgramFolderLock(const QString& folder);
};

// Tests: renames the recovery makes (both paths in the file system's encoding);
// answers 0 on success like rename(2). Unset: rename(2).
inline Hook<int(const QByteArray& from, const QByteArray& to)> UpdateRecoveryRenameHook{
    "UpdateRecoveryRenameHook", HookNeed::TestSeam};
// Tests: the second names the recovery gives old files, like link(2). Unset: link(2).
inline Hook<int(const QByteArray& from, const QByteArray& to)> UpdateRecoveryLinkHook{
    "UpdateRecoveryLinkHook", HookNeed::TestSeam};
