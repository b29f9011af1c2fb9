// The folder of a set held across a save and its recovery: one lock a folder
// in a process, however many holders (an open that settles a set and then
// reads it holds the folder across both).
#include "saving/saving.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <unistd.h>

namespace {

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

}  // namespace

FilesTogetherLock::FilesTogetherLock(const QString& firstPath)
    : folder_(QDir::cleanPath(QFileInfo(firstPath).absolutePath()))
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
