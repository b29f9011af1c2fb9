// A set's save (ReplaceFilesTogether) and its recovery (RecoverFilesTogether):
// the steps of one save in their order, the folder held from the first to the
// last, and what the user is told of each outcome. The moves themselves are
// settle.cpp's, the record record.cpp's, the lock folderlock.cpp's (held in a
// process through setlock.cpp), the claims where the folder cannot be locked
// saverclaim.cpp's, the shared words setwords.cpp's.
#include "saving/saving.h"
#include "platform/entrykind.h"
#include "saving/shared.h"
#include "platform/accessrefused.h"
#include "platform/hookslot.h"
#include "platform/plainfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using together::Native;

Hook<int(const QString& step, const QString& path)> FilesTogetherStepHook{"FilesTogetherStepHook",
                                                                           HookNeed::TestSeam};
Hook<void(const QString& place)> FilesTogetherCheckedHook{"FilesTogetherCheckedHook", HookNeed::TestSeam};
Hook<void(const QString& record)> FilesTogetherLookHook{"FilesTogetherLookHook", HookNeed::TestSeam};

// ---- Several files as one ----------------------------------------------------

namespace {

// A set's replacement names at most this many files.
constexpr size_t kMaxMembers = 64;

int StepFault(const char* step, const QString& path)
{
    return FilesTogetherStepHook ? FilesTogetherStepHook(QString::fromLatin1(step), path) : 0;
}

// One file of a replacement, as its record holds it, with its places.
struct Member : TogetherMember {
    QString path, fresh, kept;
};

TogetherPlan SetPlan(const QString& dir, const std::vector<Member>& members = {})
{
    TogetherPlan plan;
    plan.kind = TogetherKind::Set;
    plan.folder = dir;
    for (const Member& m : members)
        plan.members.push_back(m);
    return plan;
}

Member MemberOf(const TogetherPlan& plan, const TogetherMember& from)
{
    Member m;
    static_cast<TogetherMember&>(m) = from;
    const TogetherPlaces places = TogetherPlacesOf(plan, from.name);
    m.path = places.path;
    m.fresh = places.fresh;
    m.kept = places.kept;
    return m;
}

Member MemberOf(const QString& dir, const QString& name)
{
    TogetherMember m;
    m.name = name;
    return MemberOf(SetPlan(dir), m);
}

// A refusal for want of access names what stands in the way, its owner, group
// and mode, and what to ask (RefusalReason).
QString Failure(const QString& path, int err)
{
    return path + QStringLiteral("\r\n") + RefusalReason(path, err);
}

// What a folder's sticky bit keeps this user from doing with path (the entry
// st, another user's) that a save or its settling must do: the bit, whose the
// entry is, and what to ask. what says what the entry is to the set; ask, the
// step its owner takes that clears the way (empty: open or save the set, which
// finishes or removes a save of theirs cut short).
QString StickyInTheWayText(const QString& path, const struct stat& folder, const struct stat& st, const QString& what,
                           const QString& ask = {})
{
    const QString dir = QFileInfo(path).absolutePath();
    const QString owner = UserNameOf(st.st_uid), folderOwner = UserNameOf(folder.st_uid);
    const QString orFolderOwner = folder.st_uid == st.st_uid
        ? QStringLiteral(" (власника теки), або зняти біт sticky (chmod -t %1)").arg(dir)
        : QStringLiteral(", або власника теки (%1) зняти біт sticky (chmod -t %2)").arg(folderOwner, dir);
    const QString step = ask.isEmpty() ? QStringLiteral("відкрити або зберегти набір самому (це завершить чи прибере "
                                                        "його збереження)")
                                       : ask;
    return QStringLiteral("%1 — %2 користувача %3. У теці %4 стоїть біт sticky (права %5): перейменувати, замінити чи "
                          "прибрати файл у ній може лише його власник або власник теки (%6), тож звідси цього "
                          "не зробити, і нічого не змінено. Попросіть %3 %7%8.")
        .arg(path, what, owner, dir, QString::number(folder.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')),
             folderOwner, step, orFolderOwner);
}

// Whether a member's place holds the content bytes this save gives it.
bool HoldsItsNewContent(const Member& m, const QByteArray& bytes)
{
    qint64 size = -1;
    QByteArray digest;
    return TogetherContentOf(m.path, &size, &digest) && size == bytes.size() && digest == together::Digest(bytes);
}

// What stands at a name a set's save takes for itself (a new file's, a kept
// file's, its record's or draft's) once the leftovers it may clear are gone,
// or what stands in a member's place that the save may not go over (anything
// but a regular file, or another user's in a sticky folder this user does not
// own): the place, a line break and the words, naming it, its owner and what
// to do; empty where nothing is in the way. Looked at first before the save
// changes any file (early: what no clearing could take away, another user's
// entries in a sticky folder among them), and again once it has cleared what
// it may: nothing is written, moved or left by a save refused so.
QString InTheWayOfSave(const std::vector<Member>& members, const std::vector<QByteArray>& bytes, const QString& dir,
                       bool recordToo, bool early, const std::function<bool(const QString&)>& inUse)
{
    struct stat folder {};
    if (::stat(Native(dir).constData(), &folder) != 0)
        return {};
    const auto look = [&](const QString& path, struct stat* st) {
        return ::lstat(Native(path).constData(), st) == 0 && !(inUse && inUse(path));
    };
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        struct stat st {};
        if (!look(m.path, &st))
            continue;
        // A link too (once a save cut short before is settled, which a link
        // in a place never stops): the save never writes through it nor
        // replaces it.
        if (!S_ISREG(st.st_mode) && !(early && S_ISLNK(st.st_mode)))
            return QStringLiteral("на місці файлу набору %1 стоїть %2 (власник — %3), а не файл, тож набір не "
                                  "збережено і жоден файл не змінено. Приберіть %4 з цього місця (чи попросіть про це "
                                  "власника) і збережіть ще раз.")
                .arg(m.path, EntryKindText(st.st_mode), UserText(st.st_uid),
                     EntryKindIt(st.st_mode));
        // A place that already holds this save's content is not moved at all
        // (its member counts as in place): the sticky bit keeps nothing here.
        if (S_ISREG(st.st_mode) && StickyKeepsOut(folder, st) && !HoldsItsNewContent(m, bytes[i]))
            return m.path + QStringLiteral("\r\n") +
                   StickyInTheWayText(m.path, folder, st, QStringLiteral("файл набору"));
    }
    QStringList hidden;
    if (recordToo)
        hidden << TogetherRecordPath(TogetherKind::Set, dir, members.front().name)
               << TogetherDraftPath(TogetherKind::Set, dir, members.front().name);
    for (const Member& m : members)
        hidden << m.fresh << m.kept;
    for (const QString& path : hidden) {
        struct stat st {};
        if (!look(path, &st))
            continue;
        // No record beside it: no save of its owner's is cut short here, and
        // neither their open nor their save takes it away; they remove it.
        if (StickyKeepsOut(folder, st))
            return StickyInTheWayText(
                path, folder, st,
                QStringLiteral("%1, що %2 на одному з прихованих місць, які збереження набору бере для себе")
                    .arg(EntryKindText(st.st_mode), EntryKindAgrees(st.st_mode, QStringLiteral("лишився"),
                                                                    QStringLiteral("лишилася"),
                                                                    QStringLiteral("лишилося"))),
                QStringLiteral("прибрати %1 (%2)")
                    .arg(EntryKindIt(st.st_mode),
                         RemoveCommandText(path, st.st_mode)));
        if (early)
            continue;   // cleared, or kept aside under a visible name and told, with the leftovers
        return QStringLiteral("на місці %1, яке збереження набору бере для себе, стоїть %2 (власник — %3), і програма "
                              "не прибирає %4 сама, тож набір не збережено і жоден файл не змінено. Приберіть %4 (%5; чи "
                              "попросіть про це власника) і збережіть ще раз.")
            .arg(path, EntryKindText(st.st_mode), UserText(st.st_uid),
                 EntryKindIt(st.st_mode),
                 RemoveCommandText(path, st.st_mode));
    }
    return {};
}

// Where the folder's sticky bit keeps this user from moving or removing a file
// that settling a record must move or remove (another user's, in a folder not
// this user's): the words, the file on their first line; empty otherwise.
// Nothing of such a record is then moved here: a settle that stopped half way
// would leave the set mixed.
QString StickyBlocksSettling(const TogetherPlan& plan, const QString& record)
{
    struct stat folder {};
    if (::stat(Native(plan.folder).constData(), &folder) != 0 || !(folder.st_mode & S_ISVTX))
        return {};
    QStringList names{record};
    for (const TogetherMember& m : plan.members) {
        const TogetherPlaces p = TogetherPlacesOf(plan, m.name);
        names << p.path << p.fresh << p.kept;
    }
    for (const QString& path : names) {
        struct stat st {};
        if (::lstat(Native(path).constData(), &st) == 0 && StickyKeepsOut(folder, st))
            return path + QStringLiteral("\r\n") +
                   StickyInTheWayText(path, folder, st,
                                      QStringLiteral("%1 перерваного збереження набору (його запис — %2)")
                                          .arg(EntryKindText(st.st_mode), record));
    }
    return {};
}

// The test seam of each step of the moves.
TogetherSeams StepSeams()
{
    TogetherSeams seams;
    if (FilesTogetherStepHook)
        seams.step = [](const QString& step, const QString& path) { return FilesTogetherStepHook(step, path); };
    if (FilesTogetherCheckedHook)
        seams.checked = [](const QString& place) { FilesTogetherCheckedHook(place); };
    return seams;
}

// The member that stays neither old nor new, and why.
QString StuckDetail(const TogetherPlan& plan, const TogetherSettled& settled)
{
    if (!settled.why.isEmpty())
        return settled.failed + QStringLiteral("\r\n") + settled.why;
    if (settled.err != 0)
        return Failure(settled.failed, settled.err);
    // A member neither old nor new with no step failed: what stands in its place
    // is not what the record gives, and the old file is not where it was kept.
    const TogetherPlaces p = TogetherPlacesOf(plan, settled.left.value(0));
    const QString record = TogetherRecordPath(plan.kind, plan.folder, plan.members.front().name);
    const auto member = std::find_if(plan.members.cbegin(), plan.members.cend(),
                                     [&](const TogetherMember& m) { return m.name == settled.left.value(0); });
    qint64 size = -1;
    QByteArray digest;
    const bool holdsNew = member != plan.members.cend() && member->size >= 0 &&
                          TogetherContentOf(p.path, &size, &digest) && size == member->size && digest == member->digest;
    const QString inPlace = holdsNew ? QStringLiteral("на місці %1 стоїть новий файл набору")
                            : together::KindAt(p.path) != 0 ? QStringLiteral("на місці %1 стоїть файл, що не є ні попереднім, ні "
                                                              "новим файлом набору")
                                             : QStringLiteral("файлу %1 немає");
    return p.path + QStringLiteral("\r\n") + inPlace.arg(p.path) +
           QStringLiteral(", а попереднього файлу (%2) немає, тож перерване збереження не вдається ні завершити, ні "
                          "скасувати. Перевірте %1; щоб іти далі, видаліть запис %3 — файли набору залишаться такими, як є.")
               .arg(p.path, p.kept, record);
}

// The set's folder as the record and the lock know it.
QString FolderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

}  // namespace

