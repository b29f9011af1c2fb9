#include "platform/accessrefused.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString UserName(uid_t uid)
{
    if (const struct passwd* pw = ::getpwuid(uid); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

QString GroupName(gid_t gid)
{
    if (const struct group* gr = ::getgrgid(gid); gr && gr->gr_name)
        return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

// "rw-rw---- (0660)".
QString ModeText(mode_t mode)
{
    QString s;
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        s += (mode & (0400 >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return s + QStringLiteral(" (%1)").arg(QString::number(mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
}

// Whether this user is in group gid (the primary group or one beside it).
bool InGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == gid)
            return true;
    return false;
}

bool MayAccess(const QByteArray& path, int how)
{
    return ::faccessat(AT_FDCWD, path.constData(), how, AT_EACCESS) == 0;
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
    // What stands in the way: the file where it is there and closed to this
    // user, else the folder where files are made and renamed.
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray file = QFile::encodeName(path), dir = QFile::encodeName(folder);
    struct stat st {};
    const bool fileThere = ::lstat(file.constData(), &st) == 0;
    const bool fileClosed = fileThere && !S_ISDIR(st.st_mode) && !MayAccess(file, R_OK | W_OK);
    bool isFolder = false;
    QString what = path;
    if (!fileClosed) {
        struct stat d {};
        if (!MayAccess(dir, W_OK | X_OK) && ::stat(dir.constData(), &d) == 0) {
            st = d;
            what = folder;
            isFolder = true;
        } else if (!fileThere) {
            return reason;
        }
    }
    const QString owner = UserName(st.st_uid), group = GroupName(st.st_gid);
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
