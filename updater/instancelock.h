// One updater at a time for a user: a lock held through an open file in the user's
// runtime folder. Whether another instance runs is told by whether a live process
// holds the lock, never by what the file holds: an updater ended at any moment (a
// kill between making the file and locking it included) leaves the next start
// free, for the system drops the lock with its holder.
#pragma once
#include <QString>

// The folder of the lock file: the user's runtime folder (XDG_RUNTIME_DIR);
// without one, "ovxfresh" in the user's state folder (XDG_STATE_HOME, or
// ~/.local/state), made for the user alone (0700) when it is not there; where
// that cannot be made or is not fit for the lock (LockFolderFault: another
// user's, or open to others), the same in the cache folder (XDG_CACHE_HOME, or
// ~/.cache). Never a folder others may write, such as the temporary folder.
QString UpdaterLockFolder();
// The lock file: "ovxfresh.lock" in UpdaterLockFolder().
QString UpdaterLockPath();
// What keeps folder from holding the lock: empty when it is a folder (no
// symbolic link) of this user that no one else may write; else the reason.
QString LockFolderFault(const QString& folder);

class UpdaterInstanceLock {
public:
    enum State {
        Taken,     // this instance runs; the lock is held until the object goes
        Running,   // another live instance holds it
        Refused,   // the lock file cannot be opened or locked, or others may
                   // write its folder: reason() says what
    };
    // Tries once, without waiting for a holder, and only in a folder no one else
    // may write (LockFolderFault: else Refused, with the reason). The lock file
    // is taken as TakeLockFile takes it: what else stands at its place (a FIFO,
    // a socket, a device, a folder, a symbolic link) is never opened through,
    // removed or waited on, but Refused in words that name it and its owner; a
    // lock file another holds for reading gives its part to its seat. Running
    // only when an instance holds the lock.
    explicit UpdaterInstanceLock(const QString& path = UpdaterLockPath());
    // Taken: the lock goes; the file stays, so that every start locks the same one.
    ~UpdaterInstanceLock();
    UpdaterInstanceLock(const UpdaterInstanceLock&) = delete;
    UpdaterInstanceLock& operator=(const UpdaterInstanceLock&) = delete;

    State state() const { return state_; }
    const QString& path() const { return path_; }
    // Refused: what is wrong with the lock's place, which it names, and what to do
    // where the user can do something (the whole of the advice the start gives).
    const QString& reason() const { return reason_; }

private:
    QString path_;
    int fd_ = -1;
    State state_ = Refused;
    QString reason_;
};

// What the updater says when it does not start for its lock: for Running, that
// another instance runs; for Refused, that it did not start, and reason().
QString UpdaterLockText(const UpdaterInstanceLock& lock);
