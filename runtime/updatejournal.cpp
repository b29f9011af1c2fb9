#include "runtime/updatejournal.h"

#include "saving/saving.h"

#include <QDir>

#include <optional>
#include <QFileInfo>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

QString SystemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// With no record, a stage folder is what an install left that never began its
// moves or had finished them: nothing in it is wanted any more.
void ClearLeftovers(const QString& folder)
{
    RemoveTogetherLeftovers(TogetherKind::Update, folder);
}

}  // namespace

TogetherPlan UpdatePlanOf(const QString& folder, const UpdateJournal& journal)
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

ProgramFolderLock::ProgramFolderLock(const QString& folder)
    : FolderLock(folder)
{
    TryTake();
}

UpdateRecovery RecoverInterruptedUpdate(const QString& folder, ProgramFolderLock* waiting)
{
    UpdateRecovery r;
    std::optional<ProgramFolderLock> own;
    if (waiting)
        waiting->TryTake();
    else
        own.emplace(folder);
    const ProgramFolderLock& lock = waiting ? *waiting : *own;
    if (lock.state() == FolderLock::Try::CannotLock) {
        // A folder this user may not write (a program installed for everyone) or
        // that cannot be locked: without a record there is nothing to do; with
        // one, nothing is moved unheld and the start says why.
        struct stat st {};
        if (::lstat(QFile::encodeName(QDir::cleanPath(folder) + QLatin1Char('/') +
                                      QLatin1String(kUpdateJournalName)).constData(), &st) != 0)
            return r;
        r.kind = UpdateRecovery::Unlocked;
        r.detail = lock.reason();
        return r;
    }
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
        r.aside = QFileInfo(found.aside).fileName();
        r.asideWhy = found.asideWhy;
        r.detail = found.damageAt >= 0
                       ? QStringLiteral("%1, байт %2: %3").arg(found.where).arg(found.damageAt).arg(found.why)
                       : found.where + QStringLiteral(": ") + found.why;
        return r;
    case TogetherFound::Plan:
        break;
    }
    TogetherSeams seams;
    if (UpdateRecoveryRenameHook)
        seams.rename = [](const QByteArray& from, const QByteArray& to) { return UpdateRecoveryRenameHook(from, to); };
    if (UpdateRecoveryLinkHook)
        seams.link = [](const QByteArray& from, const QByteArray& to) { return UpdateRecoveryLinkHook(from, to); };
    const TogetherSettled settled = SettleTogether(found.plan, TogetherWay::Either, seams);
    if (settled.kind == TogetherSettled::Stuck) {
        // The record stays: the next start tries again and says so again.
        r.kind = UpdateRecovery::Partial;
        r.names = settled.left;
        r.detail = !settled.why.isEmpty() ? settled.failed + QStringLiteral(": ") + settled.why
                   : settled.err != 0     ? SystemReason(settled.err)
                                          : QString();
        return r;
    }
    r.kind = settled.kind == TogetherSettled::Finished ? UpdateRecovery::Completed : UpdateRecovery::Restored;
    if (r.kind == UpdateRecovery::Completed)
        for (const TogetherMember& m : found.plan.members)
            r.names.append(m.name);
    else
        r.names = settled.restored;
    r.keptAside = settled.keptAside;
    r.displaced = settled.displaced;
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
    case UpdateRecovery::Completed: {
        QString said = QStringLiteral("Оновлення програми було перервано. Його завершено: нові файли встановлено (%1).")
                           .arg(list);
        // What stood at a program file's place and was not its old file is kept, and told.
        for (const auto& [place, as] : r.displaced)
            said += QStringLiteral(" Файл, що стояв на місці %1, збережено як %2.")
                        .arg(QFileInfo(place).fileName(), QFileInfo(as).fileName());
        return said;
    }
    case UpdateRecovery::Restored: {
        // "Restored" only of the files put back; what the update had added is kept.
        QString said = r.names.isEmpty()
                           ? QStringLiteral("Оновлення програми було перервано; його скасовано.")
                           : QStringLiteral("Оновлення програми було перервано. Попередні файли програми відновлено (%1).")
                                 .arg(list);
        for (const auto& [place, as] : r.displaced)
            said += QStringLiteral(" Файл, що стояв на місці %1, збережено як %2.")
                        .arg(QFileInfo(place).fileName(), QFileInfo(as).fileName());
        for (const auto& [place, as] : r.keptAside)
            said += QStringLiteral(" Файл %1, доданий оновленням, прибрано і збережено як %2.")
                        .arg(QFileInfo(place).fileName(), QFileInfo(as).fileName());
        return said;
    }
    case UpdateRecovery::Unlocked:
        return QStringLiteral("Оновлення програми було перервано, але теку програми не вдається заблокувати (%1), тож "
                              "його не завершено і не скасовано; файли програми не змінено. Коли теку знову можна "
                              "буде заблокувати, наступний запуск завершить або скасує оновлення.")
            .arg(r.detail);
    case UpdateRecovery::Partial:
        return QStringLiteral("Оновлення програми було перервано, і його не вдалося ні завершити, ні скасувати. "
                              "Не на своєму місці: %1.%2 Встановіть програму заново.")
            .arg(list, r.detail.isEmpty() ? QString() : QStringLiteral(" Причина: ") + r.detail + QLatin1Char('.'));
    case UpdateRecovery::Damaged:
        if (!r.setAside && !r.asideWhy.isEmpty())
            return QStringLiteral("Запис перерваного оновлення програми пошкоджено або його не можна виконати (%1), і "
                                  "його не вдалося відкласти як %2: %3. Файли програми не змінено. Приберіть те, що "
                                  "стоїть на місці %2, або сам запис.")
                .arg(r.detail, r.aside, r.asideWhy);
        if (!r.setAside)
            return QStringLiteral("Запис перерваного оновлення програми не вдається прочитати (%1); файли програми не "
                                  "змінено. Встановіть програму заново.")
                .arg(r.detail);
        return QStringLiteral("Запис перерваного оновлення програми пошкоджено або його не можна виконати (%1); "
                              "файли програми не змінено, запис відкладено як %2 разом із теками %3*. "
                              "Встановіть програму заново, потім видаліть їх.")
            .arg(r.detail, r.aside.isEmpty() ? QLatin1String(kUpdateJournalAsideName) : r.aside,
                 QLatin1String(kUpdateStagePrefix));
    }
    return {};
}
