#include "runtime/updatejournal.h"

#include "platform/savefile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool Exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int Rename(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (UpdateRecoveryRenameHook)
        return UpdateRecoveryRenameHook(a, b);
    return std::rename(a.constData(), b.constData());
}

// A second name of a file (never following a link), 0 on success like link(2).
int Link(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (UpdateRecoveryLinkHook)
        return UpdateRecoveryLinkHook(a, b);
    return ::link(a.constData(), b.constData());
}

// Whether two names are of one file.
bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// What is at path, its link itself when it is one: 0 when nothing is.
mode_t KindAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

struct Places {
    QString target, fresh, backup;
};
Places PlacesOf(const QString& folder, const QString& stage, const QString& name)
{
    const QString s = folder + QLatin1Char('/') + stage;
    return {folder + QLatin1Char('/') + name, s + QStringLiteral("/new/") + name, s + QStringLiteral("/old/") + name};
}

MemberStand StandOf(const QString& folder, const QString& stage, const UpdateJournalMember& m)
{
    const Places p = PlacesOf(folder, stage, m.name);
    const bool target = Exists(p.target), fresh = Exists(p.fresh), backup = Exists(p.backup);
    if (m.replaces) {
        if (fresh && !backup && target)
            return MemberStand::Waiting;
        if (fresh && backup && target && SameFile(p.backup, p.target))
            return MemberStand::Kept;
        if (fresh && backup && !target)
            return MemberStand::Aside;
        if (!fresh && backup && target)
            return MemberStand::Installed;
        return MemberStand::Unknown;
    }
    if (backup)
        return MemberStand::Unknown;
    if (fresh && !target)
        return MemberStand::Waiting;
    if (!fresh && target)
        return MemberStand::Installed;
    return MemberStand::Unknown;
}

// Whether a member is as it was before the update.
bool AsBefore(const QString& folder, const QString& stage, const UpdateJournalMember& m)
{
    const Places p = PlacesOf(folder, stage, m.name);
    return m.replaces ? Exists(p.target) && !Exists(p.backup) : !Exists(p.target);
}

QList<QString> StageFolders(const QString& folder)
{
    return QDir(folder).entryList({QString::fromLatin1(kUpdateStagePrefix) + QLatin1Char('*')},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
}

// With no record, a stage folder is what an install left that never began its
// moves or had finished them: nothing in it is wanted any more. While a record set
// aside is there, its stage is kept for whoever looks at it.
void ClearLeftovers(const QString& folder)
{
    if (KindAt(folder + QLatin1Char('/') + QLatin1String(kUpdateJournalAsideName)) != 0)
        return;
    QFile::remove(folder + QLatin1Char('/') + QLatin1String(kUpdateJournalDraftName));
    for (const QString& stage : StageFolders(folder))
        QDir(folder + QLatin1Char('/') + stage).removeRecursively();
}

}  // namespace

namespace {

TogetherPlan PlanOf(const QString& folder, const UpdateJournal& journal)
{
    TogetherPlan plan;
    plan.kind = TogetherKind::Update;
    plan.folder = folder;
    plan.stage = journal.stage;
    for (const UpdateJournalMember& m : journal.members) {
        TogetherMember member;
        member.name = m.name;
        member.hasOld = m.replaces;
        plan.members.push_back(member);
    }
    return plan;
}

UpdateJournal JournalOf(const TogetherPlan& plan)
{
    UpdateJournal journal;
    journal.stage = plan.stage;
    for (const TogetherMember& m : plan.members)
        journal.members.append({m.name, m.hasOld});
    return journal;
}

}  // namespace

QByteArray EncodeUpdateJournal(const UpdateJournal& journal)
{
    return EncodeTogetherRecord(PlanOf(QStringLiteral("/"), journal));
}

UpdateJournalRead DecodeUpdateJournal(const QByteArray& bytes)
{
    const TogetherRead read = DecodeTogetherRecord(bytes, TogetherKind::Update, QStringLiteral("/"));
    UpdateJournalRead r;
    r.ok = read.ok;
    r.damageAt = read.damageAt;
    r.damage = read.damage;
    if (read.ok)
        r.journal = JournalOf(read.plan);
    return r;
}

QList<MemberSurvey> SurveyUpdate(const QString& folder, const UpdateJournal& journal)
{
    QList<MemberSurvey> out;
    for (const UpdateJournalMember& m : journal.members)
        out.append({m, StandOf(folder, journal.stage, m)});
    return out;
}

RecoveryWay ChooseRecovery(const QList<MemberSurvey>& survey)
{
    for (const MemberSurvey& s : survey)
        if (s.stand == MemberStand::Unknown)
            return RecoveryWay::Restore;
    return RecoveryWay::Complete;
}

