// The single moves and writes that the rows of settle.cpp's table are made of:
// a rename with renameat2's flags, a second name, a move that never replaces
// (with its fall-backs where the disk has neither), a new file written whole
// and synced, a copy, and the modes and groups a save gives what it makes.
#include "saving/saving.h"
#include "saving/shared.h"
#include "platform/accessrefused.h"

#include "platform/plainfile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace together;

QString together::RandomLetters(int count)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < count; ++i)
        out += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return out;
}

namespace {

// What to say when no name of an aside is free.
QString NoFreeName(const QString& base)
{
    return QStringLiteral("немає вільного імені %1 (до -%2)").arg(base).arg(kAsideNames);
}

}  // namespace

namespace {

// The row of the save this thread makes, while its DiskRowScope lives.
thread_local DiskRow* tRow = nullptr;

bool FlagsRefused(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// A link's refusal that says the disk gives no second names at all.
bool DiskHasNoLinks(int err)
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
}

}  // namespace

together::DiskRowScope::DiskRowScope()
{
    if (tRow == nullptr) {
        tRow = &row_;
        own_ = true;
    }
}

together::DiskRowScope::~DiskRowScope()
{
    if (own_)
        tRow = nullptr;
}

Hook<int(unsigned flags)> RenameFlagsRefusedHook{"RenameFlagsRefusedHook", HookNeed::TestSeam};

int together::RenameWith(const QString& from, const QString& to, unsigned flags)
{
    if (tRow && tRow->flagsRefused != 0)
        return tRow->flagsRefused;
    int err = 0;
    if (RenameFlagsRefusedHook)
        err = RenameFlagsRefusedHook(flags);
    if (err == 0)
        err = ::renameat2(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(), flags) == 0 ? 0 : errno;
    if (tRow && FlagsRefused(err))
        tRow->flagsRefused = err;
    return err;
}

Hook<int(mode_t mode)> ChmodRefusedHook{"ChmodRefusedHook", HookNeed::TestSeam};

