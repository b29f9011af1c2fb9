#include "updater/install.h"

#include "saving/saving.h"

#include "runtime/unzip.h"
#include "runtime/updatejournal.h"
#include "updater/seams.h"
#include "updater/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

UpdaterSeamSet UpdaterSeams;

namespace {

// What a target is before anything moves.
enum class Target { Absent, Replaceable, Refused };

Target Inspect(const QString& path, struct stat* st)
{
    if (lstat(QFile::encodeName(path).constData(), st) != 0)
        return errno == ENOENT ? Target::Absent : Target::Refused;
    return (S_ISREG(st->st_mode) || S_ISLNK(st->st_mode)) ? Target::Replaceable : Target::Refused;
}

// A program: an executable the system starts (ELF, or a script with "#!"), or a
// member the archive marks executable.
bool IsProgramFile(const QString& path, bool markedExecutable)
{
    if (markedExecutable)
        return true;
    // Never waited on: judged on the open file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    char head[4] = {};
    const ssize_t n = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, head, 4) : -1;
    if (fd >= 0)
        ::close(fd);
    return (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) || (n >= 2 && std::memcmp(head, "#!", 2) == 0);
}

// Every staged file and the stage's folders on the disk, so that nothing staged can
// be lost once the record says the moves may begin.
bool SyncStage(const QString& stage, const QString& fresh, const QString& backup, const QStringList& names)
{
    for (const QString& name : names)
        if (!SyncToDisk(fresh + name))
            return false;
    return SyncToDisk(fresh) && SyncToDisk(backup) && SyncToDisk(stage);
}

// The folder an archive is unpacked into, beside the program files (the same file
// system, so that its files reach the stage by one rename) but under a name no
// recovery takes for a stage: the unpacking holds no lock of the program folder.
// While its install runs, it holds an open-file lock on its ".busy" file.
const QString kUnpackPrefix = QStringLiteral(".ovxfresh-unpack-");
const QString kUnpackBusy = QStringLiteral("/.busy");

bool IsUnpackName(const QString& name)
{
    if (!name.startsWith(kUnpackPrefix) || name.size() != kUnpackPrefix.size() + 6)
        return false;
    for (qsizetype i = kUnpackPrefix.size(); i < name.size(); ++i)
        if (!name[i].isLetterOrNumber() || name[i].unicode() > 127)
            return false;
    return true;
}

// An open-file lock on a regular file opened for writing, never through a link
// (made when create); -1 when it cannot be opened or another holds it (*err: the
// system's answer, EAGAIN for a holder, EINVAL for something not a file).
int LockedFile(const QString& path, bool create, int* err = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0600);
    int why = errno;
    struct stat st {};
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    bool locked = false;
    if (fd >= 0) {
        if (::fstat(fd, &st) != 0)
            why = errno;
        else if (!S_ISREG(st.st_mode))
            why = EINVAL;
        else if (::fcntl(fd, F_OFD_SETLK, &lk) != 0)
            why = errno == EACCES ? EAGAIN : errno;
        else
            locked = true;
    }
    if (fd >= 0 && !locked)
        ::close(fd);
    if (err)
        *err = locked ? 0 : why;
    return locked ? fd : -1;
}

// Holds an unpack folder as in use for as long as it lives.
class UnpackHold {
public:
    explicit UnpackHold(const QString& dir) : fd_(LockedFile(dir + kUnpackBusy, true, &err_)) {}
    ~UnpackHold()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UnpackHold(const UnpackHold&) = delete;
    UnpackHold& operator=(const UnpackHold&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Why it could not be held (a file system that cannot lock, above all).
    QString reason() const { return QString::fromLocal8Bit(std::strerror(err_)); }

private:
    int err_ = 0;
    int fd_;
};

// Unpack folders whose install has ended (killed: nothing holds them) are of no
// use to anyone and go. One without its ".busy" file yet may be one an install
// has only just made: it stays.
void ClearEndedUnpackFolders(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({kUnpackPrefix + QLatin1Char('*')},
                                                    QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsUnpackName(name))
            continue;
        const QString dir = folder + name;
        const int fd = LockedFile(dir + kUnpackBusy, false);
        if (fd < 0)
            continue;
        QDir(dir).removeRecursively();
        ::close(fd);
    }
}

// The content of every unpacked file, as the record gives it.
struct Content {
    qint64 size = -1;
    QByteArray digest;
};

// The archive unpacked into a folder of its own beside the program files.
struct Unpacked {
    std::unique_ptr<QTemporaryDir> dir;   // held by hold while the install runs
    std::unique_ptr<UnpackHold> hold;
    QString files;                        // <dir>/new: the members
    QStringList names;                    // the members' names, sorted
    QStringList withoutModes;             // members the archive gives no mode bits
    std::map<QString, Content> contents;
};

