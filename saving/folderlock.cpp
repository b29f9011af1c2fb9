// The lock of a folder (and the updater's own), on a lock file at a fixed name.
//
// One holder, by construction. A taker holds the lock when it holds an
// open-file-description write lock on the file its name names, seen so after the
// lock was had (the open file against the name, never following a link). Two
// takers of one name lock one file, or one of them finds the name moved and
// looks again. No taker of ours ever removes, renames or replaces a lock file,
// and nothing else that stands at the name is passed over for another name: so
// a second holder would need someone to take a held lock file from its name.
//
// The gate and the seat. A mere reader (one who may not write the folder) can
// open a lock file only when it lets in more than the folder's writers: its
// mode widened since it was made (a folder shared by "chmod -R a+rX"), or the
// folder's mode or group changed since (a team folder its group may now only
// read). Open for reading only, it can hold a read lock, never a holder of ours
// (every holder locks for writing); open for writing (opened while its user
// could still write the folder), it can hold the lock itself. So that neither
// holds back a save, the lock may move once, to a second fixed name, the seat
// ("-2" after the gate's name):
//   - a taker that finds the gate held for reading holds it for reading too
//     (so that no one takes the gate meanwhile), makes or opens the seat and
//     takes the lock there;
//   - a taker that finds the gate held for writing while the gate lets in more
//     than the writers goes to the seat without the gate: no holder of ours
//     holds such a gate alone. "Lets in more" is a fresh look at the file when
//     the take is decided (after the failed lock), never the look at its
//     open: an owner may have put it right since, and a holder taken it alone;
//   - a lock file is put right (its group, mode and access list) only by a
//     holder of its lock, or, for a gate held by another, once the seat is
//     there: a look at a file goes stale only in ways that send a taker to
//     the seat while every holder of ours is bound for the seat too;
//   - a holder of the gate looks for the seat once its lock is had, and goes on
//     to it when a lock file that could be held stands there, when it could
//     not put the gate right, or when the gate let in more until this take
//     put it right (a taker that looked before may be on its way to the
//     seat), keeping the gate until the seat is had; a taker that finds the
//     gate held for writing and the seat there goes to the seat.
// Once there, the seat stays and the lock lives there. Nothing nests: there are
// never more than two names. Why one holder all the same: whoever holds the
// seat either held a lock on the gate's file, seen at the gate's name, while it
// took the seat; or found the gate held while it let in more than the writers,
// which no holder of ours holds alone; or found the seat there, which every
// holder of the gate looks for after its lock. A holder of the gate alone looked
// at the seat's name while it held the gate and saw none, and saw the gate let
// in the writers only since before its lock. Unless someone took a held lock
// file from its name, or
// the folder's mode or group changed while the gate was held (the one moment
// a holder of the gate and a taker of the seat may overlap), the later of two
// does not hold.
//
// The line. Takers are served in the order they came: a taker that finds the
// lock held takes a place (the moment it joined, on the system's clock that
// never goes back) and holds a lock on its place's byte while it waits; at each
// try it lets any earlier ticket still waiting go first, and a newcomer joins
// the line behind anyone waiting. The holder's own lock is on the first byte
// only, so that the line never stops it. A waiter gone (ended, or its lock
// object dropped) lets go of its byte with it; one that leaves the lock free
// for a second (it stopped trying) is passed.
//
// What stands in the way is said, never passed over:
//   at the gate or the seat               the take
//   nothing                               makes the lock file under no name (or a
//                                         private one) with the folder writers'
//                                         group and mode, then links it in place
//                                         without replacing, and locks it
//   a lock file of ours, held for writing Held: another holder; wait in line
//   a lock file that lets in more than    put right by its owner (or the
//   the folder's writers                  administrator) at every take; held
//                                         meanwhile, the seat takes its part
//   a lock file with another name (a hard never put right: its mode, group and
//   link, maybe a set's file)             list are that file's too; letting in
//                                         more, the seat takes its part
//   the gate held for reading only        the seat takes its part (above)
//   the seat held for reading only        refused: the file, its owner, what to do
//   the seat held for writing             Held: a holder of ours, or one who could
//                                         write the folder when it took it (the
//                                         folder's mode or group changed since):
//                                         not told apart, waited for as a holder
//   a FIFO, a link, a folder, a device    refused: what it is, its owner, what to do
//                                         (at the seat: only when the seat is needed)
//   another user's file, in a folder      refused: the file, its owner, what to do
//   that all may write
//   a file this user may not open         refused, with the system's reason (at
//                                         the seat: no seat while no one holds a
//                                         lock on it, so that another member's
//                                         file closed to the folder's writers
//                                         stops no one for good)
//   a file system that cannot lock        CannotLock with noLocks
// Who may hold the lock, and what a reader can do, in each kind of folder:
//   private (only its owner writes): its owner alone; lock files 0600; a
//     reader can open nothing, unless a lock file was made readable since:
//     its owner's next take closes it again, and the seat takes its part.
//   a group's (the group writes; with the set-group-ID bit or without, the
//   members in primary groups of their own): every member and the owner;
//     lock files the folder's group's, 0660 from the moment their names
//     exist, whoever made them. An owner outside the group cannot give its
//     lock files the group: they let the group in by an access list entry
//     (group::---, group:<the folder's>:rw-), and a member's lock file lets
//     such an owner in by name (user:<owner>:rw-); where the file system keeps
//     no access lists, the owner's stays its own. A reader (one outside the group) opens
//     nothing; a member who may no longer write (the folder's mode or group
//     changed) holds back nothing: the file is put right by its owner, and a
//     lock held by such a member moves the lock to the seat.
//   all may write, with the sticky bit: one holder; lock files owner-only, so
//   that another user can hold nothing, and what another user puts at a lock
//   file's name (before it is made) stops saves there only with a refusal that
//   names it and its owner, until it is gone.
//   all may write, without the sticky bit: the same, except that anyone there
//   may remove or rename any file, a held lock file too: one holder as long as
//   no one takes a lock file from its name while it is held.
//   a member who may only read (a read-only member, or any reader): takes no
//   lock (CannotLock: the folder is not writable to it), and so settles and
//   clears nothing: an open reads a set whole as it stands, or waits.
#include "saving/saving.h"
#include "platform/entrykind.h"
#include "saving/shared.h"
#include "platform/accessrefused.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace together;

