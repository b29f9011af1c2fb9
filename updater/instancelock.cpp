#include "updater/instancelock.h"

#include "updater/texts.h"

#include "saving/saving.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QStandardPaths>

#include <cerrno>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of the user's own for the lock: made 0700 where missing, each
// missing folder on the way too (made for the user alone).
QString OwnFolder(const QString& base, const QString& name)
{
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        return {};
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + name);
    QString made;
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        made += QLatin1Char('/') + part;
        ::mkdir(QFile::encodeName(made).constData(), 0700);
    }
    return folder;
}

// The user's home: HOME, else what the system's user list gives.
QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    const struct passwd* me = ::getpwuid(::geteuid());
    return me && me->pw_dir ? QFile::decodeName(me->pw_dir) : QString();
}

}  // namespace

namespace {

// The two folders in the user's home the lock's folder is made in, in the
// order tried: the state folder and the cache folder (either empty where there
// is no home to put it in).
QPair<QString, QString> HomeLockBases()
{
    const QString home = HomeFolder();
    const auto envFolder = [](const char* name) {
        const QString v = qEnvironmentVariable(name);
        return QDir::isAbsolutePath(v) ? v : QString();
    };
    QString state = envFolder("XDG_STATE_HOME");
    if (state.isEmpty() && !home.isEmpty())
        state = home + QStringLiteral("/.local/state");
    QString cache = envFolder("XDG_CACHE_HOME");
    if (cache.isEmpty() && !home.isEmpty())
        cache = home + QStringLiteral("/.cache");
    return {state, cache};
}

}  // namespace

QString UpdaterLockFolder()
{
    // The user's runtime folder, which the system makes for the user alone.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            return runtime;
    }
    // Else a folder in the user's own home: the state folder (XDG_STATE_HOME, or
    // ~/.local/state), else the cache folder. Never a folder others may write
    // (the temporary folder): there another user could make the lock's folder
    // or file first and keep every start out.
    // The state folder, where it is this user's own and no one else may write
    // it; else the cache folder, where that is; else the state folder all the
    // same, and the start is refused in words that name both.
    const auto usable = [](const QString& f) { return !f.isEmpty() && LockFolderFault(f).isEmpty(); };
    const auto [state, cache] = HomeLockBases();
    const QString folder = OwnFolder(state, QStringLiteral("ovxfresh"));
    if (usable(folder))
        return folder;
    const QString inCache = OwnFolder(cache, QStringLiteral("ovxfresh"));
    return usable(inCache) || folder.isEmpty() ? inCache : folder;
}

QString UpdaterLockPath()
{
    return UpdaterLockFolder() + QStringLiteral("/ovxfresh.lock");
}

QString LockFolderFault(const QString& folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("теки %1 немає: %2").arg(QDir::toNativeSeparators(folder), qt_error_string(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 - не тека").arg(QDir::toNativeSeparators(folder));
    if (st.st_uid != ::geteuid())
        return QStringLiteral("тека %1 належить іншому користувачеві").arg(QDir::toNativeSeparators(folder));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("у теку %1 можуть писати інші користувачі").arg(QDir::toNativeSeparators(folder));
    return {};
}

UpdaterInstanceLock::UpdaterInstanceLock(const QString& path) : path_(path)
{
    // The lock lies only where no one else may write: anyone who could make a
    // file at its place could hold it and keep every start out.
    if (QString fault = LockFolderFault(QFileInfo(path_).absolutePath()); !fault.isEmpty()) {
        // The state folder taken for want of a usable cache folder: both are told.
        const auto [state, cache] = HomeLockBases();
        const QString at = QDir::cleanPath(QFileInfo(path_).absolutePath());
        if (!state.isEmpty() && !cache.isEmpty() && at == QDir::cleanPath(state + QStringLiteral("/ovxfresh")))
            if (const QString cacheFault = LockFolderFault(QDir::cleanPath(cache + QStringLiteral("/ovxfresh")));
                !cacheFault.isEmpty())
                fault += QStringLiteral("; ") + cacheFault;
        state_ = Refused;
        reason_ = QStringLiteral("%1; тека файлу блокування має належати вам, і писати в неї маєте лише ви: виправте "
                                 "це і запустіть програму оновлення знову")
                      .arg(fault);
        return;
    }
    // The lock is taken on a file only this user may open; what else stands at
    // its place is never removed nor passed over, but told (a lock file someone
    // else holds for reading gives its part to its seat): "already running" is
    // said only of an instance that holds the lock.
    // What stands at the lock's place comes in words that name it and say what
    // to do; a file system that cannot lock gives the system's reason alone,
    // and the file is named with it.
    // The program chose the lock's folder: a refusal never advises another.
    const LockFileTaken taken = TakeLockFile(path_, LockFileAccess{0600, gid_t(-1), false});
    fd_ = taken.fd;
    reason_ = taken.noLocks ? QStringLiteral("файл блокування %1: %2").arg(QDir::toNativeSeparators(path_), taken.reason)
                            : taken.reason;
    switch (taken.state) {
    case FolderLock::Try::Taken:
        state_ = Taken;
        break;
    case FolderLock::Try::Held:
        state_ = Running;
        break;
    case FolderLock::Try::CannotLock:
        state_ = Refused;
        break;
    }
}

UpdaterInstanceLock::~UpdaterInstanceLock()
{
    // The file stays, so that every start locks the same one.
    if (fd_ >= 0)
        ::close(fd_);
}

QString UpdaterLockText(const UpdaterInstanceLock& lock)
{
    switch (lock.state()) {
    case UpdaterInstanceLock::Taken:
        return {};
    case UpdaterInstanceLock::Running:
        return updatertext::kAlreadyRunning;
    case UpdaterInstanceLock::Refused:
        break;
    }
    QString reason = lock.reason();
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return updatertext::kLockRefused.arg(reason);
}
