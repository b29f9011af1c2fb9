#include "platform/savefile.h"
#include "platform/filestogether_shared.h"
#include "platform/appendfile.h"
#include "platform/hookslot.h"
#include "platform/promptsink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Hook<int(const QString& path)> SaveFileFaultHook{"SaveFileFaultHook", HookNeed::TestSeam};
Hook<int(const QString& step, const QString& path)> FilesTogetherStepHook{"FilesTogetherStepHook",
                                                                           HookNeed::TestSeam};
Hook<void(const QString& place)> FilesTogetherCheckedHook{"FilesTogetherCheckedHook", HookNeed::TestSeam};

namespace {
QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Flushes tried before a buffer that will not go out is given up.
constexpr int kFlushAttempts = 3;

// The system's reason in the toolkit's words, as its own file errors give it.
QString reasonOf(int err)
{
    return qt_error_string(err);
}

// Writes all bytes: empty when they all went out, otherwise the system's reason.
// A write that stops short (the disk filled up within the record) is said by the
// toolkit without a reason, so the rest is tried until a write fails and the
// system says why.
QString appendAll(QFileDevice& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        file.unsetError();
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        // Nothing went out: a failed write carries the system's reason; one that
        // took nothing without an error is a full disk all the same.
        return file.error() != QFileDevice::NoError ? file.errorString() : reasonOf(ENOSPC);
    }
    return {};
}

// The hidden name of a save's new file beside the file it replaces:
// ".name.ovx-save-" and six letters or digits.
const char kSaveTag[] = ".ovx-save-";
constexpr int kRandomChars = 6;

bool LeftoverName(const QString& entry, const QString& prefix)
{
    return IsPrefixAndRandomName(entry, prefix, kRandomChars);
}

// The file a save of path replaces: the target of a link, as a save that opens
// the file would write it.
QString FinalPathOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}

// Writes a save's new file under its hidden name and renames it over path: empty
// when done, else the reason (the new file is then gone and the old one stays).
QString SaveWhole(const QString& path, const std::function<QString(QFile& out)>& write)
{
    const QString final = FinalPathOf(path);
    const QFileInfo info(final);
    const QString prefix = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1String(kSaveTag);
    struct stat st {};
    const bool exists = ::stat(Native(final).constData(), &st) == 0;
    // An existing file we may not write is not replaced behind its back.
    if (exists && ::access(Native(final).constData(), W_OK) != 0)
        return reasonOf(errno);
    QString temp;
    int unlocked = 0;
    const int fd = CreateHeldSaveFile(prefix, &temp, &unlocked);
    if (fd < 0)
        return reasonOf(errno);
    // What saves killed before their end left goes; this save's own file is
    // held (or, unlocked, has only just been made), and its change time is the
    // folder's clock now.
    struct stat own {};
    const bool haveOwn = ::fstat(fd, &own) == 0;
    RemoveSaveLeftovers(info.absolutePath(), QLatin1Char('.') + info.fileName() + QLatin1String(kSaveTag),
                        haveOwn ? &own : nullptr);
    QString why;
    QFile out;
    if (why.isEmpty() && !out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        why = out.errorString();
    if (why.isEmpty())
        why = write(out);
    if (why.isEmpty()) {
        bool flushed = out.flush();
        for (int again = 0; !flushed && again < kFlushAttempts - 1; ++again) {
            out.unsetError();
            flushed = out.flush();
        }
        if (!flushed || out.error() != QFileDevice::NoError)
            why = out.errorString();
    }
    out.close();
    if (why.isEmpty() && SaveFileFaultHook)
        if (const int err = SaveFileFaultHook(path); err != 0)
            why = reasonOf(err);
    if (why.isEmpty() && ::fsync(fd) != 0)
        why = reasonOf(errno);
    // A file replaced keeps its permissions; a new one is made 0666 less the
    // umask: given only now, the moment before its rename, so that no one else
    // could open it while it was written or synced.
    if (why.isEmpty())
        if (const int err = GiveSaveFileItsMode(fd, final); err != 0)
            why = reasonOf(err);
    if (why.isEmpty() && ::rename(Native(temp).constData(), Native(final).constData()) != 0)
        why = reasonOf(errno);
    if (!why.isEmpty())
        ::unlink(Native(temp).constData());
    ::close(fd);
    // Told only now, the save's file renamed or gone: no question is asked while
    // a save holds a file it made.
    if (unlocked != 0)
        TellSavesUnlocked(info.absolutePath(), unlocked);
    return why;
}

}  // namespace