Hook<void(const QString& place, const char* step)> LockPlaceGapHook{"LockPlaceGapHook", HookNeed::TestSeam};

namespace {

// Rounds of a take whose name moved between its open and its lock (someone
// replaces files there): past them the take says so.
constexpr int kLockFileRounds = 16;

// Where in a lock file its locks lie (the file holds no bytes: a lock may lie
// past its end). The holder's lock is on its first byte; the line of waiting
// takers beside it, a byte for each: a taker's place is the moment it joined
// (in milliseconds of the system's clock that never goes back, around a ring of
// kLineBytes), and it holds a lock on that byte while it waits.
constexpr off_t kHolderBytes = 1;
constexpr off_t kLineAt = 1024;
constexpr quint64 kLineBytes = quint64(1) << 24;
// How far back a taker looks for earlier places still waiting: half the ring.
constexpr quint64 kLookBack = kLineBytes / 2;
// A waiter ahead that leaves the lock free this long is passed: it has
// stopped trying (its caller holds the lock object and no longer waits).
constexpr qint64 kPassIdleAfterMs = 1000;

QString Reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// What the words of a refusal say to do, for what belongs to owner.
// Another folder is advice only where the user chose the folder (a project's).
QString WhatToDo(uid_t owner, const LockFileAccess& access)
{
    if (owner == ::geteuid())
        return QStringLiteral("приберіть його, коли жоден примірник програми не працює з цією текою, і спробуйте ще раз");
    return access.folderChosen
               ? QStringLiteral("попросіть власника прибрати його (або працюйте з іншою текою) і спробуйте ще раз")
               : QStringLiteral("попросіть власника прибрати його і спробуйте ще раз");
}

QString NotALockFileText(const QString& at, const struct stat& st, const LockFileAccess& access)
{
    return QStringLiteral("на місці файлу блокування %1 стоїть %2, а не файл блокування; власник — %3. Доки воно там, "
                          "теку не заблокувати: %4")
        .arg(Shown(at), EntryKindText(st.st_mode), UserText(st.st_uid), WhatToDo(st.st_uid, access));
}

QString ForeignLockFileText(const QString& at, const struct stat& st, const LockFileAccess& access)
{
    return QStringLiteral("файл блокування %1 належить іншому користувачеві — %2, а писати в цю теку можуть усі, тож "
                          "чужому файлу блокування програма не довіряє. Доки він там, теку не заблокувати: %3")
        .arg(Shown(at), UserText(st.st_uid), WhatToDo(st.st_uid, access));
}

QString UnopenableText(const QString& at, const struct stat& st, int err, const LockFileAccess& access)
{
    return QStringLiteral("файл блокування %1 (власник — %2) не вдається відкрити для запису: %3. Доки він такий, "
                          "теку не заблокувати: %4")
        .arg(Shown(at), UserText(st.st_uid), IsAccessRefusal(err) ? RefusalReason(at, err) : Reason(err),
             WhatToDo(st.st_uid, access));
}

QString SeatReadLockedText(const QString& at, const struct stat& st, const LockFileAccess& access)
{
    return QStringLiteral("файл блокування %1 (власник — %2) тримає відкритим для читання інша програма: його права "
                          "колись розширили, і його відкрив хтось, хто може лише читати теку. Доки його тримають, "
                          "теку не заблокувати: закрийте ту програму або %3")
        .arg(Shown(at), UserText(st.st_uid), WhatToDo(st.st_uid, access));
}

QString KeepsChangingText(const QString& at)
{
    return QStringLiteral("файл блокування %1 замінювали під час кожної з %2 спроб його взяти: хтось інший прибирає "
                          "й ставить там файли, і доки це триває, теку не заблокувати")
        .arg(Shown(at))
        .arg(kLockFileRounds);
}

bool SameOpenFile(int fd, const QByteArray& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Whether the lock that stops a write lock on the open file is a read lock:
// never a holder of ours (every holder locks for writing), but someone who
// could open the file for reading only, or a taker of ours on its way from the
// gate to the seat.
bool HeldForReading(int fd)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = kHolderBytes;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_RDLCK;
}

int RangeLock(int fd, short type, off_t at, off_t len)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = len;
    int r;
    do
        r = ::fcntl(fd, F_OFD_SETLK, &fl);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// The holder's lock: on the file's first byte.
int OfdLock(int fd, short type)
{
    return RangeLock(fd, type, 0, kHolderBytes);
}

// Whether an answer of a lock says another holds it (as against a file system
// that cannot lock).
bool HeldAnswer(int err)
{
    return err == EAGAIN || err == EACCES;
}

// Gives a lock file of this user's that this user may no longer open (its mode
// changed) the access of a lock file again: through a handle on that very file,
// never by its name, which may by then be another file's.
bool MakeOwnLockFileOpenable(const QByteArray& path, const LockFileAccess& access)
{
    const int fd = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool done = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1) {
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd);
        done = ::chmod(handle.constData(), access.mode | S_IRUSR | S_IWUSR) == 0;
    }
    ::close(fd);
    return done;
}

