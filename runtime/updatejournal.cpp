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

constexpr char kFormatLine[] = "OVXFRESH-JOURNAL 1";
// A record names at most this many members (an archive holds at most 4096
// entries) and is never larger than this.
constexpr qsizetype kMaxJournalBytes = 4 << 20;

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

QByteArray EncodeUpdateJournal(const UpdateJournal& journal)
{
    QByteArray out = QByteArray(kFormatLine) + '\n';
    out += "stage " + QFile::encodeName(journal.stage).toPercentEncoding() + '\n';
    for (const UpdateJournalMember& m : journal.members)
        out += (m.replaces ? "replace " : "add ") + QFile::encodeName(m.name).toPercentEncoding() + '\n';
    out += "end\n";
    return out;
}

UpdateJournalRead DecodeUpdateJournal(const QByteArray& bytes)
{
    UpdateJournalRead r;
    qint64 at = 0;
    const auto fail = [&r, &at](const QString& what) {
        r.ok = false;
        r.damageAt = at;
        r.damage = what;
        r.journal = {};
        return r;
    };
    if (bytes.size() > kMaxJournalBytes)
        return fail(QStringLiteral("завеликий запис"));
    bool ended = false;
    int lineNo = 0;
    while (at < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', at);
        if (nl < 0)
            return fail(QStringLiteral("рядок без кінця"));
        if (ended)
            return fail(QStringLiteral("байти після кінця запису"));
        const QByteArray line = bytes.mid(at, nl - at);
        const qsizetype blank = line.indexOf(' ');
        const QByteArray word = blank < 0 ? line : line.left(blank);
        const QString value = blank < 0 ? QString() : QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(blank + 1)));
        if (lineNo == 0) {
            if (line != kFormatLine)
                return fail(QStringLiteral("невідомий формат запису"));
        } else if (lineNo == 1) {
            if (word != "stage" || !IsPlainFileName(value) || !value.startsWith(QLatin1String(kUpdateStagePrefix)))
                return fail(QStringLiteral("немає теки підготовки"));
            r.journal.stage = value;
        } else if (line == "end") {
            ended = true;
        } else if ((word == "replace" || word == "add") && IsPlainFileName(value) &&
                   !value.startsWith(QLatin1String(kUpdateStagePrefix)) &&
                   value != QLatin1String(kUpdateJournalName) && value != QLatin1String(kUpdateJournalDraftName)) {
            for (const UpdateJournalMember& m : r.journal.members)
                if (m.name == value)
                    return fail(QStringLiteral("файл названо двічі"));
            r.journal.members.append({value, word == "replace"});
        } else {
            return fail(QStringLiteral("незрозумілий рядок"));
        }
        at = nl + 1;
        ++lineNo;
    }
    if (!ended)
        return fail(lineNo < 2 ? QStringLiteral("неповний запис") : QStringLiteral("немає кінця запису"));
    r.ok = true;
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
    const QString path = folder + QLatin1Char('/') + QLatin1String(kUpdateJournalName);
    const mode_t kind = KindAt(path);
    if (kind == 0) {
        ClearLeftovers(folder);
        return r;
    }
    // A record that breaks a rule moves and deletes nothing: it is set aside, so
    // that the next start does not meet it again, and the message says so.
    const auto refuse = [&](const QString& what) {
        r.kind = UpdateRecovery::Damaged;
        r.detail = what;
        r.setAside = true;
        if (std::rename(QFile::encodeName(path).constData(),
                        QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kUpdateJournalAsideName))
                            .constData()) == 0)
            SyncToDisk(folder);
        else
            r.setAside = false;
        return r;
    };
    if (kind != S_IFREG)
        return refuse(path + QStringLiteral(": не звичайний файл"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        // Unreadable now is not broken: the record stays for the next start.
        r.kind = UpdateRecovery::Damaged;
        r.detail = path + QStringLiteral(": ") + SystemReason(err);
        return r;
    }
    const UpdateJournalRead read = DecodeUpdateJournal(f.read(kMaxJournalBytes + 1));
    f.close();
    if (!read.ok)
        return refuse(QStringLiteral("%1, байт %2: %3").arg(path).arg(read.damageAt).arg(read.damage));
    const UpdateJournal& journal = read.journal;
    // The stage and its two folders are folders of the program folder's own, and
    // nothing staged is a link: a move never reaches outside.
    const QString stagePath = folder + QLatin1Char('/') + journal.stage;
    for (const QString& d : {stagePath, stagePath + QStringLiteral("/new"), stagePath + QStringLiteral("/old")})
        if (const mode_t k = KindAt(d); k != 0 && k != S_IFDIR)
            return refuse(d + QStringLiteral(": не тека, а посилання чи файл"));
    for (const UpdateJournalMember& m : journal.members)
        if (const mode_t k = KindAt(PlacesOf(folder, journal.stage, m.name).fresh); k != 0 && k != S_IFREG)
            return refuse(PlacesOf(folder, journal.stage, m.name).fresh + QStringLiteral(": не звичайний файл"));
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
    const QByteArray draft = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kUpdateJournalDraftName));
    const QByteArray final = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kUpdateJournalName));
    const QByteArray bytes = EncodeUpdateJournal(journal);
    const auto failed = [error, &draft](int err) {
        if (error)
            *error = SystemReason(err);
        ::unlink(draft.constData());
        return false;
    };
    const int fd = ::open(draft.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return failed(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return failed(err);
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    if (::close(fd) != 0)
        return failed(errno);
    if ((rename ? rename(draft, final) : std::rename(draft.constData(), final.constData())) != 0)
        return failed(errno);
    if (!SyncToDisk(folder)) {
        const int err = errno;
        ::unlink(final.constData());
        return failed(err);
    }
    return true;
}

bool RemoveUpdateJournal(const QString& folder)
{
    if (!SyncToDisk(folder))
        return false;
    if (::unlink(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kUpdateJournalName)).constData()) != 0 &&
        errno != ENOENT)
        return false;
    return SyncToDisk(folder);
}

bool SyncToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}
