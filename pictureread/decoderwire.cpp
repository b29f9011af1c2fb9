/*
 * Carries bytes and descriptors between the two processes and waits for input, directly on file
 * descriptors. The functions share no state, and each repeats a system call that a signal
 * interrupted. WriteAll carries on after a short write, while SendWithDescriptors counts one as a
 * failure.
 */
#include "pictureread/decoderwire.h"

#include "runtime/interfacealive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace decoderwire {

bool WriteAll(int fd, std::initializer_list<iovec> parts)
{
    // A copy of its own, since the entries are moved forward as bytes go out; with nothing but
    // empty parts, no write is made and the result is true.
    std::vector<iovec> left;
    for (const iovec& p : parts)
        if (p.iov_len > 0)
            left.push_back(p);
    size_t first = 0;
    while (first < left.size()) {
        const ssize_t done = ::writev(fd, left.data() + first, int(std::min<size_t>(left.size() - first, IOV_MAX)));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        // Parts of 10 and 20 bytes with 15 written: the first is used up, and the second goes on
        // from its byte 5 with 15 left.
        for (size_t n = size_t(done); n > 0;) {
            const size_t take = std::min(n, left[first].iov_len);
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + take;
            left[first].iov_len -= take;
            n -= take;
            if (left[first].iov_len == 0)
                ++first;
        }
    }
    return true;
}

namespace {

// How long a wait between the program and its decoder looks for the other's
// word, giving up the processor between looks, before it sleeps on it: a small
// picture is served within it, and waking a sleeping process costs a good part
// of serving one.
constexpr std::chrono::microseconds kLookBeforeSleep{1500};

}  // namespace

bool SendWithDescriptors(int socket, const void* data, size_t n, std::initializer_list<int> fds)
{
    constexpr size_t kMost = 2;
    int given[kMost];
    size_t count = 0;
    for (const int fd : fds)
        if (fd >= 0 && count < kMost)
            given[count++] = fd;
    iovec part{const_cast<void*>(data), n};
    alignas(cmsghdr) char control[CMSG_SPACE(kMost * sizeof(int))] = {};
    msghdr m{.msg_iov = &part, .msg_iovlen = 1};
    if (count > 0) {
        m.msg_control = control;
        // The space counts the padding after the descriptors, cmsg_len does not: on 64-bit Linux,
        // 24 against 20 bytes for one descriptor.
        m.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), given, count * sizeof(int));
    }
    ssize_t sent;
    // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE that could end
    // the process.
    while ((sent = ::sendmsg(socket, &m, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == ssize_t(n);
}

int Readable(int fd, int ms)
{
    // The looking comes on top of ms: a wait of 100 may last about 101.5 ms. With a zero span the
    // first poll already sleeps.
    const auto lookUntil =
        std::chrono::steady_clock::now() + (MayRunBesideOthers() ? kLookBeforeSleep : std::chrono::microseconds(0));
    for (;;) {
        const bool looking = std::chrono::steady_clock::now() < lookUntil;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, looking ? 0 : ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && looking) {
            LookBriefly();
            continue;
        }
        // revents is not examined, so a hang-up or an error also gives 1.
        return ready < 0 ? -1 : ready;
    }
}

}  // namespace decoderwire