bool WriteAcl(int fd, const std::vector<AclEntry>& entries)
{
    QByteArray buf(4, '\0');
    std::memcpy(buf.data(), &kAclVersion, 4);
    for (const AclEntry& e : entries)
        buf.append(reinterpret_cast<const char*>(&e.tag), 2)
            .append(reinterpret_cast<const char*>(&e.perm), 2)
            .append(reinterpret_cast<const char*>(&e.id), 4);
    return ::fsetxattr(fd, kAclAccess, buf.constData(), size_t(buf.size()), 0) == 0;
}

// Whether the user is a member of the group (its primary group, or a
// supplementary one); false where the system does not know the user.
bool UserInGroup(uid_t uid, gid_t gid)
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) != 0 || !found)
        return false;
    if (found->pw_gid == gid)
        return true;
    std::vector<gid_t> groups(64);
    int n = int(groups.size());
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0) {
        groups.resize(size_t(n));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0)
            return false;
    }
    return std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

// The access list a lock file needs beyond its mode so that every writer of
// the folder may open it (empty: the mode is enough): the folder's group named
// where the file could not be given it (its maker is not a member), and the
// folder's owner named where it is not the file's owner and not in the
// folder's group. Nobody else.
std::vector<AclEntry> NeededAcl(const struct stat& st, const LockFileAccess& access)
{
    const bool group = access.group != gid_t(-1) && st.st_gid != access.group;
    const bool owner = access.ownerOutside != uid_t(-1) && st.st_uid != access.ownerOutside;
    if (!group && !owner && access.namedUsers.empty() && access.namedGroups.empty())
        return {};
    // The entries in the order the system keeps them: users by number, then
    // groups by number.
    std::vector<quint32> users = access.namedUsers, groups = access.namedGroups;
    if (owner)
        users.push_back(quint32(access.ownerOutside));
    if (group)
        groups.push_back(quint32(access.group));
    for (std::vector<quint32>* ids : {&users, &groups}) {
        std::sort(ids->begin(), ids->end());
        ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    }
    users.erase(std::remove(users.begin(), users.end(), quint32(st.st_uid)), users.end());
    std::vector<AclEntry> out{{kAclUserObj, 6, kAclNoId}};
    for (const quint32 id : users)
        out.push_back({kAclUser, 6, id});
    out.push_back({kAclGroupObj, quint16(group ? 0 : 6), kAclNoId});
    for (const quint32 id : groups)
        if (group || id != quint32(st.st_gid))
            out.push_back({kAclGroup, 6, id});
    out.push_back({kAclMask, 6, kAclNoId});
    out.push_back({kAclOther, 0, kAclNoId});
    return out;
}