int together::ChangeMode(int fd, mode_t mode)
{
    if (ChmodRefusedHook)
        if (const int err = ChmodRefusedHook(mode); err != 0)
            return err;
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

bool together::ModesRefused(int err)
{
    // On a file of one's own, made a moment ago: the file system keeps no modes
    // (FAT answers EPERM). The file stays as it was made, owner-only or the
    // group's: never more open than asked.
    return err == 0 || err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
}

Hook<int(const QByteArray& from, const QByteArray& to)> LinkRefusedHook{"LinkRefusedHook", HookNeed::TestSeam};
Hook<void(const char* step, const QString& from, const QString& to)> NoReplaceStepHook{"NoReplaceStepHook",
                                                                                      HookNeed::TestSeam};

int together::LinkName(const QString& from, const QString& to)
{
    if (tRow && tRow->linksRefused != 0)
        return tRow->linksRefused;
    const QByteArray a = Native(from), b = Native(to);
    int err = 0;
    if (LinkRefusedHook)
        err = LinkRefusedHook(a, b);
    if (err == 0)
        err = ::link(a.constData(), b.constData()) == 0 ? 0 : errno;
    if (tRow && DiskHasNoLinks(err))
        tRow->linksRefused = err;
    return err;
}

bool together::LinksRefused(int err)
{
    // FAT and exFAT answer EPERM; shares EOPNOTSUPP, ENOSYS or EXDEV (a share
    // that keeps its files on more than one disk); EMLINK where a file can
    // have no more names.
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK || err == EXDEV;
}

namespace {

void Told(const char* step, const QString& from, const QString& to)
{
    if (NoReplaceStepHook)
        NoReplaceStepHook(step, from, to);
}

// A fresh name of the folder of path that no one else knows: made empty (never
// over anything) so that a rename onto it replaces only that.
QString PrivateName(const QString& path)
{
    const QString dir = QFileInfo(path).path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = dir + QLatin1Char('/') + QLatin1String(kPrivatePrefix) + RandomLetters(kPrivateRandomChars);
        const int fd = ::open(Native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

}  // namespace

QString together::LinkToPrivateName(const QString& from, int* err)
{
    const QString dir = QFileInfo(from).path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = dir + QLatin1Char('/') + QLatin1String(kPrivatePrefix) + RandomLetters(kPrivateRandomChars);
        *err = LinkName(from, name);
        if (*err == 0)
            return name;
        if (*err != EEXIST)
            return {};
    }
    return {};
}

namespace {

// Keeps the file at the private name held under place's undone name (or a free
// numbered one), never over anything: the name, or empty when none could be had
// (it then stays at held, which is told instead).
QString KeepMet(const QString& held, const QString& place)
{
    if (const QString same = DropIfKeptAlready(held, place + QLatin1String(kUndoneTag)); !same.isEmpty())
        return same;
    QString why;
    const QString kept = RenameToFreeName(held, place + QLatin1String(kUndoneTag), &why,
                                          [](const QString& a, const QString& b) {
                                              const int err = LinkName(a, b);
                                              if (err == 0) {
                                                  ::unlink(Native(a).constData());   // the private name, no one else's
                                                  return 0;
                                              }
                                              if (!LinksRefused(err))
                                                  return err;
                                              if (KindAt(b) != 0)
                                                  return EEXIST;
                                              return std::rename(Native(a).constData(), Native(b).constData()) == 0
                                                         ? 0
                                                         : errno;
                                          });
    return kept.isEmpty() ? held : kept;
}

// Takes whatever stands at from to a private name, whole, once the file moved
// (moved, the status of the file at to) has its second name at to, and removes
// that private name only when it is the file moved and to still names it.
//   - Something renamed onto to meanwhile took the second name: the move is not
//     made. The file moved goes back to from (never over anything) and the
//     caller is told EEXIST: what stands at to is not its.
//   - A file put at from meanwhile (the private name holds it) is kept under the
//     undone name of from (of to, when from is a hidden name) and told.
// 0, EEXIST, or the errno of the take.
int TakeFirstName(const QString& from, const QString& to, const struct stat& moved, NoReplaceTold* told)
{
    const QString held = PrivateName(from);
    if (held.isEmpty())
        return errno ? errno : EEXIST;
    if (std::rename(Native(from).constData(), Native(held).constData()) != 0) {
        const int err = errno;
        ::unlink(Native(held).constData());
        return err == ENOENT ? 0 : err;   // gone meanwhile: nothing of anyone's is at from
    }
    Told("taken", from, held);
    const bool movedTaken = IsFileAt(held, moved);
    const bool stillAtTo = IsFileAt(to, moved);
    if (movedTaken && stillAtTo) {
        ::unlink(Native(held).constData());
        return 0;
    }
    if (movedTaken) {
        // Its second name lost to a file renamed onto to: back to its first one.
        if (LinkName(held, from) == 0)
            ::unlink(Native(held).constData());
        else if (told)
            told->stranded = KeepMet(held, from);
        return EEXIST;
    }
    const QString place = QFileInfo(from).fileName().startsWith(QLatin1Char('.')) ? to : from;
    const QString kept = KeepMet(held, place);
    if (told) {
        told->met = place;
        told->kept = kept;
    }
    return stillAtTo ? 0 : EEXIST;
}

}  // namespace

int RenameNoReplace(const QString& from, const QString& to, NoReplaceTold* told)
{
    if (const int err = RenameWith(from, to, RENAME_NOREPLACE); !FlagsRefused(err))
        return err;
    const QByteArray a = Native(from), b = Native(to);
    // A file system without it: a second name, which never replaces; the first
    // then goes by a rename of whatever stands there to a private name, removed
    // only when it is the file moved. Nothing is ever removed by its place's name.
    if (const int err = LinkName(from, to); err == 0) {
        struct stat made {};
        if (::lstat(b.constData(), &made) != 0)
            return errno;
        Told("linked", from, to);
        return TakeFirstName(from, to, made, told);
    } else if (!LinksRefused(err)) {
        return err;
    }
    // Neither the flags nor second names: the move is a plain rename after a
    // look at to. A file put there in that instant would be replaced: the caller
    // is told so that the user may be.
    if (KindAt(to) != 0)
        return EEXIST;
    Told("looked", from, to);
    if (told)
        told->plainRename = true;
    return std::rename(a.constData(), b.constData()) == 0 ? 0 : errno;
}

QString RenameToFreeName(const QString& from, const QString& base, QString* why,
                         const std::function<int(const QString& from, const QString& to)>& move)
{
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString to = AsideName(base, n);
        const int err = move ? move(from, to) : RenameNoReplace(from, to);
        if (err == 0)
            return to;
        if (err != EEXIST && err != ENOTEMPTY) {
            if (why)
                *why = QString::fromLocal8Bit(std::strerror(err));
            return {};
        }
    }
    // Every numbered name taken: a name of its own, still visible, so that what
    // is kept is never left under a hidden name a later save would clear.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString to = base + QLatin1Char('-') + RandomLetters(6);
        const int err = move ? move(from, to) : RenameNoReplace(from, to);
        if (err == 0)
            return to;
        if (err != EEXIST && err != ENOTEMPTY)
            break;
    }
    if (why)
        *why = NoFreeName(base);
    return {};
}