// Unpacks the archive: nothing of the program folder is held meanwhile, so that
// neither the unpacking nor a password question it asks keeps a start waiting.
// An answer ends the install (with *left's reason).
std::optional<InstallResult> Unpack(const QString& archive, const QString& folder, const UpdateArchiveCaps& caps, Unpacked& u,
                     QStringList* left)
{
    ClearEndedUnpackFolders(folder);
    u.dir = std::make_unique<QTemporaryDir>(folder + kUnpackPrefix + QStringLiteral("XXXXXX"));   // mode 0700
    if (!u.dir->isValid())
        return InstallResult::ReplaceFailed;
    u.hold = std::make_unique<UnpackHold>(u.dir->path());
    if (!u.hold->ok()) {
        // The folder cannot be kept from a clearing by another install.
        if (left)
            *left = QStringList{u.hold->reason()};
        return InstallResult::CannotLock;
    }
    u.files = u.dir->path() + QStringLiteral("/new");
    if (!QDir().mkdir(u.files))
        return InstallResult::ReplaceFailed;
    UnzipFileOptions options;
    options.passwordPrompt = updatertext::kPasswordPrompt;
    options.passwordTitle = updatertext::kAppTitle;
    options.keepModeBits = true;
    options.withoutModeBits = &u.withoutModes;
    if (!UnzipFile(archive, u.files + QLatin1Char('/'), options, caps.memberBytes, caps.members, caps.totalBytes))
        return InstallResult::UnzipFailed;
    u.names = QDir(u.files).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (u.names.isEmpty())
        return InstallResult::UnzipFailed;
    for (const QString& name : u.names) {
        // Names the program folder's own update files use are never members.
        Content& c = u.contents[name];
        if (!IsTogetherMemberName(name) || !TogetherContentOf(u.files + QLatin1Char('/') + name, &c.size, &c.digest))
            return InstallResult::ReplaceFailed;
    }
    return std::nullopt;
}

// Holds the program folder, waiting for another holder as the caller waits (or
// not at all). An answer ends the install: a folder that cannot be locked (never
// replaced unguarded), a wait given up, a record not yet cleared.
std::optional<InstallResult> Hold(ProgramFolderLock& lock, const QString& record, const std::function<bool()>& waitForFolder,
                   QStringList* left)
{
    bool waited = false;
    if (lock.state() == FolderLock::Try::Held && waitForFolder) {
        waited = true;
        WaitForFolderLock(lock, waitForFolder);
    }
    if (lock.state() == FolderLock::Try::CannotLock) {
        if (left)
            *left = QStringList{lock.reason()};
        return InstallResult::CannotLock;
    }
    if (!lock.held())
        return waited ? InstallResult::Cancelled : InstallResult::ReplaceFailed;
    if (QFileInfo::exists(record) || QFileInfo(record).isSymLink())
        return InstallResult::ReplaceFailed;
    // The list of what earlier updates installed is kept whole: one that cannot be
    // read is told, and nothing is installed over it.
    if (const QString problem = UpdateInstalledListProblem(QFileInfo(record).absolutePath()); !problem.isEmpty()) {
        if (left)
            *left = QStringList{problem};
        return InstallResult::ListUnreadable;
    }
    return std::nullopt;
}

// Gives every staged file its mode and the record its members, checking every
// target before the first one moves. False when a target cannot be replaced.
//
// The archive's mode bits say little (an archiver's default of 0600 would lock
// others out): a file keeps the mode of the file it replaces; a new one is made
// as the user makes files, 0777 less the umask when it is a program, else 0666
// less the umask.
bool CheckTargets(const QString& folder, const QString& fresh, const Unpacked& u, UpdateJournal& journal)
{
    const mode_t mask = UserUmask();
    for (const QString& name : u.names) {
        struct stat st {};
        const Target t = Inspect(folder + name, &st);
        if (t == Target::Refused)
            return false;
        journal.members.append({name, t == Target::Replaceable});
        const QString staged = fresh + name;
        mode_t mode = 0666 & ~mask;
        if (t == Target::Replaceable && S_ISREG(st.st_mode))
            mode = st.st_mode & 0777;
        else if (IsProgramFile(staged, !u.withoutModes.contains(name) && QFileInfo(staged).isExecutable()))
            mode = 0777 & ~mask;
        if (::chmod(QFile::encodeName(staged).constData(), mode) != 0)
            return false;
    }
    return true;
}

// Writes the record of the moves once everything staged is on the disk: from
// here on a start that finds it finishes the moves or undoes them. The record
// gives the content of every new file, and of every old one a file holds, so
// that a recovery tells a member moved by its content and never installs a
// staged file that is not the one staged here.
bool Record(const QString& folder, const UpdateJournal& journal, const Unpacked& u, TogetherPlan& plan)
{
    plan = UpdatePlanOf(QDir::cleanPath(folder), journal);
    for (TogetherMember& m : plan.members) {
        m.size = u.contents.at(m.name).size;
        m.digest = u.contents.at(m.name).digest;
        if (m.hasOld && !TogetherContentOf(folder + m.name, &m.oldSize, &m.oldDigest))
            m.oldSize = -1;   // a link is replaced as a link, told by where it is
    }
    const auto rename = [](const QByteArray& from, const QByteArray& to) {
        return UpdaterSeams.renameFile ? UpdaterSeams.renameFile(from, to) : std::rename(from.constData(), to.constData());
    };
    return WriteTogetherRecord(plan, rename) == 0;
}

