// Stand-in hosts on 127.0.0.1 for the APRS connection: one that takes connections
// and sends what a test gives it, and one that never answers.
#pragma once
#include "waiting.h"

#include <QByteArray>
#include <QTest>
#include <vector>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopbackhosts {

// A listening socket on 127.0.0.1 with the given backlog; port receives its port.
inline int Listen(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace loopbackhosts

// A host that takes connections at once (the kernel completes them in its backlog).
struct LoopbackHost {
    int listener = -1;
    int port = 0;
    std::vector<int> taken;
    LoopbackHost() { listener = loopbackhosts::Listen(4, port); }
    ~LoopbackHost()
    {
        for (int fd : taken)
            ::close(fd);
        ::close(listener);
    }
    LoopbackHost(const LoopbackHost&) = delete;
    LoopbackHost& operator=(const LoopbackHost&) = delete;
    // The connection waiting (a program's connect has completed), or -1 when none
    // came within kPatience.
    int Accept()
    {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, kPatience) != 1)
            return -1;
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0)
            taken.push_back(fd);
        return fd;
    }
    // Sends every byte on the last connection taken (taking one first if none was);
    // false when none came or the send failed.
    bool Send(const QByteArray& bytes)
    {
        if (taken.empty() && Accept() < 0)
            return false;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(taken.back(), bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
};

// A host that never answers: a listening socket whose backlog is full, so the
// kernel drops every further connection request. full: a filler's connection waits
// in the backlog (a backlog of 0 holds one).
struct SilentHost {
    int listener = -1;
    std::vector<int> fillers;
    int port = 0;
    bool full = false;
    SilentHost()
    {
        listener = loopbackhosts::Listen(0, port);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(fd);
        }
        full = QTest::qWaitFor(
            [this] {
                for (int fd : fillers) {
                    pollfd p{fd, POLLOUT, 0};
                    if (::poll(&p, 1, 0) == 1 && p.revents == POLLOUT)
                        return true;
                }
                return false;
            },
            kPatience);
    }
    ~SilentHost()
    {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
};
