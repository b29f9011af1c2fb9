#include "platform/accessrefused.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <grp.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// "rw-rw---- (0660)".
QString ModeText(mode_t mode)
{
    QString s;
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        s += (mode & (0400 >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return s + QStringLiteral(" (%1)").arg(QString::number(mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
}

bool MayAccess(const QByteArray& path, int how)
{
    return ::faccessat(AT_FDCWD, path.constData(), how, AT_EACCESS) == 0;
}

// The file's marks that no mode undoes: immutable (chattr +i) or append only
// (chattr +a); 0 where it has none or they cannot be read. Looked at through
// a descriptor that opens nothing's content (a FIFO is opened without waiting).
unsigned ImmutableMarks(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return 0;
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return read ? unsigned(flags) & (FS_IMMUTABLE_FL | FS_APPEND_FL) : 0;
}

// What a mark that no mode undoes keeps everyone from doing with path (a file or
// a folder), immutable (chattr +i) told apart from append only (+a).
QString MarkedText(const QString& path, unsigned marks)
{
    if (marks & FS_IMMUTABLE_FL)
        return QStringLiteral("%1 позначено як незмінне (атрибут «i», chattr +i): змінити, перейменувати чи прибрати "
                              "його, а в теці — створити, перейменувати чи прибрати файл, не може ніхто, хоч би які "
                              "права воно мало. Попросіть адміністратора зняти позначку (chattr -i %1).")
            .arg(path);
    return QStringLiteral("%1 позначено як доповнюване (атрибут «a», chattr +a): до нього можна лише дописувати (у теку "
                          "— лише додавати файли), а перейменувати, замінити чи прибрати його чи щось у ньому не може "
                          "ніхто, хоч би які права воно мало. Попросіть адміністратора зняти позначку (chattr -a %1).")
        .arg(path);
}

// Whether this process may pass a folder's sticky bit as the administrator
// does: its effective capabilities hold CAP_FOWNER (uid 0 usually has it; a
// process given the capability alone has it too).
bool HasFileOwnerCapability()
{
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

}  // namespace

// Who a sticky folder keeps from renaming or removing the entry st at path: an
// entry that is neither this user's nor in a folder of this user's (the
// administrator passes).
bool StickyKeepsOut(const struct stat& folder, const struct stat& st)
{
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) && st.st_uid != me && folder.st_uid != me && !HasFileOwnerCapability();
}

bool InGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    // Every group beside the primary one, however many (a member of hundreds).
    std::vector<gid_t> groups;
    for (int tries = 0; tries < 8; ++tries) {
        const int n = ::getgroups(0, nullptr);
        if (n <= 0)
            return false;
        groups.resize(size_t(n) + 16);   // room for groups given meanwhile
        const int got = ::getgroups(int(groups.size()), groups.data());
        if (got < 0 && errno == EINVAL)
            continue;
        if (got < 0)
            return false;
        return std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
    }
    return false;
}

QString StickyFolderText(const QString& path, const struct stat& folder, const struct stat& st)
{
    const QString dir = QFileInfo(path).absolutePath();
    const QString owner = UserNameOf(st.st_uid), folderOwner = UserNameOf(folder.st_uid);
    return QStringLiteral("у теці %1 стоїть біт sticky (права %2): перейменувати чи прибрати файл у ній може лише його "
                          "власник або власник теки (%3). %4 належить користувачеві %5, тож ні змінити його "
                          "збереженням, ні прибрати вам не можна, хоч би які права він мав. Попросіть %5 зберегти "
                          "його самому (або прибрати %4), чи власника теки (%3) зняти біт sticky (chmod -t %1).")
        .arg(dir, ModeText(folder.st_mode), folderOwner, path, owner);
}

namespace {

// What shuts this user out of what (a file, or a folder where files are made
// and renamed): its owner, group and mode, and what to ask of the owner.
QString ShutOutWords(const QString& reason, const QString& what, const struct stat& st, bool isFolder)
{
    const QString owner = UserNameOf(st.st_uid), group = GroupNameOf(st.st_gid);
    const QString said = isFolder
        ? QStringLiteral("%1: у теці %2 вам не можна створювати й перейменовувати файли. Її власник — %3, група — %4, "
                         "права — %5.").arg(reason, what, owner, group, ModeText(st.st_mode))
        : QStringLiteral("%1: файл %2 вам не можна відкрити для читання й запису. Його власник — %3, група — %4, "
                         "права — %5.").arg(reason, what, owner, group, ModeText(st.st_mode));
    const QString rights = isFolder ? QStringLiteral("право писати в теку (chmod g+rwx)")
                                    : QStringLiteral("право читати й писати його (chmod g+rw)");
    const QString todo = InGroup(st.st_gid)
        ? QStringLiteral(" Попросіть власника (%1) дати групі %2 %3.").arg(owner, group, rights)
        : QStringLiteral(" Ви не належите до групи %2: попросіть власника (%1) віддати %4 групі, до якої належить ваша "
                         "команда, і дати їй %3.").arg(owner, group, rights, isFolder ? QStringLiteral("теку") : QStringLiteral("файл"));
    return said + todo;
}

}  // namespace

bool IsAccessRefusal(int err)
{
    return err == EACCES || err == EPERM;
}

QString RefusalReason(const QString& path, int err)
{
    const QString reason = qt_error_string(err);
    if (!IsAccessRefusal(err))
        return reason;
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray file = QFile::encodeName(path), dir = QFile::encodeName(folder);
    struct stat st {}, d {};
    const bool fileThere = ::lstat(file.constData(), &st) == 0;
    const bool folderThere = ::stat(dir.constData(), &d) == 0;
    // A refusal no mode explains: the file's (or the folder's) immutable or
    // append-only mark, or the folder's sticky bit on another's file.
    if (err == EPERM) {
        const QString marked = fileThere && ImmutableMarks(file) ? path
                               : folderThere && ImmutableMarks(dir) ? folder
                                                                    : QString();
        if (!marked.isEmpty())
            return reason + QStringLiteral(": ") + MarkedText(marked, ImmutableMarks(QFile::encodeName(marked)));
        if (fileThere && folderThere && StickyKeepsOut(d, st))
            return reason + QStringLiteral(": ") + StickyFolderText(path, d, st);
    }
    // What stands in the way: the folder where it cannot be passed through
    // (its mode or its group shuts this user out, whatever the file's mode),
    // else the file where it is there and closed to this user, else the folder
    // where files are made and renamed.
    bool isFolder = false;
    QString what = path;
    if (folderThere && !MayAccess(dir, X_OK)) {
        st = d;
        what = folder;
        isFolder = true;
    } else if (fileThere && !S_ISDIR(st.st_mode) && !MayAccess(file, R_OK | W_OK)) {
        // the file
    } else if (folderThere && !MayAccess(dir, W_OK | X_OK)) {
        st = d;
        what = folder;
        isFolder = true;
    } else {
        return reason;   // neither closed to this user: the system's words alone
    }
    return ShutOutWords(reason, what, st, isFolder);
}

QString FolderRefusalReason(const QString& folder, int err)
{
    const QString reason = qt_error_string(err);
    struct stat d {};
    if (!IsAccessRefusal(err) || ::stat(QFile::encodeName(folder).constData(), &d) != 0)
        return reason;
    // A folder marked so refuses writing whatever its mode lets in.
    if (const unsigned marks = err == EPERM ? ImmutableMarks(QFile::encodeName(folder)) : 0; marks != 0)
        return reason + QStringLiteral(": ") + MarkedText(folder, marks);
    return ShutOutWords(reason, folder, d, true);
}
