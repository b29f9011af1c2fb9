// Another user who may only read a shared folder: a child process that becomes
// that user (uid and gid 65534; the tests must run as the administrator to
// become one) and, over and over until it is ended, opens the folder and every
// entry in it that it may open, and holds on each every lock it can take: flock
// (exclusive, else shared), an open-file-description lock and a process-owned
// record lock (for writing, else for reading). What it opened once it keeps
// open, so that a file made readable for a moment stays its to lock.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Gives folder and everything in it what "chmod -R a+rX" gives: readable by
// all, folders searchable by all.
inline void ShareForReading(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.constData(), (st.st_mode & 07777) | 0555);
        if (DIR* d = ::opendir(path.constData())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..")
                    ShareForReading(folder + QLatin1Char('/') + QFile::decodeName(e->d_name));
            }
            ::closedir(d);
        }
    } else if (S_ISREG(st.st_mode)) {
        ::chmod(path.constData(), (st.st_mode & 07777) | 0444);
    }
}

class Outsider {
public:
    static constexpr uid_t kUser = 65534;

    // Starts at once where this process may become another user; else nothing
    // runs (running() false: the caller skips).
    explicit Outsider(const QString& folder)
    {
        if (::geteuid() != 0)
            return;
        int said[2], alive[2];
        if (::pipe(said) != 0 || ::pipe(alive) != 0)
            return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(said[0]);
            ::close(alive[1]);
            Run(QFile::encodeName(folder), said[1], alive[0]);
            std::_Exit(0);
        }
        ::close(said[1]);
        ::close(alive[0]);
        alive_ = alive[1];
        // Its first round's answer: the names it locked, one a line, then an empty line.
        std::string text;
        char c = 0;
        while (::read(said[0], &c, 1) == 1) {
            text += c;
            if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
                break;
        }
        ::close(said[0]);
        locked_ = QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    ~Outsider()
    {
        if (alive_ >= 0)
            ::close(alive_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Outsider(const Outsider&) = delete;
    Outsider& operator=(const Outsider&) = delete;

    bool running() const { return pid_ > 0; }
    // What its first round locked: "." for the folder, else the entry's name,
    // each with the kinds of lock had (":flock-ex", ":ofd-rd", ...).
    const QStringList& locked() const { return locked_; }
    // Whether its first round held some lock on name ("." the folder).
    bool Locked(const QString& name) const
    {
        for (const QString& l : locked_)
            if (l.startsWith(name + QLatin1Char(':')))
                return true;
        return false;
    }

private:
    static std::string LockAll(int fd)
    {
        std::string kinds;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            kinds += ":flock-ex";
        else if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            kinds += ":flock-sh";
        for (const short type : {short(F_WRLCK), short(F_RDLCK)}) {
            struct flock fl {};
            fl.l_type = type;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
                kinds += type == F_WRLCK ? ":ofd-wr" : ":ofd-rd";
                break;
            }
        }
        return kinds;
    }
    static std::string LockPosix(int fd)
    {
        for (const short type : {short(F_WRLCK), short(F_RDLCK)}) {
            struct flock fl {};
            fl.l_type = type;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd, F_SETLK, &fl) == 0)
                return type == F_WRLCK ? ":posix-wr" : ":posix-rd";
        }
        return {};
    }

    [[noreturn]] static void Run(const QByteArray& folder, int said, int alive)
    {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) {
            (void)!::write(said, "\n\n", 2);
            std::_Exit(9);
        }
        std::map<std::string, int> held;   // "name/inode" → its descriptor
        bool first = true;
        for (;;) {
            std::string report;
            const auto take = [&](const std::string& name, const std::string& path, bool folderItself) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC |
                                                        (folderItself ? O_DIRECTORY : 0));
                if (fd < 0)
                    return;
                struct stat st {};
                ::fstat(fd, &st);
                const std::string key = name + "/" + std::to_string(st.st_ino);
                if (held.count(key) || held.size() > 800) {
                    ::close(fd);
                    return;
                }
                std::string kinds = LockAll(fd);
                held[key] = fd;
                // A second open for the process's own record lock.
                const int second = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                if (second >= 0) {
                    kinds += LockPosix(second);
                    held[key + "/posix"] = second;
                }
                if (!kinds.empty())
                    report += name + kinds + "\n";
            };
            take(".", folder.toStdString(), true);
            if (DIR* d = ::opendir(folder.constData())) {
                while (const dirent* e = ::readdir(d)) {
                    const std::string n = e->d_name;
                    if (n != "." && n != "..")
                        take(n, folder.toStdString() + "/" + n, false);
                }
                ::closedir(d);
            }
            if (first) {
                report += "\n\n";
                (void)!::write(said, report.data(), report.size());
                ::close(said);
                first = false;
            }
            // Ends when its starter goes; else looks again in a moment.
            struct pollfd p {alive, POLLIN, 0};
            if (::poll(&p, 1, 2) != 0)
                std::_Exit(0);
        }
    }

    pid_t pid_ = -1;
    int alive_ = -1;
    QStringList locked_;
};

}  // namespace testsupport