// Whether id is among the sorted ids.
bool Named(const std::vector<quint32>& ids, quint32 id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

bool SameAcl(const std::vector<AclEntry>& a, const std::vector<AclEntry>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const AclEntry& x, const AclEntry& y) {
               return x.tag == y.tag && x.perm == y.perm && (x.id == y.id || (x.tag != kAclUser && x.tag != kAclGroup));
           });
}

// Whether the lock file open at fd (st: its fstat) lets in (to open it at all)
// someone the access does not: a reader of the folder could then hold it. An
// access list, where the file has one, is judged entry by entry.
bool LetsInMore(int fd, const struct stat& st, const LockFileAccess& access)
{
    const std::vector<AclEntry> acl = ReadAcl(fd);
    if (acl.empty()) {
        if (st.st_mode & 0077 & ~access.mode)
            return true;
        return (st.st_mode & 0070) && access.group != gid_t(-1) && st.st_gid != access.group;
    }
    quint16 mask = 7;
    for (const AclEntry& e : acl)
        if (e.tag == kAclMask)
            mask = e.perm;
    for (const AclEntry& e : acl) {
        const quint16 granted = e.tag == kAclOther || e.tag == kAclUserObj ? e.perm : e.perm & mask;
        if (!granted)
            continue;
        switch (e.tag) {
        case kAclUser:
            if ((access.ownerOutside == uid_t(-1) || e.id != quint32(access.ownerOutside)) &&
                !Named(access.namedUsers, e.id))
                return true;
            break;
        case kAclGroupObj:
            if ((access.group == gid_t(-1) || st.st_gid != access.group) && !Named(access.namedGroups, st.st_gid))
                return true;
            break;
        case kAclGroup:
            if ((access.group == gid_t(-1) || e.id != quint32(access.group)) && !Named(access.namedGroups, e.id))
                return true;
            break;
        case kAclOther:
            return true;
        default:
            break;
        }
    }
    return false;
}


// Puts the open lock file's group, mode and access list right for those who
// may write the folder: a file made readable to all since (a folder shared by
// "chmod -R a+rX"), or one of a group's folder that its group no longer
// writes, lets in someone who may not write the folder; one whose maker could
// not give it the folder's group lets the group in by its access list. Only
// its owner (or the administrator) can, through the open file; for anyone else
// it stays. Called with the file's lock held (or before it has a name), never
// on a look alone: a taker that looked before a fix never meets a holder that
// took the file after it while the taker still goes by its look.
void KeepLockFileAccess(int fd, const LockFileAccess& access)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_uid != ::geteuid() && ::geteuid() != 0))
        return;
    // A lock file with another name (a hard link at the gate's name) is another
    // file's too, maybe a set's: its mode, group and list are never changed.
    if (st.st_nlink > 1)
        return;
    // The group first: a mode that opens to the group opens to the right one.
    if (access.group != gid_t(-1) && st.st_gid != access.group && ::fchown(fd, uid_t(-1), access.group) == 0)
        st.st_gid = access.group;
    const std::vector<AclEntry> need = NeededAcl(st, access);
    const std::vector<AclEntry> have = ReadAcl(fd);
    if (!need.empty()) {
        if (SameAcl(have, need) || WriteAcl(fd, need))
            return;
        // A file system that keeps no access lists: the mode alone.
    } else if (!have.empty()) {
        (void)::fremovexattr(fd, kAclAccess);
    }
    if ((st.st_mode & 07777) != access.mode)
        (void)::fchmod(fd, access.mode);
}

// The disks seen to keep no modes (a chmod answered, and nothing changed).
QMutex& NoModesLock()
{
    static QMutex lock;
    return lock;
}
QSet<dev_t>& NoModesDisks()
{
    static QSet<dev_t> disks;
    return disks;
}

// What a lock file's access was, and is, after its owner put it right where it
// could (PutLockFileRight).
enum class LockFileAccessWas {
    Right,       // it let in the folder's writers only (or fewer, now put right)
    PutRight,    // it let in more, and lets in the writers only now
    StillMore,   // it lets in more still (not this user's to put right, or refused)
};