// The files installs kept beside the program files: what stood at a program
// file's place when it was replaced or put back ("name.ovx-undone", numbered).
// One that holds the very content now at its place is a copy of it (two
// installs of one update met there): it goes, nothing of anyone's lost with it.
// Every other stays and is told, "place → kept" with file names, so that none is
// kept silently and none is made again for the same content.
QStringList KeptFilesBeside(const TogetherPlan& plan)
{
    QStringList told;
    const QStringList entries =
        QDir(plan.folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const TogetherMember& m : plan.members) {
        const TogetherPlaces places = TogetherPlacesOf(plan, m.name);
        const QString undone = QFileInfo(places.undone).fileName();
        for (const QString& entry : entries) {
            if (!entry.startsWith(undone))
                continue;
            const QString rest = entry.mid(undone.size());
            bool numbered = false;
            if (!rest.isEmpty() && !(rest.startsWith(QLatin1Char('-')) && (rest.mid(1).toInt(&numbered), numbered)))
                continue;
            const QString kept = plan.folder + QLatin1Char('/') + entry;
            qint64 placeSize = -2;
            QByteArray placeDigest;
            if (TogetherContentOf(places.path, &placeSize, &placeDigest) &&
                RemoveFileHolding(kept, placeSize, placeDigest))
                continue;
            told << QStringLiteral("%1 → %2").arg(m.name, entry);
        }
    }
    told.sort();
    return told;
}

// The moves, in the program-file order of the record: each old file keeps a
// second name in the stage while the new one is renamed over it. A move that
// fails is undone; what cannot be undone stays in the record for the next start.
InstallResult Move(const TogetherPlan& plan, QStringList* left)
{
    TogetherSeams seams;
    if (UpdaterSeams.renameFile)
        seams.rename = [](const QByteArray& from, const QByteArray& to) { return UpdaterSeams.renameFile(from, to); };
    if (UpdaterSeams.linkFile)
        seams.link = [](const QByteArray& from, const QByteArray& to) { return UpdaterSeams.linkFile(from, to); };
    const TogetherSettled settled = SettleTogether(plan, TogetherWay::OwnEither, seams);
    switch (settled.kind) {
    case TogetherSettled::Finished:
        if (left)
            *left = KeptFilesBeside(plan);
        return InstallResult::Installed;
    case TogetherSettled::Undone:
        if (left)
            *left = KeptFilesBeside(plan);
        return InstallResult::ReplaceFailed;
    case TogetherSettled::Stuck:
        break;
    }
    if (left)
        *left = settled.left;
    return InstallResult::Incomplete;
}

} // namespace

void ClearEndedUpdateUnpacking(const QString& programFolder)
{
    ClearEndedUnpackFolders(QDir(programFolder).absolutePath() + QLatin1Char('/'));
}

InstallResult InstallUpdateArchive(const QString& archive, const QString& programFolder, const UpdateArchiveCaps& caps,
                                   QStringList* left, const std::function<bool()>& waitForFolder)
{
    const QString folder = QDir(programFolder).absolutePath() + QLatin1Char('/');
    const QString record = folder + QLatin1String(kUpdateJournalName);
    // A record of an earlier install that its recovery could not clear stays the
    // one to deal with first.
    if (QFileInfo::exists(record) || QFileInfo(record).isSymLink())
        return InstallResult::ReplaceFailed;
    Unpacked u;
    if (const std::optional<InstallResult> ended = Unpack(archive, folder, caps, u, left))
        return *ended;

    // From here to the end the folder is held: one install or recovery at a time.
    ProgramFolderLock lock(folder);
    if (const std::optional<InstallResult> ended = Hold(lock, record, waitForFolder, left))
        return *ended;
    QTemporaryDir stage(folder + QLatin1String(kUpdateStagePrefix) + QStringLiteral("XXXXXX"));
    if (!stage.isValid())
        return InstallResult::ReplaceFailed;
    const QString fresh = stage.path() + QStringLiteral("/new/");
    const QString backup = stage.path() + QStringLiteral("/old/");
    if (::rename(QFile::encodeName(u.files).constData(), QFile::encodeName(stage.path() + QStringLiteral("/new")).constData()) != 0 ||
        !QDir().mkdir(backup))
        return InstallResult::ReplaceFailed;
    // The emptied unpack folder goes before the record, so that no kill leaves it.
    QFile::remove(u.dir->path() + kUnpackBusy);
    QDir().rmdir(u.dir->path());

    UpdateJournal journal;
    journal.stage = QFileInfo(stage.path()).fileName();
    TogetherPlan plan;
    if (!CheckTargets(folder, fresh, u, journal) || !SyncStage(stage.path(), fresh, backup, u.names) ||
        !Record(folder, journal, u, plan))
        return InstallResult::ReplaceFailed;
    stage.setAutoRemove(false);
    return Move(plan, left);
}