namespace {

QString RandomName(const QString& prefix)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = prefix;
    for (int i = 0; i < kRandomChars; ++i)
        name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return name;
}

constexpr int kNameAttempts = 100;

// Whether a lock refused with err means that the file system cannot lock at all
// (a network file system without its lock service), not that another holds it.
bool LocksRefused(int err)
{
    return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

int TakeSaveFileLock(int fd)
{
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// The file made without a name and locked before it gets one, so that no one
// ever sees it unlocked (where the file system cannot lock, *unlocked and named
// all the same): the descriptor, or -1 with errno (EOPNOTSUPP and its like where
// the file system makes no such file).
int CreateLockedUnnamed(const QString& prefix, QString* made, int* unlocked)
{
    const QByteArray dir = Native(QFileInfo(prefix).absolutePath());
    const int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (const int err = TakeSaveFileLock(fd); err != 0) {
        if (!LocksRefused(err)) {
            ::close(fd);
            errno = err;
            return -1;
        }
        *unlocked = err;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = RandomName(prefix);
        // A second name never replaces anything.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, Native(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
            *made = name;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
}

// The folders a notice was given for in this run: each is told once.
class ToldFolders {
public:
    // Whether folder is still to be told; marked told when mark is set.
    bool First(const QString& folder, bool mark = true)
    {
        QMutexLocker guard(&lock_);
        if (told_.contains(folder))
            return false;
        if (mark)
            told_.insert(folder);
        return true;
    }

private:
    QMutex lock_;
    QSet<QString> told_;
};

// The folders whose file system was found to refuse locks.
ToldFolders& UnlockedFolders()
{
    static ToldFolders folders;
    return folders;
}

}  // namespace

void TellSavesUnlocked(const QString& folderIn, int err)
{
    const QString folder = QDir::cleanPath(folderIn);
    const QString text = SavesUnlockedText(folder, qt_error_string(err));
    const bool mainThread = !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!UnlockedFolders().First(folder, mainThread))
        return;
    if (!mainThread) {
        qWarning().noquote() << text;
        return;
    }
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.text = text;
    request.style = MsgStyle::OkOnly | MsgStyle::Exclamation;
    Prompt(request);
}

QString SavesUnlockedText(const QString& folder, const QString& reason)
{
    return QStringLiteral("Файлова система теки %1 не блокує файлів (%2). Файли там зберігаються без блокування: "
                          "два примірники програми, що зберігають той самий файл у ту саму мить, не відгороджені "
                          "один від одного. Кожне збереження все одно пише файл цілим і замінює попередній лише "
                          "наприкінці.")
        .arg(QDir::toNativeSeparators(folder), reason);
}

int CreateHeldSaveFile(const QString& prefix, QString* made, int* unlockedOut)
{
    int unlocked = 0;   // the file system's answer to the lock, where it cannot lock
    const auto done = [&](int fd) {
        if (unlockedOut)
            *unlockedOut = fd >= 0 ? unlocked : 0;
        return fd;
    };
    if (const int fd = CreateLockedUnnamed(prefix, made, &unlocked); fd >= 0 || errno == EEXIST || errno == ENOSPC ||
                                                                    errno == EACCES || errno == EROFS || errno == EDQUOT)
        return done(fd);
    unlocked = 0;
    // A file system without unnamed files: made by name, owner-only.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = RandomName(prefix);
        const QByteArray native = Native(name);
        // Owner-only until its final mode is set just before its rename: no one
        // else can open it, and so no one else can lock it.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return done(-1);
        }
        // Held until it is renamed or gone; a clean-up that took it for a
        // leftover between its making and the lock took its name away: again.
        // A lock not had at once (a clean-up holds it) is never waited for:
        // another name, and what stays goes with the leftovers of a later save,
        // once no one holds it. Where the file system cannot lock at all, the
        // file made is the save's, unlocked: no name is made and left per try.
        const int err = TakeSaveFileLock(fd);
        struct stat held {}, named {};
        if ((err == 0 || LocksRefused(err)) && ::fstat(fd, &held) == 0 && ::lstat(native.constData(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            unlocked = err;
            *made = name;
            return done(fd);
        }
        ::close(fd);
    }
    errno = EEXIST;
    return done(-1);
}

int GiveSaveFileItsMode(int fd, const QString& replaced)
{
    struct stat st {};
    const mode_t mode = ::stat(Native(replaced).constData(), &st) == 0 ? st.st_mode & 07777 : NewFileMode();
    int err = ChmodRefusedHook ? ChmodRefusedHook(mode) : 0;
    if (err == 0 && ::fchmod(fd, mode) != 0)
        err = errno;
    // A file system that keeps no modes (FAT answers EPERM, its driver through
    // FUSE ENOSYS) fails no save: the file stays as it was made, owner-only,
    // never more open than asked.
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS ? 0 : err;
}

Hook<qint64()> UnlockedLeftoverAgeHook{"UnlockedLeftoverAgeHook", HookNeed::TestSeam};

namespace {

qint64 NsOf(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// How long a save of another instance may leave its files untouched, where the
// folder cannot be locked, before they count as left by one cut short.
qint64 UnlockedLeftoverAgeNs()
{
    return (UnlockedLeftoverAgeHook ? UnlockedLeftoverAgeHook() : kUnlockedLeftoverAgeS) * 1000000000LL;
}

}  // namespace

void RemoveSaveLeftovers(const QString& folder, const QString& prefix, const struct stat* own)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const qint64 ageNs = UnlockedLeftoverAgeNs();
    for (const QString& entry : entries) {
        if (!LeftoverName(entry, prefix))
            continue;
        const QByteArray native = Native(folder + QLatin1Char('/') + entry);
        // Opened for reading; where the file system locks only a file open for
        // writing (NFS answers EBADF), for writing, which a save's file of this
        // user's lets.
        int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {}, named {};
        // Only what a save of ours leaves: a regular file of this user's with
        // no other name, that no living save holds, still under this name.
        // Another user's file under such a name (or a second name of some file)
        // is never ours to remove. Where the file system cannot lock, only one
        // that no save has touched for a while on the folder's own clock (a save
        // writes its file without a pause until its rename).
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
            (own && st.st_ino == own->st_ino && st.st_dev == own->st_dev)) {
            ::close(fd);
            continue;
        }
        int err = TakeSaveFileLock(fd);
        if (err == EBADF) {
            const int writable = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat again {};
            if (writable >= 0 && ::fstat(writable, &again) == 0 && again.st_ino == st.st_ino &&
                again.st_dev == st.st_dev) {
                ::close(fd);
                fd = writable;
                err = TakeSaveFileLock(fd);
            } else if (writable >= 0) {
                ::close(writable);
            }
        }
        const bool unheld =
            err == 0 || (LocksRefused(err) && own && NsOf(own->st_ctim) - NsOf(st.st_ctim) >= ageNs);
        if (unheld && ::lstat(native.constData(), &named) == 0 && named.st_ino == st.st_ino &&
            named.st_dev == st.st_dev)
            ::unlink(native.constData());
        ::close(fd);
    }
}

bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    // Written to the end or to the write the system refuses, so that a disk that
    // fills up (or a file-size limit met) within the bytes is named as such, not
    // left as a short write without a reason.
    const QString why = SaveWhole(path, [&bytes](QFile& out) { return appendAll(out, bytes); });
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

bool ReplaceFileWholeWith(const QString& path, const std::function<bool(QIODevice& out)>& write, QString* error)
{
    const QString why = SaveWhole(path, [&write](QFile& out) {
        if (write(out))
            return QString();
        return out.error() != QFileDevice::NoError ? out.errorString() : reasonOf(EIO);
    });
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

void FailWritesPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool AppendFileWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const qint64 before = file.size();
    QString why;
    if (const int err = SaveFileFaultHook ? SaveFileFaultHook(path) : 0; err != 0)
        why = reasonOf(err);
    else
        why = appendAll(file, bytes);
    if (why.isEmpty())
        return true;
    file.unsetError();
    file.resize(before);   // no torn piece stays at the end
    if (error)
        *error = why;
    return false;
}

// ---- Several files as one ----------------------------------------------------

namespace {

// A set's replacement names at most this many files.
constexpr size_t kMaxMembers = 64;

int StepFault(const char* step, const QString& path)
{
    return FilesTogetherStepHook ? FilesTogetherStepHook(QString::fromLatin1(step), path) : 0;
}

// What is at path, its link itself when it is one: 0 when nothing is.
mode_t KindAt(const QString& path)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

bool Exists(const QString& path)
{
    return KindAt(path) != 0;
}

void Remove(const QString& path)
{
    ::unlink(Native(path).constData());
}

// Makes the names of a folder's entries durable; failures are of no consequence
// to the content and are passed over.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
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

QString Failure(const QString& path, int err)
{
    return path + QStringLiteral("\r\n") + reasonOf(err);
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
                            : Exists(p.path) ? QStringLiteral("на місці %1 стоїть файл, що не є ні попереднім, ні "
                                                              "новим файлом набору")
                                             : QStringLiteral("файлу %1 немає");
    return p.path + QStringLiteral("\r\n") + inPlace.arg(p.path) +
           QStringLiteral(", а попереднього файлу (%2) немає, тож перерване збереження не вдається ні завершити, ні "
                          "скасувати. Перевірте %1; щоб іти далі, видаліть запис %3 — файли набору залишаться такими, як є.")
               .arg(p.path, p.kept, record);
}

// The folders this process holds, and how many times: an open that settles a
// set and then reads it holds the folder across both.
struct HeldFolders {
    QMutex lock;
    QHash<QString, int> count;
    pid_t pid = 0;
};
HeldFolders& Held()
{
    static HeldFolders held;
    return held;
}

// The set's folder as the record and the lock know it.
QString FolderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

}  // namespace

