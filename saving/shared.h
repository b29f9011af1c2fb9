// What the files of the replacement together share: the names it makes beside a
// member, the record's bounds, and the small looks every step takes.
#pragma once
#include <QByteArray>
#include <QCryptographicHash>
#include <QMutex>
#include <QSet>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <vector>

struct TogetherPlan;

namespace together {

inline QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// count letters or digits, at random: the tail of a hidden name a save makes.
QString RandomLetters(int count);

// The system's reason for err in the toolkit's words, as its own file errors give it.
inline QString ReasonOf(int err)
{
    return qt_error_string(err);
}

// A file time in nanoseconds.
inline qint64 NsOf(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A file's or folder's access list as the system keeps it beside the mode
// (the entries "getfacl" shows), in the extended attribute's form: a version,
// then a tag, a permission and a user or group per entry.
struct AclEntry {
    quint16 tag;
    quint16 perm;
    quint32 id;
};
inline constexpr char kAclAccess[] = "system.posix_acl_access";     // the file's own
inline constexpr char kAclDefault[] = "system.posix_acl_default";   // a folder's, for what is made in it
inline constexpr quint32 kAclVersion = 2;
inline constexpr quint16 kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08,
                         kAclMask = 0x10, kAclOther = 0x20;
inline constexpr quint32 kAclNoId = 0xFFFFFFFFu;
// The list named (kAclAccess or kAclDefault) of the file open at fd: empty
// where it has none, its file system keeps none, or it is not of this form.
std::vector<AclEntry> ReadAcl(int fd, const char* name = kAclAccess);
// The same by the path (a folder its user may enter but not read too).
std::vector<AclEntry> ReadAclAt(const QString& path, const char* name);

// The digest a record and a claim give of content: SHA-256, in hex.
inline QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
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
// Tells text through the prompt sink once for folder in a run, as told marks
// it: only the program's main thread asks; another writes it to the log and
// leaves the telling to the next save on the main thread.
void TellOncePerFolder(ToldFolders& told, const QString& folder, const QString& text);
// The folders whose file system was found to refuse locks: a whole file's save
// and a set's tell it once between them.
ToldFolders& UnlockedFolders();
// How long a save of another instance may leave its files untouched, where the
// folder cannot be locked, before they count as left by one cut short
// (kUnlockedLeftoverAgeS, or what the tests set).
qint64 UnlockedLeftoverAgeNs();

// The row of the fall-back's table a save's folder is found to be on: the
// first refused call of a kind (renameat2's flags: EINVAL, ENOSYS,
// EOPNOTSUPP; link: EPERM, EOPNOTSUPP, ENOSYS) records it while a DiskRowScope
// lives, and every later call of that kind then answers the same refusal
// without being tried. A link's EMLINK or EXDEV is the one file's (too many
// names, another disk of a share): that move takes its own fall-back and the
// row stays as it was.
struct DiskRow {
    int flagsRefused = 0;   // the errno the flags were refused with, or 0
    int linksRefused = 0;   // the errno a link was refused with, or 0
};
// The row of one save, for as long as it lives (this thread's calls; an inner
// scope shares the outer one's row).
class DiskRowScope {
public:
    DiskRowScope();
    ~DiskRowScope();
    DiskRowScope(const DiskRowScope&) = delete;
    DiskRowScope& operator=(const DiskRowScope&) = delete;

private:
    DiskRow row_;
    bool own_ = false;
};

// Renames from to to in one step, as renameat2's flags say (no-replace,
// exchange): 0, or the errno (EINVAL, ENOSYS or EOPNOTSUPP where the file
// system has no such move, at once where the save's row says so).
int RenameWith(const QString& from, const QString& to, unsigned flags);

// Whether a new file of mode in folder leaves out the folder's group where a
// team shares the folder (its group may write it, not all): the team cannot
// open it (writes: cannot open it for writing, as a file replaced whole must
// be by whoever replaces it; a set's members need only be read, a save of the
// set renaming its new files over them).
bool LeavesTeamOut(const QString& folder, mode_t mode, bool writes);
// The folders where a save's new file left the team out (TeamShutOutText) in
// this run: each is told once, whichever save made the file.
ToldFolders& ShutOutFolders();

// Gives the file open at fd (this user's) the group of folder where folder is a
// group's (its group writes it, not all): another member of the group then
// reads and finishes what this user's save wrote there, whatever the primary
// groups. Where this user is no member of that group, the file keeps its own.
void GiveFolderGroup(int fd, const QString& folder);

// Gives the file open at fd its mode: 0 or the errno.
int ChangeMode(int fd, mode_t mode);
// Whether a mode change's answer on a file of one's own made a moment ago is
// one a save goes on after (done, or a file system without modes).
bool ModesRefused(int err);

// A second name for the file at from (never over anything): 0 or the errno
// (at once where the save's row says the disk has none).
int LinkName(const QString& from, const QString& to);
// Whether a link's errno says the file system gives no second names.
bool LinksRefused(int err);
// A second name for the file at from under a fresh private name beside it
// (kPrivatePrefix), never over anything: the name, or empty with *err.
QString LinkToPrivateName(const QString& from, int* err);

// The last line of a record and of the list of installed files.
inline constexpr char kEnd[] = "end";

// A record is never larger than this (nor the list of installed files).
inline constexpr qsizetype kMaxRecordBytes = 4 << 20;

// The hidden names a set's replacement makes beside a file: ".name.tag".
inline constexpr char kTagNew[] = "ovx-new";
inline constexpr char kTagKept[] = "ovx-old";
inline constexpr char kTagRecord[] = "ovx-together";
inline constexpr char kTagDraft[] = "ovx-together.new";
inline constexpr char kTagAside[] = "ovx-together.refused";
// What an undo takes out of a member's place is kept as "name.ovx-undone".
inline constexpr char kUndoneTag[] = ".ovx-undone";
// Where a name must not replace anything, the numbered names tried after it
// ("name-2" up to this): past them the move is told as failed, never looped on.
inline constexpr int kAsideNames = 100;
// The private name a move without the flags takes a file to: this prefix and
// ten letters or digits, made empty by its taker first.
inline constexpr char kPrivatePrefix[] = ".ovx-moving-";
inline constexpr int kPrivateRandomChars = 10;
// Where a hidden file of a replacement is to be kept under base (or a numbered
// name of it) and one of those names holds its very content already: the file
// at from goes (nothing is lost with it) and that name is the answer; else
// empty, and nothing is done. Never for a member's place.
QString DropIfKeptAlready(const QString& from, const QString& base);
// Whether the file at path is what a write of this user's cut short may have
// left: a regular file of this user's with no other name.
bool IsOwnLeftover(const QString& path);
// The same for a set's hidden names, whose saves any member of a team's folder
// makes: a regular file with no other name of this user's, or, in a folder
// that its owner and its group alone may write (so that only a member could
// have made it), of another member's, as a save makes it there (owner-only
// while written, then the group's reading and writing; nothing that runs,
// nothing others may write). Under the folder's lock with no record beside the
// set, such a file is what a member's save killed before its record left.
bool IsTeamLeftover(const QString& path);
// The n-th of those names (1: base itself, then base-2, base-3, ...).
inline QString AsideName(const QString& base, int n)
{
    return n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
}

inline QString Hidden(const QString& dir, const QString& name, const char* tag)
{
    return dir + QStringLiteral("/.") + name + QLatin1Char('.') + QLatin1String(tag);
}

// The kind of what is at path (S_IFREG, S_IFDIR, ...), never following a link; 0 for nothing.
inline mode_t KindAt(const QString& path)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

// A name field of a record: percent-encoded bytes in the file system's encoding.
inline QString NameField(const QByteArray& b)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(b));
}