// Puts the open lock file right (KeepLockFileAccess) and says what it was. A
// file system that keeps no modes (an exFAT or FAT stick: every file shows the
// mount's mode, whatever is asked) lets in whom its mount does: judged right,
// for there nothing else can be had.
LockFileAccessWas PutLockFileRight(int fd, const LockFileAccess& access)
{
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return LockFileAccessWas::StillMore;
    const bool more = LetsInMore(fd, before, access);
    KeepLockFileAccess(fd, access);
    struct stat after {};
    if (::fstat(fd, &after) != 0)
        return LockFileAccessWas::StillMore;
    if (!LetsInMore(fd, after, access))
        return more ? LockFileAccessWas::PutRight : LockFileAccessWas::Right;
    const bool ours = after.st_uid == ::geteuid() || ::geteuid() == 0;
    const bool keepsNoModes = ours && after.st_nlink <= 1 && (after.st_mode & 07777) == (before.st_mode & 07777) &&
                              (before.st_mode & 07777) != access.mode && ::fchmod(fd, access.mode) == 0 &&
                              ::fstat(fd, &after) == 0 && (after.st_mode & 07777) == (before.st_mode & 07777);
    if (!keepsNoModes)
        return LockFileAccessWas::StillMore;
    QMutexLocker guard(&NoModesLock());
    NoModesDisks().insert(after.st_dev);
    return LockFileAccessWas::Right;
}

// A fresh look at the lock file open at fd, held by another: whether it lets
// in more than the folder's writers now (a file that cannot be looked at is
// judged so; one on a disk seen to keep no modes, not).
bool LetsInMoreHere(int fd, const LockFileAccess& access)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return true;
    if (!LetsInMore(fd, st, access))
        return false;
    QMutexLocker guard(&NoModesLock());
    return !NoModesDisks().contains(st.st_dev);
}

// A lock file opened for a take, or why not.
struct Opened {
    enum Kind { File, Again, Refused } kind = Again;
    int fd = -1;
    struct stat st {};
    QString why;
};

// A file open for writing, given the lock file's group, mode and access list
// while no one else can open it: before it has a name in the folder (or under
// a private one).
void GiveAccess(int fd, const LockFileAccess& access)
{
    KeepLockFileAccess(fd, access);
}

// Makes the lock file at at with its access from the moment its name exists: an
// unnamed file (or one under a private name) is given its group and mode, then
// linked (or renamed) to at without replacing anything. The open file, or -1
// with errno (EEXIST: something is at at now).
int MakeLockFile(const QString& at, const LockFileAccess& access)
{
    const QByteArray path = Native(at);
    const QByteArray dir = Native(QFileInfo(at).absolutePath());
    const int flags = O_RDWR | O_CLOEXEC;
    int fd = ::open(dir.constData(), O_TMPFILE | flags, 0600);
    if (fd >= 0) {
        GiveAccess(fd, access);
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
        const int err = errno;
        ::close(fd);
        if (err == EEXIST || !LinksRefused(err) && err != ENOENT)
            return errno = err, -1;
    }
    // No unnamed files here (or no way to name one): a private name first.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray priv = path + ".new-";
    for (int i = 0; i < 8; ++i)
        priv += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    fd = ::open(priv.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    GiveAccess(fd, access);
    int err = LinkName(QFile::decodeName(priv), at);
    if (LinksRefused(err))
        err = RenameWith(QFile::decodeName(priv), at, RENAME_NOREPLACE);
    else if (err == 0)
        ::unlink(priv.constData());
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // Neither second names nor a rename that keeps what is there: a file
        // system without modes to give (a FAT stick), made at its name.
        ::unlink(priv.constData());
        ::close(fd);
        fd = ::open(path.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, access.mode);
        if (fd >= 0)
            GiveAccess(fd, access);
        return fd;
    }
    if (err != 0) {
        ::unlink(priv.constData());
        ::close(fd);
        return errno = err, -1;
    }
    return fd;
}