FilesTogetherLock::FilesTogetherLock(const QString& firstPath)
    : folder_(FolderOf(firstPath))
{
    TryAgain();
}

FolderLock::Try FilesTogetherLock::TryAgain()
{
    if (held())
        return state_;
    HeldFolders& held = Held();
    {
        QMutexLocker guard(&held.lock);
        if (held.pid != ::getpid()) {   // a child of a fork holds nothing of its parent's
            held.count.clear();
            held.pid = ::getpid();
        }
        if (held.count.value(folder_) > 0) {
            ++held.count[folder_];
            state_ = FolderLock::Try::Taken;
            return state_;
        }
    }
    if (!lock_)
        lock_ = std::make_unique<FolderLock>(folder_);
    state_ = lock_->TryTake();
    reason_ = lock_->reason();
    noLocks_ = lock_->noLocks();
    if (state_ == FolderLock::Try::Taken) {
        QMutexLocker guard(&held.lock);
        ++held.count[folder_];
    }
    return state_;
}

FilesTogetherLock::~FilesTogetherLock()
{
    if (held()) {
        HeldFolders& held = Held();
        QMutexLocker guard(&held.lock);
        if (held.pid == ::getpid() && --held.count[folder_] <= 0)
            held.count.remove(folder_);
    }
}

QString FilesTogetherUnlockedText(const QString& reason)
{
    return QStringLiteral("Теку набору не вдається заблокувати (%1): інший примірник програми може зберегти набір "
                          "у той самий час.")
        .arg(reason);
}

QString FilesTogetherNotLockedText(const QString& reason)
{
    return QStringLiteral("Набір не збережено: теку набору не вдається заблокувати від інших примірників програми (%1). "
                          "Жоден файл набору не змінено.")
        .arg(reason);
}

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

QString FilesTogetherUnseenSaveText(const QString& hosts)
{
    const QString minutes = QString::number(kUnlockedLeftoverAgeS / 60);
    return QStringLiteral("Поруч із набором є файли іншого збереження, а теку не вдалося заблокувати, тож звідси не "
                          "видно, чи воно ще триває: це або збереження з іншого комп’ютера%1, або збереження, перерване "
                          "менш ніж %2 хв тому. Це збереження нічого не змінило. Якщо набір більше ніде не зберігають, "
                          "збережіть його ще раз за %2 хв: файли перерваного збереження тоді буде прибрано.")
        .arg(hosts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(hosts), minutes);
}

QString FilesTogetherBusyText()
{
    return QStringLiteral("Набір зараз зберігає або відновлює інший примірник програми; спробуйте ще раз за хвилину.");
}