// The size and digest of the regular file at path, as TogetherContentOf gives
// them, and (st, when given) the status of the very file read.
bool ContentOfFile(const QString& path, qint64* size, QByteArray* digest, struct stat* st);

// Whether what is at path now (never followed) is the file of the status given.
inline bool IsFileAt(const QString& path, const struct stat& file)
{
    struct stat now {};
    return ::lstat(Native(path).constData(), &now) == 0 && now.st_dev == file.st_dev && now.st_ino == file.st_ino;
}

// Copies the regular file at from (opened without waiting, never through a
// link) to a file made new at to, never over anything (EEXIST): owner-only
// until it is whole and synced, then given the file's permissions (and its
// group, where this user is a member of it); a copy cut
// short by a failure is removed (one cut short by a kill stays, a part of it).
// 0 or the errno.
int CopyToNewFile(const QString& from, const QString& to);
// The same to base or, when something is there, to the first free of base-2,
// base-3, ... up to kAsideNames: the name it was made under, or empty with *why
// (the system's reason, or that no name was free).
QString CopyToFreeName(const QString& from, const QString& base, QString* why);

// Whether every member of the plan stands at its place as the new file the
// record gives by its digest: the replacement finished and only its record
// (and kept files) remain.
bool AllMembersInPlace(const TogetherPlan& plan);

}  // namespace together

// ---- A set's saves where its folder cannot be locked -------------------------
// Each says who makes it: a claim beside the set, ".first.ovx-saver-" and six
// letters or digits, holding its process (host, boot, process-id space, process
// and its start), made before the save's first file and removed after its last.
// The claims of the others tell whether the set's files a save touched lately
// are the work of one under way or the leftovers of one whose process is gone.
namespace together {

inline constexpr char kTagSaver[] = "ovx-saver-";
inline constexpr int kSaverRandomChars = 6;
// A claim no process of this machine can judge (another host's) is taken for
// one left behind once the folder has not seen it change for this long: a set's
// save takes seconds.
inline constexpr qint64 kForgottenClaimS = 3600;

// Whether name is a saver's claim of the set whose first member is firstName
// (any set's when firstName is empty).
bool IsSaverClaimName(const QString& name, const QString& firstName = {});

// This process's claim, made at once and removed when it ends.
class SaverClaim {
public:
    SaverClaim(const QString& folder, const QString& firstName);
    ~SaverClaim();
    SaverClaim(const SaverClaim&) = delete;
    SaverClaim& operator=(const SaverClaim&) = delete;
    // 0 when made, else the errno.
    int err() const { return err_; }
    QString path() const { return path_; }
    // Its change time, nanoseconds: the folder's own clock at its making.
    qint64 madeNs() const { return madeNs_; }

private:
    QString path_;
    int err_ = 0;
    qint64 madeNs_ = 0;
};

// What the claims of the set's other saves say.
struct OtherSavers {
    bool running = false;     // one of this machine's processes makes its save now
    QStringList unseen;       // the hosts of those whose process cannot be seen from here
                              // (another host, another container; empty names for
                              // claims that cannot be read)
    QStringList gone;         // claims whose process is gone (ended, or of an earlier boot)
    QList<QByteArray> goneBytes;   // what each of them held when judged
    // Whether every other save under way is known to be gone, and one was: what
    // the set's save touched lately is then its leftovers.
    bool onlyLeftovers() const { return !running && unseen.isEmpty() && !gone.isEmpty(); }
};
// The claims beside the set but own, judged: nowNs is the folder's own clock.
OtherSavers LookAtOtherSavers(const QString& folder, const QString& firstName, const QString& own, qint64 nowNs);
// Removes the claims found gone (each only while it holds what was judged).
void RemoveGoneClaims(const OtherSavers& others);

}  // namespace together