// Opens (or makes) the lock file at at for writing: never through a link, never
// anything but a regular file, never waited on; in a folder all may write, only
// one of this user's (there another user's file is no lock file of ours: its
// owner could hold it and be taken for a holder). Again: what was there left or
// came between the look and the open.
Opened OpenLockFile(const QString& at, const LockFileAccess& access, bool allMayWrite)
{
    Opened out;
    const QByteArray path = Native(at);
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const auto refuse = [&out](const QString& why) {
        out.kind = Opened::Refused;
        out.why = why;
        return out;
    };
    struct stat seen {};
    if (::lstat(path.constData(), &seen) == 0) {
        if (!S_ISREG(seen.st_mode))
            return refuse(NotALockFileText(at, seen, access));   // never opened, followed or removed
        if (allMayWrite && seen.st_uid != ::geteuid())
            return refuse(ForeignLockFileText(at, seen, access));
    }
    int fd = ::open(path.constData(), flags);
    if (fd < 0 && errno == ENOENT)
        fd = MakeLockFile(at, access);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == EEXIST)
            return out;   // gone, or made, since the look
        struct stat now {};
        if (::lstat(path.constData(), &now) != 0)
            return out;
        if (!S_ISREG(now.st_mode))
            return refuse(NotALockFileText(at, now, access));
        // A lock file of ours that we may not write (its mode changed) says
        // nothing of a holder: made writable again, it is tried again.
        if (err == EACCES && MakeOwnLockFileOpenable(path, access))
            return out;
        return refuse(UnopenableText(at, now, err, access));
    }
    if (::fstat(fd, &out.st) != 0 || !S_ISREG(out.st.st_mode) || (allMayWrite && out.st.st_uid != ::geteuid())) {
        ::close(fd);   // swapped in after the look: looked at again
        return out;
    }
    out.kind = Opened::File;
    out.fd = fd;
    return out;
}

// Whether the system lists a lock of any process on the file st (one this
// user cannot open, and so cannot ask through a descriptor). Where the list
// cannot be read, any lock is taken to be there.
bool LockedBySomeone(const struct stat& st)
{
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return true;
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(st.st_ino));
    for (const QByteArray& line : list.readAll().split('\n'))
        if (line.simplified().split(' ').contains(file))
            return true;
    return false;
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int r = fd;
        fd = -1;
        return r;
    }
};

// Whether a lock that another open file holds stops one of type over the bytes
// [at, at + len) of the file at fd.
bool Locked(int fd, off_t at, off_t len)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = len;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}


}  // namespace

LockQueue::~LockQueue()
{
    Leave();
}

void LockQueue::Leave()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    idle_.invalidate();
}

bool LockQueue::Behind(int fd, const struct stat& file)
{
    if (fd_ >= 0 && (file.st_dev != dev_ || file.st_ino != ino_))
        Leave();   // another file at the name now: a line of its own
    if (fd_ < 0) {
        // A newcomer: behind anyone waiting already.
        if (!Locked(fd, kLineAt, off_t(kLineBytes)))
            return false;
        Join(fd, file);
        return fd_ >= 0;
    }
    // In line: behind any earlier ticket still waiting (seen through this
    // line's own open file, which its own ticket's lock never stops).
    // The places behind this one around the ring: [ticket - kLookBack, ticket).
    const quint64 from = (ticket_ + kLineBytes - kLookBack) % kLineBytes;
    const bool earlier = from < ticket_ ? Locked(fd_, kLineAt + off_t(from), off_t(ticket_ - from))
                                        : Locked(fd_, kLineAt + off_t(from), off_t(kLineBytes - from)) ||
                                              (ticket_ > 0 && Locked(fd_, kLineAt, off_t(ticket_)));
    if (!earlier || Locked(fd, 0, kHolderBytes)) {
        idle_.invalidate();
        return earlier;
    }
    // The lock is free and an earlier taker has not taken it: passed once it
    // stays so for a while.
    if (!idle_.isValid())
        idle_.start();
    return idle_.elapsed() < kPassIdleAfterMs;
}

void LockQueue::Join(int fd, const struct stat& file)
{
    if (fd_ >= 0)
        return;
    // The same open file (its locks are this line's).
    const int line = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (line < 0)
        return;
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const quint64 at = quint64(now.tv_sec) * 1000 + quint64(now.tv_nsec) / 1000000;
    // Two that join in one millisecond: the later takes the next free place.
    for (quint64 i = 0; i < 64; ++i) {
        const quint64 place = (at + i) % kLineBytes;
        if (RangeLock(line, F_WRLCK, kLineAt + off_t(place), 1) == 0) {
            fd_ = line;
            ticket_ = place;
            dev_ = file.st_dev;
            ino_ = file.st_ino;
            return;
        }
    }
    ::close(line);   // no place in line (the file locked whole by someone): tries as it comes
}