QString together::DropIfKeptAlready(const QString& from, const QString& base)
{
    qint64 size = -1;
    QByteArray digest;
    struct stat read {};
    if (!ContentOfFile(from, &size, &digest, &read))
        return {};
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString name = AsideName(base, n);
        if (KindAt(name) == 0)
            break;   // the numbered names are taken in order: none further
        qint64 keptSize = -1;
        QByteArray keptDigest;
        struct stat kept {};
        if (KindAt(name) == S_IFREG && ContentOfFile(name, &keptSize, &keptDigest, &kept) && keptSize == size &&
            keptDigest == digest && !(kept.st_dev == read.st_dev && kept.st_ino == read.st_ino) &&
            IsFileAt(from, read)) {
            ::unlink(Native(from).constData());
            return name;
        }
    }
    return {};
}

bool together::IsOwnLeftover(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           st.st_nlink == 1;
}

bool together::IsTeamLeftover(const QString& path)
{
    struct stat st {}, dir {};
    if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return false;
    if (st.st_uid == ::geteuid())
        return true;
    // Another member's: only in a folder its owner and its group alone may
    // write (no one else could have made a file there), and only as a save
    // makes it: nothing of it runs, and no one outside the group may write it
    // (a record's draft is given the umask's mode, which may let others read).
    return ::stat(Native(QFileInfo(path).absolutePath()).constData(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
           (dir.st_mode & S_IWGRP) && !(dir.st_mode & S_IWOTH) &&
           (st.st_mode & (S_ISUID | S_ISGID | S_IXUSR | S_IXGRP | S_IXOTH | S_IWOTH)) == 0;
}

mode_t UserUmask()
{
    // The umask is read without changing it (umask(2) would, for every thread).
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;   // no process status to read: the usual mask
}

mode_t NewFileMode()
{
    return 0666 & ~UserUmask();
}

namespace {

// The mode a file made in folder with 0666 gets from the folder's default ACL
// (the kernel then ignores the umask), or -1 where the folder has none.
int DefaultAclMode(const QString& folder)
{
    const std::vector<AclEntry> acl = ReadAclAt(folder, kAclDefault);
    int user = -1, group = -1, mask = -1, other = -1;
    for (const AclEntry& e : acl) {
        const int perm = int(e.perm & 7);
        switch (e.tag) {
        case kAclUserObj: user = perm; break;
        case kAclGroupObj: group = perm; break;
        case kAclMask: mask = perm; break;   // what the group bits show
        case kAclOther: other = perm; break;
        default: break;                      // named users and groups, within the mask
        }
    }
    if (user < 0 || group < 0 || other < 0)
        return -1;
    return ((user & 6) << 6) | (((mask >= 0 ? mask : group) & 6) << 3) | (other & 6);
}

}  // namespace

namespace {

// An access list from its extended attribute's n bytes.
std::vector<AclEntry> AclOfBytes(const char* buf, ssize_t n)
{
    std::vector<AclEntry> out;
    if (n < 4 || (n - 4) % 8 != 0)
        return out;
    quint32 version;
    std::memcpy(&version, buf, 4);
    if (version != kAclVersion)
        return out;
    for (ssize_t at = 4; at < n; at += 8) {
        AclEntry e;
        std::memcpy(&e.tag, buf + at, 2);
        std::memcpy(&e.perm, buf + at + 2, 2);
        std::memcpy(&e.id, buf + at + 4, 4);
        out.push_back(e);
    }
    return out;
}

}  // namespace

std::vector<AclEntry> together::ReadAcl(int fd, const char* name)
{
    char buf[4096];
    return AclOfBytes(buf, ::fgetxattr(fd, name, buf, sizeof buf));
}

std::vector<AclEntry> together::ReadAclAt(const QString& path, const char* name)
{
    char buf[4096];
    return AclOfBytes(buf, ::getxattr(Native(path).constData(), name, buf, sizeof buf));
}

mode_t NewFileModeIn(const QString& folder)
{
    const int acl = DefaultAclMode(folder);
    return acl >= 0 ? mode_t(acl) : NewFileMode();
}

namespace {

// The group of the folder a file is made in, where that folder is a group's
// (its group may write it, all others not); else -1.
gid_t GroupFolderGroup(const QString& folder)
{
    struct stat dir {};
    if (::stat(Native(folder).constData(), &dir) != 0 || !S_ISDIR(dir.st_mode) || !(dir.st_mode & S_IWGRP) ||
        (dir.st_mode & S_IWOTH))
        return gid_t(-1);
    return dir.st_gid;
}

}  // namespace

int GroupShareMode(const QString& folder, int base)
{
    if (GroupFolderGroup(folder) != gid_t(-1))
        return base | int(S_IRGRP | S_IWGRP);
    struct stat dir {};
    if (::stat(Native(folder).constData(), &dir) != 0 || !S_ISDIR(dir.st_mode) || !(dir.st_mode & S_ISGID))
        return base;
    return base | int(dir.st_mode & S_IRGRP);   // a group that reads it, its files the group's
}

bool together::LeavesTeamOut(const QString& folder, mode_t mode, bool writes)
{
    const mode_t needed = writes ? S_IRGRP | S_IWGRP : S_IRGRP;
    return GroupFolderGroup(folder) != gid_t(-1) && (mode & needed) != needed;
}

QString TeamShutOutText(const QString& path, mode_t mode)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct stat dir {};
    QString group = QStringLiteral("теки");
    if (::stat(Native(folder).constData(), &dir) == 0) {
        group = GroupNameOf(dir.st_gid);
    }
    const QString octal = QString::number(mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
    const QString cannot = (mode & S_IRGRP) ? QStringLiteral("не може в нього писати: інші учасники команди не "
                                                             "збережуть цей файл")
                                            : QStringLiteral("не може його відкрити: інші учасники команди не "
                                                             "відкриють і не збережуть цей файл");
    return QStringLiteral("Файл %1 збережено з правами %2, тож група %3, якій належить тека %4, %6. "
                          "Так велить ваша umask (%5), і "
                          "так буде з кожним новим файлом, який ви тут створите. Щоб ділитися файлами цієї теки, "
                          "задайте umask 002 (наприклад, рядком «umask 002» у ~/.profile) або попросіть власника теки "
                          "дати їй типовий ACL групи (setfacl -d -m g:%3:rwX %4); цьому файлу доступ дасть "
                          "chmod g+rw %1.")
        .arg(path, octal, group, folder, QString::number(UserUmask(), 8).rightJustified(3, QLatin1Char('0')), cannot);
}

together::ToldFolders& together::ShutOutFolders()
{
    static ToldFolders folders;
    return folders;
}

void together::GiveFolderGroup(int fd, const QString& folder)
{
    const gid_t group = GroupFolderGroup(folder);
    struct stat st {};
    if (group != gid_t(-1) && ::fstat(fd, &st) == 0 && st.st_gid != group)
        (void)::fchown(fd, uid_t(-1), group);   // not a member: the file keeps its own
}

namespace {

// Writes all bytes to fd: 0 or the errno (ENOSPC for a write that takes nothing).
int WriteAllTo(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            return errno;
        else if (n == 0)
            return ENOSPC;
    }
    return 0;
}

// Ends the writing of a new file open at fd: its mode given (none when
// mode < 0; kept as made where the file system has no modes), synced and
// closed. 0 or the errno of the first step that failed.
int FinishNewFile(int fd, int err, int mode)
{
    if (err == 0 && mode >= 0)
        if (const int chmodErr = ChangeMode(fd, mode_t(mode)); !ModesRefused(chmodErr))
            err = chmodErr;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

}  // namespace

int WriteSyncedNewFile(const QString& path, const QByteArray& bytes, int mode, bool clearOwnLeftover)
{
    const QByteArray name = Native(path);
    // What a write of ours cut short left goes first; anything else stays, and
    // the file is not made (EEXIST).
    if (clearOwnLeftover && IsOwnLeftover(path))
        ::unlink(name.constData());
    // Owner-only while it is written; its final mode comes last.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // Opened to a group folder's group, it is that group's first.
    if (mode >= 0 && (mode & 0070))
        GiveFolderGroup(fd, QFileInfo(path).absolutePath());
    const int err = FinishNewFile(fd, WriteAllTo(fd, bytes), mode >= 0 ? mode : int(NewFileMode()));
    if (err != 0)
        ::unlink(name.constData());
    return err;
}

int together::CopyToNewFile(const QString& from, const QString& to)
{
    QFile source;
    int err = 0;
    struct stat st {};
    if (!OpenPlainFileNoWait(from, source, &err, LinkAtName::Refuse, &st))
        return err != 0 ? err : EINVAL;
    const QByteArray name = Native(to);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    struct stat made {};
    err = ::fstat(fd, &made) == 0 ? 0 : errno;
    while (err == 0) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty()) {
            err = source.error() == QFileDevice::NoError ? 0 : EIO;
            break;
        }
        err = WriteAllTo(fd, chunk);
    }
    if (err == 0 && made.st_gid != st.st_gid)
        (void)::fchown(fd, uid_t(-1), st.st_gid);   // the file's group, where this user is of it
    err = FinishNewFile(fd, err, int(st.st_mode & 0777));
    if (err != 0 && IsFileAt(to, made))
        ::unlink(name.constData());   // a copy cut short is of no use
    return err;
}

