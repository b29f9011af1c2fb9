// A small full file system for tests of writers: a tmpfs mounted in a private
// mount namespace of the test's own thread (when the test may make one), filled
// to its last byte after the test has put its old files there. Where no mount is
// possible, the writers' fault seam stands in for the full disk.
#pragma once

#include "platform/savefile.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>

namespace testsupport {

class FullDisk {
public:
    // A folder on a fresh file system of about 2 MB (or a scratch folder).
    FullDisk()
    {
        dir_ = scratchDir() + QStringLiteral("/small");
        QDir().mkpath(dir_);
        // OVX_TEST_FULL_DISK_SEAM=1 takes the seam even where a mount is possible.
        static const bool privateMounts = !qEnvironmentVariableIsSet("OVX_TEST_FULL_DISK_SEAM") &&
                                          ::unshare(CLONE_NEWNS) == 0 &&
                                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        real_ = privateMounts &&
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