LockFileAccess FolderLockFileAccess(const struct stat& folder, const QString& path)
{
    LockFileAccess access;
    if (!(folder.st_mode & S_IWOTH) && (folder.st_mode & S_IWGRP)) {
        access.mode = 0660;
        access.group = folder.st_gid;
        // An owner outside its folder's group (or one the system cannot name)
        // is let in by name; the administrator opens every file.
        if (folder.st_uid != 0 && (folder.st_mode & S_IWUSR) && !UserInGroup(folder.st_uid, folder.st_gid))
            access.ownerOutside = folder.st_uid;
        // A folder shared by an access list: those its list lets write it (a
        // named entry's write, within the list's mask).
        if (!path.isEmpty()) {
            const std::vector<AclEntry> acl = ReadAclAt(path, kAclAccess);
            quint16 mask = 7;
            for (const AclEntry& e : acl)
                if (e.tag == kAclMask)
                    mask = e.perm;
            for (const AclEntry& e : acl)
                if ((e.perm & mask & 2) && (e.tag == kAclUser || e.tag == kAclGroup))
                    (e.tag == kAclUser ? access.namedUsers : access.namedGroups).push_back(e.id);
            std::sort(access.namedUsers.begin(), access.namedUsers.end());
            std::sort(access.namedGroups.begin(), access.namedGroups.end());
        }
    }
    return access;
}

FolderLock::FolderLock(const QString& folder)
    : folder_(QDir::cleanPath(folder))
{
}

QString SeatLockPath(const QString& gate)
{
    return gate + QStringLiteral("-2");
}

LockFileTaken TakeLockFile(const QString& gate, const LockFileAccess& access, LockQueue* queue)
{
    LockFileTaken out;
    const auto cannot = [&out](const QString& why) {
        out.state = FolderLock::Try::CannotLock;
        out.reason = why;
        return out;
    };
    const auto noLocks = [&out, &cannot](int err) {
        out.noLocks = true;   // no one's doing: no holder to wait for, and no lock either
        return cannot(Reason(err));
    };
    const auto held = [&out] {
        out.state = FolderLock::Try::Held;
        return out;
    };
    const auto taken = [&out, queue](Fd& fd, const QString& at) {
        out.state = FolderLock::Try::Taken;
        out.fd = fd.release();
        out.path = at;
        if (queue)
            queue->Leave();   // served: out of the line
        return out;
    };
    struct stat folder {};
    const bool allMayWrite =
        ::stat(Native(QFileInfo(gate).absolutePath()).constData(), &folder) == 0 && (folder.st_mode & S_IWOTH);
    const QString seat = SeatLockPath(gate);
    const QByteArray gatePath = Native(gate), seatPath = Native(seat);
    // A seat that could be held: a regular file, this user's where all may
    // write (anything else there is no seat, and no one holds it); one this
    // user may not open (another member's, closed to the folder's writers: no
    // lock file of ours is made so) is a seat only while someone holds a lock
    // on it, so that it never stops the folder's saves for good.
    const auto seatThere = [&] {
        struct stat seen {};
        if (::lstat(seatPath.constData(), &seen) != 0 || !S_ISREG(seen.st_mode) ||
            (allMayWrite && seen.st_uid != ::geteuid()))
            return false;
        return seen.st_uid == ::geteuid() || ::faccessat(AT_FDCWD, seatPath.constData(), R_OK | W_OK, AT_EACCESS) == 0 ||
               LockedBySomeone(seen);
    };
    for (int round = 0; round < kLockFileRounds; ++round) {
        // The gate, held for writing (a holder's) or, where someone who may only
        // read holds it so, for reading (on the way to the seat).
        const Opened g = OpenLockFile(gate, access, allMayWrite);
        if (g.kind == Opened::Refused)
            return cannot(g.why);
        if (g.kind == Opened::Again)
            continue;
        Fd gateFd{g.fd};
        if (LockPlaceGapHook)
            LockPlaceGapHook(gate, "opened");
        // Served in the order they came: while an earlier taker waits, this
        // one waits in the line behind it.
        if (queue && queue->Behind(gateFd.fd, g.st))
            return held();
        bool forWriting = true;
        int err = OfdLock(gateFd.fd, F_WRLCK);
        if (HeldAnswer(err) && HeldForReading(gateFd.fd)) {
            forWriting = false;
            err = OfdLock(gateFd.fd, F_RDLCK);
        }
        const bool gateHeld = HeldAnswer(err);
        if (!gateHeld && err != 0)
            return noLocks(err);
        // Held for writing: judged on what the file is now, never on the look
        // at its open (its owner may have put it right since, and a holder of
        // ours taken it alone after). Letting in only the folder's writers,
        // with no seat, it is a holder's of ours: wait for it. Letting in more
        // (a reader of the folder may hold it), or with the seat there: on to
        // the seat, without the gate.
        if (gateHeld && !seatThere() && !LetsInMoreHere(gateFd.fd, access)) {
            if (queue)
                queue->Join(gateFd.fd, g.st);
            return held();
        }
        if (!gateHeld) {
            if (!SameOpenFile(gateFd.fd, gatePath))
                continue;   // the file left its name meanwhile: the one there is taken
            // Put right while held, so that a taker's look at it goes stale
            // only while no holder of ours holds it alone: one that let in more
            // than the writers until now may have sent a taker that looked
            // before to the seat, and so is never held alone.
            const LockFileAccessWas was = PutLockFileRight(gateFd.fd, access);
            if (LockPlaceGapHook)
                LockPlaceGapHook(gate, "locked");
            // Held for writing, letting in only the folder's writers since
            // before this take, with no seat: the lock is had. No one makes the
            // seat meanwhile, for that takes a lock on the gate or a gate that
            // lets in more than the writers; and no one holds what is no lock
            // file of ours (a FIFO someone put there, another user's file where
            // all may write): that is no seat either.
            if (forWriting && was == LockFileAccessWas::Right && !seatThere())
                return taken(gateFd, gate);
        }
        // The seat: the gate held meanwhile; or, where the gate is held for
        // writing while it lets in more than the folder's writers (a reader of
        // the folder may hold it) or the seat has taken its part, without it.
        const Opened s = OpenLockFile(seat, access, allMayWrite);
        if (s.kind == Opened::Refused)
            return cannot(s.why);
        if (s.kind == Opened::Again)
            continue;
        Fd seatFd{s.fd};
        // The gate, held by another while it lets in more than the writers, is
        // put right now that the seat is there (never before: a holder that
        // found the gate right and no seat would hold it alone while a taker
        // that looked before went to the seat).
        if (gateHeld)
            KeepLockFileAccess(gateFd.fd, access);
        if (LockPlaceGapHook)
            LockPlaceGapHook(seat, "opened");
        err = OfdLock(seatFd.fd, F_WRLCK);
        if (HeldAnswer(err)) {
            // Held for reading: by someone who may only read the folder (no
            // taker of ours holds the seat so). Held for writing: by a holder
            // of ours, or (when it lets in more than the writers now) perhaps
            // by someone who opened it while the folder's mode or group let
            // them write: not told from a member saving while the folder
            // changes, and so waited for as a holder is, never refused in a
            // reader's words.
            if (HeldForReading(seatFd.fd))
                return cannot(SeatReadLockedText(seat, s.st, access));
            if (queue && !gateHeld)
                queue->Join(gateFd.fd, g.st);
            return held();
        }
        if (err != 0)
            return noLocks(err);
        // Both still at their names: the seat is had.
        if (!SameOpenFile(seatFd.fd, seatPath) || !SameOpenFile(gateFd.fd, gatePath))
            continue;
        KeepLockFileAccess(seatFd.fd, access);
        if (LockPlaceGapHook)
            LockPlaceGapHook(seat, "locked");
        return taken(seatFd, seat);
    }
    return cannot(KeepsChangingText(gate));
}