namespace {

// What a set's save in a folder that cannot be locked is told when it meets
// another save's files, by what the claims say of it.
QString UnlockedCollisionText(const together::OtherSavers& others)
{
    if (others.running)
        return TogetherCollisionText();
    QStringList hosts;
    for (const QString& host : others.unseen)
        if (!host.isEmpty() && !hosts.contains(host))
            hosts << QStringLiteral("«%1»").arg(host);
    return FilesTogetherUnseenSaveText(hosts.join(QStringLiteral(", ")));
}

}  // namespace

namespace {

// The recovery, with the folder held.
// What a recovery kept and where, for its message: place, then where.
struct KeptFiles {
    QList<QPair<QString, QString>> aside, displaced, copied;
    bool shut = false;   // the record's place holds a file closed to this user
};

enum class SetAsItStands { New, Old, Mixed };

// Sets aside another user's file closed to this user at a record's name (see
// Recover): the very file looked at, moved whole to a free name beside base
// (put back, never over anything, when another came between), and only where
// the folder's sticky bit lets this user move it. Whether it went: *aside
// where, *why what it was.
bool SetShutRecordAside(const QString& record, const QString& base, QString* aside, QString* why)
{
    struct stat folder {}, seen {}, moved {};
    if (::stat(Native(FolderOf(record)).constData(), &folder) != 0 ||
        ::lstat(Native(record).constData(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid == ::geteuid() ||
        StickyKeepsOut(folder, seen))
        return false;
    QString failed;
    *aside = RenameToFreeName(record, base, &failed);
    if (aside->isEmpty())
        return false;
    if (::lstat(Native(*aside).constData(), &moved) != 0 || moved.st_dev != seen.st_dev || moved.st_ino != seen.st_ino) {
        RenameNoReplace(*aside, record);   // not the file looked at: back where it was
        return false;
    }
    SyncToDisk(FolderOf(record));
    *why = QStringLiteral("файл, який вам не можна прочитати (власник — %1, група — %2, права — %3), а не запис "
                          "збереження цієї програми")
               .arg(UserText(seen.st_uid), GroupText(seen.st_gid),
                    QString::number(seen.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    return true;
}
SetAsItStands LookAtMembers(const TogetherPlan& plan);

// Where the folder cannot be locked, inUse names the hidden files a save
// under way may hold, and recordHeld judges a record read beside the set (by
// the latest change of the very file read) as one a save under way holds.
// A record whose settling the folder's sticky bit keeps from this user (see
// StickyBlocksSettling) moves nothing: the set is told as it stands (whole:
// StickyLeft; else Stuck), the words in *detail and in *stickyBlocked.
FilesTogetherRecovery Recover(const QString& firstPath, const QStringList& expected, QString* detail, KeptFiles* kept,
                              const std::function<bool(const QString&)>& inUse = {},
                              const std::function<bool(qint64 changedNs)>& recordHeld = {},
                              QString* stickyBlocked = nullptr)
{
    const QString dir = FolderOf(firstPath);
    const QString firstName = QFileInfo(firstPath).fileName();
    const auto say = [detail](const QString& text) {
        if (detail)
            *detail = text;
    };
    // The record is read and checked, and set aside when it breaks a rule: such
    // a record moves and deletes nothing, and the files stay as they are.
    // Where the folder cannot be locked, a save under way may write its record
    // at any moment, a look at the name before the read among them: the record
    // is judged as read (only looked at first), and one a save under way holds
    // is that save's, never set aside nor settled here.
    if (FilesTogetherLookHook)
        FilesTogetherLookHook(TogetherRecordPath(TogetherKind::Set, dir, firstName));
    TogetherFound found = FindTogetherRecord(TogetherKind::Set, dir, firstName, expected, bool(recordHeld));
    if (recordHeld && found.kind != TogetherFound::None && recordHeld(found.changedNs)) {
        say(found.record);
        return FilesTogetherRecovery::Busy;
    }
    // A move cut short just before its private name went (on a disk with
    // second names but not the flags): that name goes first, while the file
    // has the other.
    RemoveTogetherSecondPrivateNames(dir, inUse);
    if (recordHeld && found.kind == TogetherFound::Refused) {
        // Set aside now: the file read again, and only while it breaks a rule.
        found = FindTogetherRecord(TogetherKind::Set, dir, firstName, expected);
        if (found.kind == TogetherFound::Plan) {   // another record since: a save's under way
            say(found.record);
            return FilesTogetherRecovery::Busy;
        }
    }
    const QString& record = found.record;
    switch (found.kind) {
    case TogetherFound::None:
        return FilesTogetherRecovery::None;
    case TogetherFound::Unreadable:
        say(record + QStringLiteral("\r\n") + found.why);
        kept->shut = found.shut;
        // Another's file closed to this user: with no save's moves beside the
        // set, whole as it stands; no save of ours wrote it (a record is made
        // for the folder's writers to read), and it is set aside as anything
        // else at the name is, where the folder lets this user move it; else
        // named. With moves beside the set it may be a save cut short.
        if (found.shut && !TogetherMovesLeft(dir, expected.isEmpty() ? QStringList{firstName} : expected)) {
            if (QString aside, why; SetShutRecordAside(record, found.aside, &aside, &why)) {
                say(record + QStringLiteral("\r\n") + why + QStringLiteral("\r\n") + aside);
                return FilesTogetherRecovery::Refused;
            }
            return FilesTogetherRecovery::Foreign;
        }
        return FilesTogetherRecovery::Stuck;
    case TogetherFound::Refused:
        // Set aside or not, a refused record moved nothing: said as what it is.
        say(record + QStringLiteral("\r\n") +
            (found.where == record ? found.why : QStringLiteral("«%1» ").arg(found.where) + found.why) +
            QStringLiteral("\r\n") + found.aside + (found.setAside ? QString() : QStringLiteral("\r\n") + found.asideWhy));
        return found.setAside ? FilesTogetherRecovery::Refused : FilesTogetherRecovery::RefusedInPlace;
    case TogetherFound::Plan:
        break;
    }
    // Another member's files in a sticky folder: not this user's to move.
    if (const QString blocked = StickyBlocksSettling(found.plan, record); !blocked.isEmpty()) {
        if (stickyBlocked)
            *stickyBlocked = blocked;
        say(blocked);
        return LookAtMembers(found.plan) == SetAsItStands::Mixed ? FilesTogetherRecovery::Stuck
                                                                 : FilesTogetherRecovery::StickyLeft;
    }
    // Forward when every new file is whole, under its hidden name or already in
    // place; else the old files come back from where they were kept.
    const TogetherSettled settled = SettleTogether(found.plan, TogetherWay::Either, StepSeams());
    if (settled.kind == TogetherSettled::Stuck) {
        say(StuckDetail(found.plan, settled));
        return FilesTogetherRecovery::Stuck;
    }
    *kept = {settled.keptAside, settled.displaced, settled.copied};
    QStringList paths;
    for (const TogetherMember& m : found.plan.members)
        if (settled.kind == TogetherSettled::Finished || settled.restored.contains(m.name))
            paths << TogetherPlacesOf(found.plan, m.name).path;
    say(paths.join(QStringLiteral("\r\n")));
    return settled.kind == TogetherSettled::Finished ? FilesTogetherRecovery::Finished : FilesTogetherRecovery::Undone;
}

// The members of a replacement of paths: every file beside the first, each named
// once, none of the names a replacement makes for itself. False with *why.
bool MembersOf(const std::vector<QString>& paths, std::vector<Member>* members, QString* why)
{
    const QString dir = FolderOf(paths.front());
    QSet<QString> names;
    for (const QString& p : paths) {
        const QString name = QFileInfo(p).fileName();
        if (FolderOf(p) != dir || !IsTogetherMemberName(name) || names.contains(name)) {
            *why = Failure(p, EINVAL);
            return false;
        }
        names.insert(name);
        members->push_back(MemberOf(dir, name));
    }
    return true;
}

// A refusal whose first line is the path its words name already: the words
// alone, so that the path is said once.
QString PathOnce(const QString& text)
{
    const qsizetype end = text.indexOf(QStringLiteral("\r\n"));
    if (end <= 0)
        return text;
    const QString first = text.left(end), rest = text.mid(end + 2);
    return rest.contains(first) ? rest : text;
}

// Adds text (when there is any) to *notice (when given), a line of its own.
void AddNotice(QString* notice, const QString& text)
{
    if (notice && !text.isEmpty())
        *notice += (notice->isEmpty() ? QString() : QStringLiteral("\r\n")) + text;
}

// A replacement cut short before is settled first, so that its record never
// speaks of the files of this one. False with *why when it stays.
bool SettleEarlier(const std::vector<Member>& members, QString* notice, QString* why,
                   const std::function<bool(const QString&)>& inUse,
                   const std::function<bool(qint64 changedNs)>& recordHeld, const std::function<QString()>& collision)
{
    QStringList names;
    for (const Member& m : members)
        names << m.name;
    QString settled, blocked;
    KeptFiles kept;
    const FilesTogetherRecovery recovery =
        Recover(members.front().path, names, &settled, &kept, inUse, recordHeld, &blocked);
    if (!blocked.isEmpty()) {
        *why = blocked;   // another member's save cut short, in a sticky folder: theirs to settle
        return false;
    }
    switch (recovery) {
    case FilesTogetherRecovery::None:
        return true;
    case FilesTogetherRecovery::Finished:
        AddNotice(notice, FilesTogetherMetText(kept.displaced));
        return true;
    case FilesTogetherRecovery::Undone:
        AddNotice(notice, FilesTogetherKeptText(kept.aside, kept.displaced, kept.copied));
        return true;
    case FilesTogetherRecovery::Refused:
        AddNotice(notice, FilesTogetherRefusedText(settled));
        return true;
    case FilesTogetherRecovery::RefusedInPlace:
        // Its name is the one this save's record takes: it is not written over.
        *why = members.front().path + QStringLiteral("\r\n") + FilesTogetherRefusedText(settled);
        return false;
    case FilesTogetherRecovery::Stuck:
        *why = settled + (kept.shut ? QStringLiteral("\r\nНабір не збережено, жоден його файл не змінено.")
                               : QStringLiteral("\r\n") + together::ReasonOf(EBUSY));
        return false;
    case FilesTogetherRecovery::StickyLeft:   // another user's save cut short: theirs to settle
        *why = settled;
        return false;
    case FilesTogetherRecovery::Foreign:
        // Its name is the one this save's record takes: the save changes nothing.
        *why = settled + QStringLiteral("\r\nНабір не збережено, жоден його файл не змінено.");
        return false;
    case FilesTogetherRecovery::Busy:
        // Another save's record, under way: this save changes nothing.
        *why = settled + QStringLiteral("\r\n") + collision();
        return false;
    }
    return true;
}

// Whether something stands at path that a save touched less than
// kUnlockedLeftoverAgeS before now on the folder's clock (written, renamed or
// given a second name since; one stamped later than now too).
bool TouchedLately(const QString& path, qint64 nowNs)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return false;
    return nowNs - std::max(together::NsOf(st.st_mtim), together::NsOf(st.st_ctim)) < together::UnlockedLeftoverAgeNs();
}

// Whether something stands at path that was written, renamed or given a
// second name at sinceNs or later, on the folder's clock.
bool TouchedSince(const QString& path, qint64 sinceNs)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 &&
           std::max(together::NsOf(st.st_mtim), together::NsOf(st.st_ctim)) >= sinceNs;
}

// Where the folder cannot be locked because its file system cannot lock: this
// process's claim beside the set, what the others' claims say, and which of
// the set's hidden files are another save's work under way (touched lately,
// unless every other claim is of a process gone).
struct UnlockedClaim {
    QString dir, firstName;
    std::unique_ptr<together::SaverClaim> claim;
    together::OtherSavers others;
    int err = 0;
    UnlockedClaim(const QString& dir, const QString& firstName)
        : dir(dir), firstName(firstName), claim(std::make_unique<together::SaverClaim>(dir, firstName))
    {
        err = claim->err();
        if (err == 0)
            others = together::LookAtOtherSavers(dir, firstName, claim->path(), claim->madeNs());
    }
    bool InUse(const QString& path) const
    {
        if (err != 0 || !TouchedLately(path, claim->madeNs()))
            return false;
        // A private name of a move may be any save's in the folder, of this set
        // or not; a file touched since this claim was made is a save's that
        // began after the look at the others, never a gone one's leftover.
        return !others.onlyLeftovers() ||
               QFileInfo(path).fileName().startsWith(QLatin1String(together::kPrivatePrefix)) ||
               TouchedSince(path, claim->madeNs());
    }
    // Whether a record read beside the set (changedNs: the latest change of
    // the very file read) is a save's under way. The claims are looked at again
    // after the read: a save makes its claim before its record, so the writer
    // of any record read is among them unless its save has ended. While another
    // save of this machine runs, every record is its (its own, or one it
    // settles: two that settle one record at once undo each other's moves);
    // else one touched lately is, unless every other claim is of a process gone.
    bool HoldsRecord(qint64 changedNs)
    {
        if (err != 0)
            return false;
        others = together::LookAtOtherSavers(dir, firstName, claim->path(), claim->madeNs());
        return others.running ||
               (claim->madeNs() - changedNs < together::UnlockedLeftoverAgeNs() && !others.onlyLeftovers());
    }
};

// What each member's place holds against the record: all the new files, all
// the old ones (or nothing where the save added the member), or a mix.
SetAsItStands LookAtMembers(const TogetherPlan& plan)
{
    bool allNew = true, allOld = true;
    for (const TogetherMember& m : plan.members) {
        qint64 size = -1;
        QByteArray digest;
        const QString place = TogetherPlacesOf(plan, m.name).path;
        const bool there = TogetherContentOf(place, &size, &digest);
        const bool isNew = there && m.size >= 0 && size == m.size && digest == m.digest;
        const bool isOld = m.hasOld ? there && m.oldSize >= 0 && size == m.oldSize && digest == m.oldDigest
                                    : !there && together::KindAt(place) == 0;
        allNew = allNew && isNew;
        allOld = allOld && isOld;
    }
    return allNew ? SetAsItStands::New : allOld ? SetAsItStands::Old : SetAsItStands::Mixed;
}

// An open that cannot hold the folder: it finishes, undoes, sets aside and
// clears nothing. It looks at a record beside the set and at the members'
// places, and says whether the set may be read as it stands.
// saveUnderWay: another process holds the folder (or, where it cannot be
// locked, another instance of this machine saves the set), so that a save's
// record beside the set is of a save whose moves are under way: whole or not
// this instant, the set is waited for until that save ends.
FilesTogetherRecovery LookWithoutHolding(const QString& firstPath, const QStringList& expected, const QString& why,
                                         QString* detail, bool saveUnderWay = false)
{
    const QString dir = FolderOf(firstPath);
    const TogetherFound found =
        FindTogetherRecord(TogetherKind::Set, dir, QFileInfo(firstPath).fileName(), expected, true);
    const auto say = [detail, &why](const QString& text) {
        if (detail)
            *detail = text + QStringLiteral("\r\n") + why;
    };
    switch (found.kind) {
    case TogetherFound::None:
        return FilesTogetherRecovery::None;
    case TogetherFound::Unreadable:
        if (found.shut && !TogetherMovesLeft(dir, expected.isEmpty() ? QStringList{QFileInfo(firstPath).fileName()}
                                                                     : expected)) {
            if (detail)
                *detail = found.record + QStringLiteral("\r\n") + found.why;
            return FilesTogetherRecovery::Foreign;
        }
        say(found.record);
        return FilesTogetherRecovery::NotWhole;
    case TogetherFound::Refused:
        // A record no save of these files writes moves nothing even for a
        // holder: the set is what stands there.
        say(found.record);
        return FilesTogetherRecovery::AsItStands;
    case TogetherFound::Plan:
        break;
    }
    const SetAsItStands now = saveUnderWay ? SetAsItStands::Mixed : LookAtMembers(found.plan);
    say(found.record);
    if (detail && now != SetAsItStands::Mixed)   // what it stands as, so that a second look tells a change
        *detail += now == SetAsItStands::New ? QStringLiteral("\r\nnew") : QStringLiteral("\r\nold");
    return now == SetAsItStands::Mixed ? FilesTogetherRecovery::NotWhole : FilesTogetherRecovery::AsItStands;
}

// Every new file whole and synced under its hidden name, with its content in the
// member. Each stays owner-only until its move into its place gives it its final
// mode (a file replaced keeps its permissions, a new one is made as any save
// makes it). A file found under a hidden name (the leftovers were cleared just
// before: another save's under way, where the folder cannot be locked) is never
// removed: EEXIST. 0, or the errno with *failed the member's place.
int WriteNewFiles(std::vector<Member>& members, const std::vector<QByteArray>& bytes, QString* failed)
{
    for (size_t i = 0; i < members.size(); ++i) {
        Member& m = members[i];
        *failed = m.path;
        m.size = bytes[i].size();
        m.digest = together::Digest(bytes[i]);
        struct stat st {};
        int err = 0;
        if (::lstat(Native(m.path).constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                err = ELOOP;
            else if (!S_ISREG(st.st_mode))
                err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        }
        if (err == 0)
            err = StepFault("write", m.path);
        if (err == 0)
            err = WriteSyncedNewFile(m.fresh, bytes[i], GroupShareMode(FolderOf(m.path), 0600), false);
        if (err == 0 && SaveFileFaultHook)
            err = SaveFileFaultHook(m.path);
        if (err != 0)
            return err;
    }
    return 0;
}

// The content of every old file, for the record, so that an undo knows an old
// file put back. 0, or the errno with *failed the member's place.
int NoteOldFiles(std::vector<Member>& members, QString* failed)
{
    for (Member& m : members) {
        if (together::KindAt(m.path) == 0)
            continue;
        *failed = m.path;
        m.hasOld = true;
        int err = StepFault("keep", m.path);
        if (err == 0 && !TogetherContentOf(m.path, &m.oldSize, &m.oldDigest))
            err = errno ? errno : EIO;
        if (err != 0)
            return err;
    }
    return 0;
}

// In a group's folder another member's open may finish this save, and may not
// give the new files (this user's) their modes then: each gets its mode now,
// written whole, that of the old file it replaces (else a new file's), never
// narrowed below the group's share, so that the finisher can still read it.
// Elsewhere a new file stays owner-only until its own move.
void GiveGroupNewFilesTheirModes(const std::vector<Member>& members, const QString& dir)
{
    if (mode_t(GroupShareMode(dir, 0600)) == 0600)
        return;
    for (const Member& m : members) {
        struct stat old {}, st {};
        const mode_t want = m.hasOld && ::lstat(Native(m.path).constData(), &old) == 0 && S_ISREG(old.st_mode)
                                ? old.st_mode & 0777
                                : NewFileModeIn(dir) & 0777;
        const int fd = ::open(Native(m.fresh).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ((st.st_mode & 0777) | want) != (st.st_mode & 0777))
            together::ChangeMode(fd, (st.st_mode & 0777) | want);   // a disk without modes keeps what it has
        ::close(fd);
    }
}

// What this save must settle, clear or name before it writes anything: the
// refusal, or empty (what it settled or kept told in *notice). inUse and
// recordHeld: where the folder cannot be locked, the hidden files and the
// record another save under way holds (else empty).
QString ClearTheWay(const std::vector<Member>& members, const std::vector<QByteArray>& bytes,
                    const std::function<bool(const QString&)>& inUse, const std::function<bool(qint64)>& recordHeld,
                    const std::function<QString()>& collision, QString* notice)
{
    const QString dir = FolderOf(members.front().path);
    // What this save could never go over or clear (a folder in a member's
    // place; another member's file in a sticky folder, in a place or at a
    // hidden name): said before anything is settled, cleared or written.
    if (const QString inTheWay = InTheWayOfSave(members, bytes, dir, !inUse, true, inUse);
        !inTheWay.isEmpty())
        return inTheWay;
    if (QString why; !SettleEarlier(members, notice, &why, inUse, recordHeld, collision))
        return why;
    // A save killed before its record leaves hidden files of its own naming; with
    // no record they are of no use to anyone.
    QStringList ordered;
    for (const Member& m : members)
        ordered << m.name;
    QList<QPair<QString, QString>> hiddenKept;
    RemoveTogetherLeftovers(TogetherKind::Set, dir, ordered, &hiddenKept, inUse);
    AddNotice(notice, TogetherLeftoversKeptText(hiddenKept));
    // What still stands where this save would write, keep or move (a folder,
    // or what could not be moved aside): named, before any file is changed.
    if (const QString inTheWay = InTheWayOfSave(members, bytes, dir, !inUse, false, inUse);
        !inTheWay.isEmpty())
        return inTheWay;
    return {};
}

// This save's new files go, each only while it holds what this save wrote
// (an unlocked folder's other save writes under the same names).
void DropOwnNewFiles(const std::vector<Member>& members)
{
    for (const Member& m : members) {
        qint64 size = -1;
        QByteArray digest;
        if (m.size >= 0 && TogetherContentOf(m.fresh, &size, &digest) && size == m.size && digest == m.digest)
            ::unlink(Native(m.fresh).constData());
    }
}

// The folder's group and mode as a save found them once it held the folder.
// Where another member's save met this one's files although this one held
// the folder, and the group or mode changed meanwhile, the change is what let
// that save in (a lock file made for the folder as it was is judged against it
// as it is now): said so, never as a program that takes no lock.
struct FolderSeen {
    QString dir;
    struct stat st {};
    bool seen = false;
    explicit FolderSeen(const QString& dir)
        : dir(dir), seen(::stat(Native(dir).constData(), &st) == 0)
    {
    }
    QString ChangedText() const
    {
        struct stat now {};
        if (!seen || ::stat(Native(dir).constData(), &now) != 0 ||
            (now.st_gid == st.st_gid && (now.st_mode & 07777) == (st.st_mode & 07777)))
            return TogetherCollisionText(true);
        const auto mode = [](const struct stat& s) {
            return QString::number(s.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
        };
        return QStringLiteral("Поки це збереження тримало теку набору %1, її групу чи права змінили (група %2, права %3, "
                              "тепер група %4, права %5); під час такої зміни збереження іншого учасника команди могло "
                              "йти поруч із цим і змінити файли набору: це збереження нічого не змінило. Збережіть набір "
                              "ще раз, коли групу й права теки більше не змінюють.")
            .arg(dir, GroupText(st.st_gid), mode(st), GroupText(now.st_gid), mode(now));
    }
};

// The moves of a save whose record is written (plan), and what it tells: the
// refusal, or empty when the set is saved (with *notice).
QString MoveAndTell(const TogetherPlan& plan, const std::vector<Member>& members, const FilesTogetherLock& lock,
                    const std::function<QString()>& collision, QString* notice)
{
    const QString& dir = plan.folder;
    const TogetherSettled settled = SettleTogether(plan, TogetherWay::OwnEither, StepSeams());
    // What the moves met in a place and kept is told with a failure, in its
    // message: the user finds each file it names.
    const QString keptText = FilesTogetherKeptText(settled.keptAside, settled.displaced, settled.copied);
    const QString keptLine = keptText.isEmpty() ? QString() : QStringLiteral("\r\n") + keptText;
    AddNotice(notice, FilesTogetherWeakerText(dir, settled.plainRenames, settled.placeEmptied));
    if (settled.kind == TogetherSettled::Stuck)
        return (settled.failed.isEmpty() || settled.err == 0 || !settled.why.isEmpty()
                    ? QString()
                    : Failure(settled.failed, settled.err) + QStringLiteral("\r\n")) +
               StuckDetail(plan, settled) + keptLine;
    if (settled.kind == TogetherSettled::Undone) {
        AddNotice(notice, keptText);
        const QString place = settled.failed.isEmpty() ? members.front().path : settled.failed;
        // Undone with no step failed: what this save held as its own changed
        // under it, as only another save meanwhile makes it.
        return (!settled.why.isEmpty() ? place + QStringLiteral("\r\n") + settled.why
                : settled.err != 0     ? Failure(place, settled.err)
                                       : place + QStringLiteral("\r\n") + collision()) +
               keptLine;
    }
    // A file met in a member's place on the way and kept is told.
    AddNotice(notice, FilesTogetherMetText(settled.displaced));
    // Said once for the folder in a run, as for its files saved whole.
    if (lock.state() == FolderLock::Try::CannotLock && together::UnlockedFolders().First(dir))
        AddNotice(notice, FilesTogetherUnlockedText(lock.reason()));
    // A new file the team's folder's group cannot open (the umask's choice,
    // kept): said once for the folder, as for a file saved whole.
    for (const Member& m : members) {
        struct stat st {};
        if (!m.hasOld && ::lstat(Native(m.path).constData(), &st) == 0 && together::LeavesTeamOut(dir, st.st_mode, false)) {
            if (together::ShutOutFolders().First(dir))
                AddNotice(notice, TeamShutOutText(m.path, st.st_mode));
            break;
        }
    }
    return {};
}

}  // namespace

FilesTogetherRecovery RecoverFilesTogether(const QString& firstPath, QString* detail, const QStringList& members,
                                           QList<QPair<QString, QString>>* keptAside,
                                           QList<QPair<QString, QString>>* displaced,
                                           QList<QPair<QString, QString>>* copied)
{
    QStringList expected;
    for (const QString& m : members)
        expected << QFileInfo(m).fileName();
    const FilesTogetherLock lock(firstPath);
    // Held by another process (its save under way, or its settling): only a
    // look, as where the folder cannot be locked; the holder settles. A save's
    // record beside the set is of a save whose moves are under way: whole or
    // not this instant, the set is waited for until that save ends.
    if (lock.state() == FolderLock::Try::Held)
        return LookWithoutHolding(firstPath, expected, FilesTogetherBusyText(), detail, true);
    // Not held: another instance may be saving the set at this moment (or, on a
    // disk that cannot lock, its claim says whether one is). Only a look.
    std::unique_ptr<UnlockedClaim> unlocked;
    if (lock.state() == FolderLock::Try::CannotLock) {
        if (!lock.noLocks())
            return LookWithoutHolding(firstPath, expected, lock.reason(), detail);
        unlocked = std::make_unique<UnlockedClaim>(FolderOf(firstPath), QFileInfo(firstPath).fileName());
        // Another instance of this machine saving the set now: its record is
        // of its moves under way, waited for as where it held the folder.
        if (unlocked->err != 0 || unlocked->others.running || !unlocked->others.unseen.isEmpty())
            return LookWithoutHolding(firstPath, expected, lock.reason(), detail,
                                      unlocked->err == 0 && unlocked->others.running);
    }
    KeptFiles kept;
    const FilesTogetherRecovery found =
        Recover(firstPath, expected, detail, &kept,
                unlocked ? std::function<bool(const QString&)>([&](const QString& p) { return unlocked->InUse(p); })
                         : std::function<bool(const QString&)>(),
                unlocked ? std::function<bool(qint64)>([&](qint64 ns) { return unlocked->HoldsRecord(ns); })
                         : std::function<bool(qint64)>());
    // A record a save under way holds, met as it was read: only a look, as
    // where its claim was seen first.
    if (unlocked && found == FilesTogetherRecovery::Busy)
        return LookWithoutHolding(firstPath, expected, lock.reason(), detail, unlocked->others.running);
    if (keptAside)
        *keptAside = kept.aside;
    if (displaced)
        *displaced = kept.displaced;
    if (copied)
        *copied = kept.copied;
    return found;
}

// Where the folder cannot be locked, another instance may be saving the set
// right now: the record and the hidden files it touched lately are its own,
// neither settled nor cleared here (which would undo its moves and keep its
// files as ones met in the places); this save stops at its record, changing
// nothing, and meets its hidden files as their names are taken. What no save
// touched for a while is one cut short, settled and cleared as ever; so is
// what one touched lately when every other save's claim is of a process gone.
// Each save makes its claim before it looks at the others': of two at once,
// at least one sees the other's.
bool ReplaceFilesTogether(const std::vector<QString>& paths, const std::vector<QByteArray>& bytes, QString* error,
                          QString* notice)
{
    const together::DiskRowScope row;   // the folder's row of the fall-back, found once for the save
    QString why;
    const auto fail = [error](const QString& text) {
        if (error)
            *error = PathOnce(text);
        return false;
    };
    if (paths.empty() || paths.size() != bytes.size() || paths.size() > kMaxMembers)
        return fail(together::ReasonOf(EINVAL));
    std::vector<Member> members;
    if (!MembersOf(paths, &members, &why))
        return fail(why);
    const QString dir = FolderOf(paths.front());
    // Held by the caller across its wait, or taken here at once. A folder whose
    // file system cannot lock is saved all the same, and the user told; one that
    // cannot be locked for someone else's doing is not saved unguarded.
    const FilesTogetherLock lock(paths.front());
    if (lock.state() == FolderLock::Try::Held)
        return fail(paths.front() + QStringLiteral("\r\n") + FilesTogetherBusyText());
    if (lock.state() == FolderLock::Try::CannotLock && !lock.noLocks())
        return fail(paths.front() + QStringLiteral("\r\n") + FilesTogetherNotLockedText(lock.reason()));
    const FolderSeen folderAtLock(dir);   // Unlocked: another instance may be saving the set now (above).
    std::unique_ptr<UnlockedClaim> unlocked;
    if (lock.state() == FolderLock::Try::CannotLock) {
        unlocked = std::make_unique<UnlockedClaim>(dir, members.front().name);
        if (unlocked->err != 0)
            return fail(Failure(members.front().path, unlocked->err));
    }
    const together::SaverClaim* claim = unlocked ? unlocked->claim.get() : nullptr;
    const std::function<bool(const QString&)> inUse = [&](const QString& path) {
        return unlocked && unlocked->InUse(path);
    };
    // What a save that meets another's files is told: what is known of it, looked at now.
    const auto collision = [&]() -> QString {
        if (!claim)
            return folderAtLock.ChangedText();
        return UnlockedCollisionText(
            together::LookAtOtherSavers(dir, members.front().name, claim->path(), claim->madeNs()));
    };
    const std::function<bool(qint64)> recordHeld = [&](qint64 changedNs) {
        return unlocked && unlocked->HoldsRecord(changedNs);
    };
    why = ClearTheWay(members, bytes, claim ? inUse : nullptr, claim ? recordHeld : nullptr, collision, notice);
    if (!why.isEmpty())
        return fail(why);
    // The work of the saves whose process is gone is settled or cleared: their claims go.
    if (unlocked && unlocked->others.onlyLeftovers())
        together::RemoveGoneClaims(unlocked->others);
    const auto dropOwnNew = [&] { DropOwnNewFiles(members); };
    const auto dropNew = [&](const QString& place, int err) {
        dropOwnNew();
        return fail(Failure(place, err));
    };

    // 1. Every new file whole and synced under its hidden name; 2. the content of
    // every old one noted.
    QString failed;
    if (const int err = WriteNewFiles(members, bytes, &failed); err != 0) {
        if (err == EEXIST) {
            // A new file of another save made at the same name a moment ago.
            dropOwnNew();
            return fail(failed + QStringLiteral("\r\n") + collision());
        }
        return dropNew(failed, err);
    }
    // Unlocked: with this save's new files in their hidden names no other save
    // starts its moves; one whose moves are under way holds its record, and
    // the old files are not noted in the middle of them.
    const QString record = TogetherRecordPath(TogetherKind::Set, dir, members.front().name);
    if (claim && together::KindAt(record) != 0) {
        dropOwnNew();
        return fail(record + QStringLiteral("\r\n") + collision());
    }
    if (const int err = NoteOldFiles(members, &failed); err != 0)
        return dropNew(failed, err);
    GiveGroupNewFilesTheirModes(members, dir);
    SyncToDisk(dir);   // the new files' names; a failure here costs no content
    // 3. The record: from here on a replacement cut short is finished (or undone)
    // by the next look.
    const TogetherPlan plan = SetPlan(dir, members);
    int err = StepFault("record", record);
    if (err == 0)
        err = WriteTogetherRecord(plan);
    if (err == EEXIST || err == ENOENT) {
        // Another save's record in its place, or this one's draft gone: the set
        // is being saved by another instance at this very moment.
        dropOwnNew();
        return fail(record + QStringLiteral("\r\n") + collision());
    }
    if (err != 0)
        return dropNew(record, err);
    // 4. The moves of any recovery: each old file kept by a second name (or by
    // the swap, a copy, or moved aside, as the disk allows) and the new one
    // renamed over it; one that fails puts back those already made. The record
    // and the kept files go last.
    why = MoveAndTell(plan, members, lock, collision, notice);
    return why.isEmpty() || fail(why);
}

