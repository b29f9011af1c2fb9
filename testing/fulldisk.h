// A small full file system for tests of writers: a tmpfs mounted in a private
// mount namespace of the test program (when it may make one), filled to its
// last byte after the test has put its old files there. Where no mount is
// possible, the writers' fault seam stands in for the full disk.
#pragma once

#include "saving/saving.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>

namespace testsupport {

// The threads of this process, counted in /proc/self/task (0 when unknown).
inline int ThreadsOfThisProcess()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(tasks);
    return count;
}

// The private mount namespace, made for the whole program before its main
// runs, while it has one thread. Made later by one thread, it would give that
// thread alone a working folder of its own (a namespace of its own takes one),
// and the threads kept from before (a picture's reader) would then read names
// in another folder than the test's.
inline bool MakePrivateMounts()
{
    return ThreadsOfThisProcess() == 1 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
inline const bool kPrivateMounts = MakePrivateMounts();

class FullDisk {
public:
    // A folder on a fresh file system of about 2 MB (or a scratch folder).
    FullDisk()
    {
        dir_ = scratchDir() + QStringLiteral("/small");
        QDir().mkpath(dir_);
        // OVX_TEST_FULL_DISK_SEAM=1 takes the seam even where a mount is possible.
        real_ = kPrivateMounts && !qEnvironmentVariableIsSet("OVX_TEST_FULL_DISK_SEAM") &&
                ::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", 0, "size=2m") == 0;
    }
    ~FullDisk()
    {
        SaveFileFaultHook = nullptr;
        if (real_)
            ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const QString& dir() const { return dir_; }
    // True when the disk is a real small file system (not the seam).
    bool real() const { return real_; }

    // Fills the disk: nothing more can be written in dir() after this.
    void fill()
    {
        if (!real_) {
            const QString prefix = dir_ + QLatin1Char('/');
            SaveFileFaultHook = [prefix](const QString& path) { return path.startsWith(prefix) ? ENOSPC : 0; };
            return;
        }
        QFile f(dir_ + QStringLiteral("/.filler"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size()) {
        }
        const QByteArray one(1, 'x');
        while (f.write(one) == 1) {
        }
    }

private:
    QString dir_;
    bool real_ = false;
};

}  // namespace testsupport