FolderLock::~FolderLock()
{
    // The lock file stays: every process locks the same file, on a network file
    // system too (one that opened it before a removal would lock a file no
    // longer there, while another locks a new one).
    if (fd_ >= 0)
        ::close(fd_);
}

FolderLock::Try FolderLock::TryTake()
{
    if (state_ == Try::Taken)
        return state_;
    const auto cannot = [this](int err) {
        reason_ = IsAccessRefusal(err)
                      ? RefusalReason(folder_ + QLatin1Char('/') + QLatin1String(kFolderLockName), err)
                      : QStringLiteral("%1: %2").arg(folder_, QString::fromLocal8Bit(std::strerror(err)));
        state_ = Try::CannotLock;
        return state_;
    };
    const QByteArray dir = Native(folder_);
    struct stat folderStat {};
    if (::stat(dir.constData(), &folderStat) != 0)
        return cannot(errno);
    // Whoever may not write the folder can save nothing in it, and holds nothing
    // back from those who can.
    // The folder is named for it, never the lock file in it.
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int err = errno;
        reason_ = FolderRefusalReason(folder_, err);
        state_ = Try::CannotLock;
        return state_;
    }
    const LockFileAccess access = FolderLockFileAccess(folderStat, folder_);
    const LockFileTaken taken =
        TakeLockFile(folder_ + QLatin1Char('/') + QLatin1String(kFolderLockName), access, &queue_);
    fd_ = taken.fd;
    state_ = taken.state;
    reason_ = taken.reason;
    noLocks_ = taken.noLocks;
    heldPath_ = taken.path;
    return state_;
}

FolderLock::Try WaitForFolderLock(FolderLock& lock, const std::function<bool()>& between)
{
    for (;;) {
        const FolderLock::Try t = lock.TryTake();
        if (t != FolderLock::Try::Held || !between || !between())
            return t;
    }
}
