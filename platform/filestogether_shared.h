// What the files of the replacement together share: the names it makes beside a
// member, the record's bounds, and the small looks every step takes.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

struct TogetherPlan;

namespace together {

inline QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Renames from to to in one step, as renameat2's flags say (no-replace,
// exchange): 0, or the errno (EINVAL, ENOSYS or EOPNOTSUPP where the file
// system has no such move).
int RenameWith(const QString& from, const QString& to, unsigned flags);

// Gives the file open at fd its mode: 0 or the errno.
int ChangeMode(int fd, mode_t mode);
// Whether a mode change's answer on a file of one's own made a moment ago is
// one a save goes on after (done, or a file system without modes).
bool ModesRefused(int err);

// A second name for the file at from (never over anything): 0 or the errno.
int LinkName(const QString& from, const QString& to);
// Whether a link's errno says the file system gives no second names.
bool LinksRefused(int err);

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
// link) to base or, when something is there, to the first free of base-2,
// base-3, ... up to kAsideNames, never over anything: made new, owner-only until
// it is whole and synced, then given the file's permissions. The name it was
// made under, or empty with *why (the system's reason, or that no name was free).
QString CopyToFreeName(const QString& from, const QString& base, QString* why);

// Whether every member of the plan stands at its place as the new file the
// record gives by its digest: the replacement finished and only its record
// (and kept files) remain.
bool AllMembersInPlace(const TogetherPlan& plan);

}  // namespace together