RecoveryMoves ApplyRecovery(const QString& folder, const UpdateJournal& journal, RecoveryWay way)
{
    RecoveryMoves out;
    const auto move = [&out](const QString& from, const QString& to) {
        if (Rename(from, to) == 0)
            return true;
        if (out.reason.isEmpty())
            out.reason = SystemReason(errno);
        return false;
    };
    if (way == RecoveryWay::Complete) {
        bool ok = true;
        for (const UpdateJournalMember& m : journal.members) {
            const Places p = PlacesOf(folder, journal.stage, m.name);
            const MemberStand stand = StandOf(folder, journal.stage, m);
            // The old file keeps its place while it gets its second name; only
            // where the file system has none does it move aside first.
            if (stand == MemberStand::Waiting && m.replaces && Link(p.target, p.backup) != 0)
                ok = move(p.target, p.backup);
            if (ok && (stand == MemberStand::Waiting || stand == MemberStand::Kept || stand == MemberStand::Aside))
                ok = move(p.fresh, p.target);
            if (!ok || stand == MemberStand::Unknown) {
                ok = false;
                break;
            }
        }
        if (ok)
            return out;
    }
    // Restore, last member first.
    out.done = RecoveryWay::Restore;
    for (auto it = journal.members.crbegin(); it != journal.members.crend(); ++it) {
        const Places p = PlacesOf(folder, journal.stage, it->name);
        switch (StandOf(folder, journal.stage, *it)) {
        case MemberStand::Installed:
            // The old file over the new one, in one rename.
            if (it->replaces)
                move(p.backup, p.target);
            else
                move(p.target, p.fresh);
            break;
        case MemberStand::Kept:
            ::unlink(QFile::encodeName(p.backup).constData());   // the old file is still in place
            break;
        case MemberStand::Aside:
            move(p.backup, p.target);
            break;
        case MemberStand::Unknown:
            // The old file put aside and nothing in its place: it goes back.
            if (it->replaces && Exists(p.backup) && !Exists(p.target))
                move(p.backup, p.target);
            break;
        case MemberStand::Waiting:
            break;
        }
    }
    for (const UpdateJournalMember& m : journal.members)
        if (!AsBefore(folder, journal.stage, m))
            out.left.append(m.name);
    return out;
}

UpdateRecovery RecoverInterruptedUpdate(const QString& folder, int waitMs)
{
    UpdateRecovery r;
    const ProgramFolderLock lock(folder, waitMs);
    if (!lock.held()) {
        r.kind = UpdateRecovery::Busy;
        return r;
    }
    // The record is read and checked, and set aside when it breaks a rule: such
    // a record moves and deletes nothing, and the next start does not meet it again.
    const TogetherFound found = FindTogetherRecord(TogetherKind::Update, folder);
    switch (found.kind) {
    case TogetherFound::None:
        ClearLeftovers(folder);
        return r;
    case TogetherFound::Unreadable:
        // Unreadable now is not broken: the record stays for the next start.
        r.kind = UpdateRecovery::Damaged;
        r.detail = found.where + QStringLiteral(": ") + found.why;
        return r;
    case TogetherFound::Refused:
        r.kind = UpdateRecovery::Damaged;
        r.setAside = found.setAside;
        r.detail = found.damageAt >= 0
                       ? QStringLiteral("%1, байт %2: %3").arg(found.where).arg(found.damageAt).arg(found.why)
                       : found.where + QStringLiteral(": ") + found.why;
        return r;
    case TogetherFound::Plan:
        break;
    }
    const UpdateJournal journal = JournalOf(found.plan);
    const RecoveryMoves moves = ApplyRecovery(folder, journal, ChooseRecovery(SurveyUpdate(folder, journal)));
    const QString stage = folder + QLatin1Char('/') + journal.stage;
    SyncToDisk(stage + QStringLiteral("/new"));
    SyncToDisk(stage + QStringLiteral("/old"));
    if (!moves.left.isEmpty()) {
        // The record stays: the next start tries again and says so again.
        SyncToDisk(folder);
        r.kind = UpdateRecovery::Partial;
        r.names = moves.left;
        r.detail = moves.reason;
        return r;
    }
    r.kind = moves.done == RecoveryWay::Complete ? UpdateRecovery::Completed : UpdateRecovery::Restored;
    for (const UpdateJournalMember& m : journal.members)
        r.names.append(m.name);
    if (RemoveUpdateJournal(folder))
        ClearLeftovers(folder);
    return r;
}

QString UpdateRecoveryMessage(const UpdateRecovery& r)
{
    const QString list = r.names.join(QStringLiteral(", "));
    switch (r.kind) {
    case UpdateRecovery::Nothing:
    case UpdateRecovery::Busy:
        return {};
    case UpdateRecovery::Completed:
        return QStringLiteral("Оновлення програми було перервано. Його завершено: нові файли встановлено (%1).")
            .arg(list);
    case UpdateRecovery::Restored:
        return QStringLiteral("Оновлення програми було перервано. Попередні файли програми відновлено (%1).")
            .arg(list);
    case UpdateRecovery::Partial:
        return QStringLiteral("Оновлення програми було перервано, і його не вдалося ні завершити, ні скасувати. "
                              "Не на своєму місці: %1.%2 Встановіть програму заново.")
            .arg(list, r.detail.isEmpty() ? QString() : QStringLiteral(" Причина: ") + r.detail + QLatin1Char('.'));
    case UpdateRecovery::Damaged:
        if (!r.setAside)
            return QStringLiteral("Запис перерваного оновлення програми не вдається прочитати (%1); файли програми не "
                                  "змінено. Встановіть програму заново.")
                .arg(r.detail);
        return QStringLiteral("Запис перерваного оновлення програми пошкоджено або його не можна виконати (%1); "
                              "файли програми не змінено, запис відкладено як %2 разом із теками %3*. "
                              "Встановіть програму заново, потім видаліть їх.")
            .arg(r.detail, QLatin1String(kUpdateJournalAsideName), QLatin1String(kUpdateStagePrefix));
    }
    return {};
}

bool WriteUpdateJournal(const QString& folder, const UpdateJournal& journal, QString* error,
                        const std::function<int(const QByteArray&, const QByteArray&)>& rename)
{
    const int err = WriteTogetherRecord(PlanOf(QDir::cleanPath(folder), journal), rename);
    if (err != 0 && error)
        *error = SystemReason(err);
    return err == 0;
}

bool RemoveUpdateJournal(const QString& folder)
{
    return RemoveTogetherRecord(PlanOf(QDir::cleanPath(folder), {})) == 0;
}
