#include "picture/decoderwire.h"

#include "runtime/interfacealive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace decoderwire {

bool WriteAll(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t done = ::write(fd, p, std::min<size_t>(n, size_t(1) << 20));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        n -= size_t(done);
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

int Readable(int fd, int ms)
{
    const auto lookUntil =
        std::chrono::steady_clock::now() + (MayRunBesideOthers() ? kLookBeforeSleep : std::chrono::microseconds(0));
    for (;;) {
        const bool looking = std::chrono::steady_clock::now() < lookUntil;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, looking ? 0 : ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && looking) {
            std::this_thread::yield();
            continue;
        }
        return ready < 0 ? -1 : ready;
    }
}

}  // namespace decoderwire