namespace {

// The recovery, with the folder held.
// What a recovery kept and where, for its message: place, then where.
struct KeptFiles {
    QList<QPair<QString, QString>> aside, displaced, copied;
};

FilesTogetherRecovery Recover(const QString& firstPath, const QStringList& expected, QString* detail, KeptFiles* kept,
                              const std::function<bool(const QString&)>& inUse = {})
{
    const QString dir = FolderOf(firstPath);
    const QString firstName = QFileInfo(firstPath).fileName();
    const auto say = [detail](const QString& text) {
        if (detail)
            *detail = text;
    };
    // The record is read and checked, and set aside when it breaks a rule: such
    // a record moves and deletes nothing, and the files stay as they are.
    // A record a save under way holds (where the folder cannot be locked) is
    // that save's: never read, set aside nor settled here.
    if (const QString held = TogetherRecordPath(TogetherKind::Set, dir, firstName); inUse && inUse(held)) {
        say(held);
        return FilesTogetherRecovery::Busy;
    }
    // A move cut short just before its private name went (on a disk with
    // second names but not the flags): that name goes first, while the file
    // has the other.
    RemoveTogetherSecondPrivateNames(dir, inUse);
    const TogetherFound found = FindTogetherRecord(TogetherKind::Set, dir, firstName, expected);
    const QString& record = found.record;
    switch (found.kind) {
    case TogetherFound::None:
        return FilesTogetherRecovery::None;
    case TogetherFound::Unreadable:
        say(record + QStringLiteral("\r\n") + found.why);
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

// Adds text (when there is any) to *notice (when given), a line of its own.
void AddNotice(QString* notice, const QString& text)
{
    if (notice && !text.isEmpty())
        *notice += (notice->isEmpty() ? QString() : QStringLiteral("\r\n")) + text;
}

// A replacement cut short before is settled first, so that its record never
// speaks of the files of this one. False with *why when it stays.
bool SettleEarlier(const std::vector<Member>& members, QString* notice, QString* why,
                   const std::function<bool(const QString&)>& inUse, const std::function<QString()>& collision)
{
    QStringList names;
    for (const Member& m : members)
        names << m.name;
    QString settled;
    KeptFiles kept;
    switch (Recover(members.front().path, names, &settled, &kept, inUse)) {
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
        *why = settled + QStringLiteral("\r\n") + reasonOf(EBUSY);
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
    return nowNs - std::max(NsOf(st.st_mtim), NsOf(st.st_ctim)) < UnlockedLeftoverAgeNs();
}

// Where the folder cannot be locked because its file system cannot lock: this
// process's claim beside the set, what the others' claims say, and which of
// the set's hidden files are another save's work under way (touched lately,
// unless every other claim is of a process gone).
struct UnlockedClaim {
    std::unique_ptr<together::SaverClaim> claim;
    together::OtherSavers others;
    int err = 0;
    UnlockedClaim(const QString& dir, const QString& firstName)
        : claim(std::make_unique<together::SaverClaim>(dir, firstName))
    {
        err = claim->err();
        if (err == 0)
            others = together::LookAtOtherSavers(dir, firstName, claim->path(), claim->madeNs());
    }
    bool InUse(const QString& path) const
    {
        if (err != 0 || !TouchedLately(path, claim->madeNs()))
            return false;
        // A private name of a move may be any save's in the folder, of this set or not.
        return !others.onlyLeftovers() ||
               QFileInfo(path).fileName().startsWith(QLatin1String(together::kPrivatePrefix));
    }
};

// What each member's place holds against the record: all the new files, all
// the old ones (or nothing where the save added the member), or a mix.
enum class SetAsItStands { New, Old, Mixed };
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
                                    : !there && !Exists(place);
        allNew = allNew && isNew;
        allOld = allOld && isOld;
    }
    return allNew ? SetAsItStands::New : allOld ? SetAsItStands::Old : SetAsItStands::Mixed;
}

// An open that cannot hold the folder: it finishes, undoes, sets aside and
// clears nothing. It looks at a record beside the set and at the members'
// places, and says whether the set may be read as it stands.
FilesTogetherRecovery LookWithoutHolding(const QString& firstPath, const QStringList& expected, const QString& why,
                                         QString* detail)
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
    const SetAsItStands now = LookAtMembers(found.plan);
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
        m.digest = Digest(bytes[i]);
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
        if (!Exists(m.path))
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
    if (lock.state() == FolderLock::Try::Held) {
        if (detail)
            *detail = firstPath + QStringLiteral("\r\n") + FilesTogetherBusyText();
        return FilesTogetherRecovery::Busy;
    }
    // Not held: another instance may be saving the set at this moment (or, on a
    // disk that cannot lock, its claim says whether one is). Only a look.
    std::unique_ptr<UnlockedClaim> unlocked;
    if (lock.state() == FolderLock::Try::CannotLock) {
        if (!lock.noLocks())
            return LookWithoutHolding(firstPath, expected, lock.reason(), detail);
        unlocked = std::make_unique<UnlockedClaim>(FolderOf(firstPath), QFileInfo(firstPath).fileName());
        if (unlocked->err != 0 || unlocked->others.running || !unlocked->others.unseen.isEmpty())
            return LookWithoutHolding(firstPath, expected, lock.reason(), detail);
    }
    KeptFiles kept;
    const FilesTogetherRecovery found =
        Recover(firstPath, expected, detail, &kept,
                unlocked ? std::function<bool(const QString&)>([&](const QString& p) { return unlocked->InUse(p); })
                         : std::function<bool(const QString&)>());
    if (keptAside)
        *keptAside = kept.aside;
    if (displaced)
        *displaced = kept.displaced;
    if (copied)
        *copied = kept.copied;
    return found;
}

bool ReplaceFilesTogether(const std::vector<QString>& paths, const std::vector<QByteArray>& bytes, QString* error,
                          QString* notice)
{
    const together::DiskRowScope row;   // the folder's row of the fall-back, found once for the save
    QString why;
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (paths.empty() || paths.size() != bytes.size() || paths.size() > kMaxMembers)
        return fail(reasonOf(EINVAL));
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
    // Unlocked, another instance may be saving the set right now: the record
    // and the hidden files it touched lately are its own, neither settled nor
    // cleared here (which would undo its moves and keep its files as ones met
    // in the places); this save stops at its record, changing nothing, and
    // meets its hidden files as their names are taken. What no save touched
    // for a while is one cut short, settled and cleared as ever; so is what
    // one touched lately when every other save's claim is of a process gone.
    // Each save makes its claim before it looks at the others': of two at
    // once, at least one sees the other's.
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
            return TogetherCollisionText(true);
        return UnlockedCollisionText(
            together::LookAtOtherSavers(dir, members.front().name, claim->path(), claim->madeNs()));
    };
    if (!SettleEarlier(members, notice, &why, claim ? inUse : nullptr, collision))
        return fail(why);
    // A save killed before its record leaves hidden files of its own naming; with
    // no record they are of no use to anyone.
    QStringList ordered;
    for (const Member& m : members)
        ordered << m.name;
    QList<QPair<QString, QString>> hiddenKept;
    RemoveTogetherLeftovers(TogetherKind::Set, dir, ordered, &hiddenKept, claim ? inUse : nullptr);
    AddNotice(notice, TogetherLeftoversKeptText(hiddenKept));
    // The work of the saves whose process is gone is settled or cleared: their claims go.
    if (unlocked && unlocked->others.onlyLeftovers())
        together::RemoveGoneClaims(unlocked->others);
    // This save's new files go, each only while it holds what this save wrote
    // (an unlocked folder's other save writes under the same names).
    const auto dropOwnNew = [&] {
        for (const Member& m : members) {
            qint64 size = -1;
            QByteArray digest;
            if (m.size >= 0 && TogetherContentOf(m.fresh, &size, &digest) && size == m.size && digest == m.digest)
                Remove(m.fresh);
        }
    };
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
    if (claim && KindAt(record) != 0) {
        dropOwnNew();
        return fail(record + QStringLiteral("\r\n") + collision());
    }
    if (const int err = NoteOldFiles(members, &failed); err != 0)
        return dropNew(failed, err);
    SyncFolder(dir);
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
    const TogetherSettled settled = SettleTogether(plan, TogetherWay::OwnEither, StepSeams());
    // What the moves met in a place and kept is told with a failure, in its
    // message: the user finds each file it names.
    const QString keptText = FilesTogetherKeptText(settled.keptAside, settled.displaced, settled.copied);
    const QString keptLine = keptText.isEmpty() ? QString() : QStringLiteral("\r\n") + keptText;
    AddNotice(notice, FilesTogetherWeakerText(dir, settled.plainRenames, settled.placeEmptied));
    if (settled.kind == TogetherSettled::Stuck)
        return fail((settled.failed.isEmpty() || settled.err == 0 || !settled.why.isEmpty()
                         ? QString()
                         : Failure(settled.failed, settled.err) + QStringLiteral("\r\n")) +
                    StuckDetail(plan, settled) + keptLine);
    if (settled.kind == TogetherSettled::Undone) {
        AddNotice(notice, keptText);
        const QString place = settled.failed.isEmpty() ? members.front().path : settled.failed;
        // Undone with no step failed: what this save held as its own changed
        // under it, as only another save meanwhile makes it.
        return fail((!settled.why.isEmpty() ? place + QStringLiteral("\r\n") + settled.why
                     : settled.err != 0     ? Failure(place, settled.err)
                                            : place + QStringLiteral("\r\n") + collision()) +
                    keptLine);
    }
    // A file met in a member's place on the way and kept is told.
    AddNotice(notice, FilesTogetherMetText(settled.displaced));
    // Said once for the folder in a run, as for its files saved whole.
    if (lock.state() == FolderLock::Try::CannotLock && UnlockedFolders().First(dir))
        AddNotice(notice, FilesTogetherUnlockedText(lock.reason()));
    return true;
}