QString together::CopyToFreeName(const QString& from, const QString& base, QString* why)
{
    // Each name tried is made new, never over anything (EEXIST: the next one).
    return RenameToFreeName(from, base, why, [](const QString& from, const QString& to) {
        return CopyToNewFile(from, to);
    });
}

bool SyncToDisk(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}
bool TogetherContentOf(const QString& path, qint64* size, QByteArray* digest)
{
    return together::ContentOfFile(path, size, digest, nullptr);
}

bool RemoveFileHolding(const QString& path, qint64 size, const QByteArray& digest)
{
    qint64 found = -1;
    QByteArray sum;
    struct stat file {};
    return together::ContentOfFile(path, &found, &sum, &file) && found == size && sum == digest &&
           together::IsFileAt(path, file) && ::unlink(Native(path).constData()) == 0;
}

bool together::ContentOfFile(const QString& path, qint64* size, QByteArray* digest, struct stat* st)
{
    // Judged on the open file: a FIFO or a device in its place is refused at once.
    QFile f;
    int err = 0;
    if (!OpenPlainFileNoWait(path, f, &err, LinkAtName::Refuse, st)) {
        errno = err != 0 ? err : EINVAL;
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    for (;;) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty())
            break;
        total += chunk.size();
        hash.addData(chunk);
    }
    if (f.error() != QFileDevice::NoError) {
        errno = EIO;
        return false;
    }
    *size = total;
    *digest = hash.result().toHex();
    return true;
}

