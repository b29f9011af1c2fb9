// What another user puts at a name the program writes: a symbolic link, a FIFO,
// a socket, a device or a folder, of the owner and group given. The tests that
// plant one must run as the administrator (to give it another owner).
#pragma once
#include <QFile>
#include <QString>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

// Another user's uid, the one the tests plant entries as.
inline constexpr uid_t kOtherUser = 65522;

// Puts an entry of kind at path, owner's and group's: a link to target, or a
// FIFO, a socket, a device or a folder open to all. False where it cannot be
// made here (a device, in a container without the right to make one).
inline bool PlantEntry(const QString& path, mode_t kind, uid_t owner, gid_t group, const QString& target = {})
{
    const QByteArray p = QFile::encodeName(path);
    int made = -1;
    switch (kind) {
    case S_IFLNK: made = ::symlink(QFile::encodeName(target).constData(), p.constData()); break;
    case S_IFIFO: made = ::mkfifo(p.constData(), 0666); break;
    case S_IFDIR: made = ::mkdir(p.constData(), 0777); break;
    case S_IFCHR: made = ::mknod(p.constData(), S_IFCHR | 0666, ::makedev(1, 3)); break;
    case S_IFSOCK: {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un at {};
        at.sun_family = AF_UNIX;
        if (s < 0 || size_t(p.size()) >= sizeof at.sun_path)
            return false;
        std::memcpy(at.sun_path, p.constData(), size_t(p.size()));
        made = ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        ::close(s);
        break;
    }
    }
    if (made != 0 || ::lchown(p.constData(), owner, group) != 0)
        return false;
    return kind == S_IFLNK || ::chmod(p.constData(), 0666 | (kind == S_IFDIR ? 0111 : 0)) == 0;
}

}  // namespace testsupport