QString FilesTogetherKeptText(const QList<QPair<QString, QString>>& kept,
                              const QList<QPair<QString, QString>>& displaced,
                              const QList<QPair<QString, QString>>& copied)
{
    QStringList said;
    for (const auto& [place, as] : copied)
        said << QStringLiteral("На місці %1 опинився файл, що не є ні попереднім, ні новим файлом набору, а "
                               "попереднього файлу вже немає: цей файл залишено на місці, а його копію збережено як %2.")
                    .arg(place, as);
    for (const auto& [place, as] : displaced)
        said << QStringLiteral("Файл, що стояв на місці %1, збережено як %2, а попередній файл повернуто.").arg(place, as);
    for (const auto& [place, as] : kept)
        said << QStringLiteral("Файл %1, якого до перерваного збереження не було, прибрано з набору і збережено як %2.")
                    .arg(place, as);
    return said.join(QLatin1Char(' '));
}

QString FilesTogetherWeakerText(const QString& folder, bool plainRenames, bool placeEmptied)
{
    if (!plainRenames && !placeEmptied)
        return {};
    // Said once for each folder while the program runs: it is the folder's file
    // system, the same at every save.
    static ToldFolders told;
    if (!told.First(folder))
        return {};
    QStringList unpromised;
    if (plainRenames)
        unpromised << QStringLiteral("що файл, який інша програма поклала на місце файлу набору саме в ту мить, коли "
                                     "його переносять, не буде замінено");
    if (placeEmptied)
        unpromised << QStringLiteral("що файл набору жодної миті не зникає зі свого місця (програма, що відкриває його "
                                     "саме тоді, може його не знайти)");
    return QStringLiteral("Файлова система теки %1 не переносить файли без заміни одним кроком (так буває на флешках "
                          "exFAT чи FAT і на мережевих теках). Набір збережено цілим, але тут не можна обіцяти, %2.")
        .arg(folder, unpromised.join(QStringLiteral(", ані ")));
}

QString FilesTogetherMetText(const QList<QPair<QString, QString>>& displaced)
{
    QStringList said;
    for (const auto& [place, as] : displaced)
        said << QStringLiteral("Файл, що опинився на місці %1 під час заміни, збережено як %2.").arg(place, as);
    return said.join(QLatin1Char(' '));
}

QString FilesTogetherRefusedText(const QString& detail)
{
    const QStringList parts = detail.split(QStringLiteral("\r\n"));
    if (parts.size() >= 4)
        return QStringLiteral("Поруч із набором знайдено запис перерваного збереження, якого не можна виконати (%1: %2), "
                              "і його не вдалося відкласти як %3: %4. Жоден файл не змінено. Приберіть те, що стоїть "
                              "на місці %3, або сам запис.")
            .arg(parts.value(0), parts.value(1), parts.value(2), parts.value(3));
    return QStringLiteral("Поруч із набором знайдено запис перерваного збереження, якого не можна виконати (%1: %2). "
                          "Жоден файл не змінено: запис відкладено як %3. Перевірте файли набору; якщо запис не ваш, "
                          "видаліть його.")
        .arg(parts.value(0), parts.value(1), parts.value(2));
}
