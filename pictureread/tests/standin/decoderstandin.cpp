// A stand-in for the picture decoder in the tests of its hand-over: it reads
// one request as the decoder does and answers as OVX_STANDIN says, each answer
// a way a decoder could lie or fail where a shell script cannot reach (a large
// bitmap's rows given as its own pages, the descriptors it was started with,
// its own death by a signal):
//   large:<how>   a 2048 x 2048 picture of colour (30, 20, 10) whose rows it
//                 gives to the pipe as its pages (vmsplice); <how> is one lie
//                 or none (whole; othernumber: the answer to another request;
//                 short: half its rows, then it ends; more: a byte past them)
//   fds           writes the descriptors it has beside 0, 1 and 2, one line
//                 each ("<number> <what>"), to the file OVX_STANDIN_OUT, and
//                 answers nothing
//   trickle       sends the header of a 24 x 16 picture (of colour (30, 20,
//                 10), as all its pictures), then its rows a byte every 50 ms
//   late:<when>   answers its first request whole and serves on, and says
//                 an earlier answer's header out of turn <when>: "after" 300
//                 ms after its first answer (then leaves the file
//                 OVX_STANDIN_OUT); "next" before its answer to the next
//                 request; "trailing" right after it
//   size, unlike  the header of a picture of 20000 x 16, or of 7 bits a pixel
//   killed        sends the header of a 24 x 16 picture and part of its rows,
//                 then is killed (SIGKILL); crash: a crash (SIGSEGV) before any
//                 answer; killedearly: killed before any answer
//   paced:work    a 2048 x 2048 picture of that colour whose rows a process it
//                 starts writes, 64 KB after every 4 ms of its own processor
//                 time (16 MB a second of it: a healthy decoder's copy, slowed
//                 down)
//   paced:sleep   the same picture's rows written by itself, 16 KB every 16 ms
//                 it sleeps (1 MB a second at most: a trickle)
//   ...:once      as said the first time (OVX_STANDIN_OUT marks it), then the
//                 real decoder (OVX_REAL_DECODER) in its place
#include "pictureread/decoderwire.h"

#include <FreeImage.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace decoderwire;

namespace {

bool Write(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done <= 0)
            return false;
        p += done;
        n -= size_t(done);
    }
    return true;
}

// The request and the descriptor beside it: its file's (-1: none).
bool Receive(Request* r, int* file)
{
    iovec part{r, sizeof *r};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr m{.msg_iov = &part, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
    if (::recvmsg(STDIN_FILENO, &m, MSG_WAITALL) != ssize_t(sizeof *r))
        return false;
    int fds[2] = {-1, -1};
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(fds, CMSG_DATA(c), std::min<size_t>(c->cmsg_len - CMSG_LEN(0), sizeof fds));
    *file = fds[0];
    return true;
}

constexpr int kWidth = 24, kHeight = 16, kPitch = 72;
constexpr int kLargeSide = 2048, kLargePitch = kLargeSide * 3;

Answer PictureHeader(const char* magic, uint32_t number, int side = 0)
{
    Answer a;
    std::memcpy(a.magic, magic, sizeof a.magic);
    a.outcome = 0;   // a picture
    a.width = side > 0 ? side : kWidth;
    a.height = side > 0 ? side : kHeight;
    a.type = FIT_BITMAP;
    a.bpp = 24;
    a.pitch = side > 0 ? kLargePitch : kPitch;
    a.number = number;
    return a;
}

std::string Rows(size_t pixels = size_t(kWidth) * kHeight)
{
    std::string rows;
    rows.reserve(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        rows += std::string{char(10), char(20), char(30)};   // blue, green, red
    return rows;
}

// A 2048 x 2048 picture's answer through the pipe, its rows given as the
// decoder gives a large bitmap's (vmsplice), as how says: whole; othernumber:
// the answer to another request; short: rows missing, then it ends; more: a
// byte past the rows.
int Large(const std::string& how, const Request& r)
{
    const size_t bytes = size_t(kLargePitch) * kLargeSide;
    const std::string rows = Rows(size_t(kLargeSide) * kLargeSide) + (how == "more" ? "x" : "");
    // A byte past the rows lies in the page of their last one, so that it is
    // in the pipe as soon as they are all there.
    std::vector<char> held(rows.size() + 1);
    const size_t lead = (uintptr_t(held.data()) + bytes) % 4096 == 0 ? 1 : 0;
    std::memcpy(held.data() + lead, rows.data(), rows.size());
    const Answer a = PictureHeader(kServingMagic, how == "othernumber" ? r.number + 1 : r.number, kLargeSide);
    if (!Write(STDOUT_FILENO, &a, sizeof a))
        return 1;
    const size_t give = how == "short" ? bytes / 2 : rows.size();
    for (size_t sent = 0; sent < give;) {
        iovec part{held.data() + lead + sent, give - sent};
        const ssize_t took = ::vmsplice(STDOUT_FILENO, &part, 1, 0);
        if (took <= 0)
            return 1;
        sent += size_t(took);
    }
    if (how == "short")
        return 0;
    // It serves on: it waits for the next request, or for its input to close
    // (its rows are read from its pages till then).
    Request next;
    int none = -1;
    Receive(&next, &none);
    return 0;
}

// A 24 x 16 picture's answer, as how says, and on: trickle (its rows a byte at a
// time), late:<when> (an earlier answer said out of turn).
int Answers(const std::string& how, const Request& first)
{
    const std::string rows = Rows();
    Answer last = PictureHeader(kServingMagic, first.number);
    const std::string lastHeader(reinterpret_cast<const char*>(&last), sizeof last);
    if (how == "trickle") {
        if (!Write(STDOUT_FILENO, &last, sizeof last))
            return 1;
        for (const char c : rows) {
            if (!Write(STDOUT_FILENO, &c, 1))
                return 1;
            ::usleep(50'000);
        }
    } else if (how == "size" || how == "unlike") {
        Answer a = last;
        (how == "size" ? a.width : a.bpp) = how == "size" ? 20000 : 7;
        const std::string said = std::string(reinterpret_cast<const char*>(&a), sizeof a) + rows;
        return Write(STDOUT_FILENO, said.data(), said.size()) ? 0 : 1;
    } else {
        const std::string whole = lastHeader + rows;
        if (!Write(STDOUT_FILENO, whole.data(), whole.size()))
            return 1;
    }
    if (how == "late:after") {
        ::usleep(300'000);
        if (!Write(STDOUT_FILENO, lastHeader.data(), lastHeader.size()))
            return 1;
        if (FILE* f = std::fopen(std::getenv("OVX_STANDIN_OUT"), "w"))
            std::fclose(f);
    }
    for (std::string earlier = lastHeader + rows;;) {
        Request next;
        int file = -1;
        if (!Receive(&next, &file))
            return 0;
        if (file >= 0)
            ::close(file);
        const Answer a = PictureHeader(kServingMagic, next.number);
        const std::string answer = std::string(reinterpret_cast<const char*>(&a), sizeof a) + rows;
        // In one write: the program finds it all there.
        const std::string said = how == "late:next"       ? earlier + answer
                                 : how == "late:trailing" ? answer + lastHeader
                                                          : answer;
        if (!Write(STDOUT_FILENO, said.data(), said.size()))
            return 1;
        earlier = answer;
    }
}

// The processor time this process has used, in ns.
long long CpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// A 2048 x 2048 picture's answer, its rows paced as how says: work (by a
// process it starts, by that process's processor time) or sleep (by its own
// sleep); it serves on.
int Paced(const std::string& how, const Request& r)
{
    const Answer a = PictureHeader(kServingMagic, r.number, kLargeSide);
    const std::string rows = Rows(size_t(kLargeSide) * kLargeSide);
    if (!Write(STDOUT_FILENO, &a, sizeof a))
        return 1;
    const auto writeRows = [&rows](auto pace) {
        constexpr size_t kBlock = 64 << 10;
        for (size_t at = 0; at < rows.size(); at += kBlock) {
            pace();
            if (!Write(STDOUT_FILENO, rows.data() + at, std::min(kBlock, rows.size() - at)))
                return false;
        }
        return true;
    };
    if (how == "sleep") {
        // 16 KB after each 16 ms asleep: never faster, however it is woken.
        constexpr size_t kPart = 16 << 10;
        for (size_t at = 0; at < rows.size(); at += kPart) {
            ::usleep(16'000);
            if (!Write(STDOUT_FILENO, rows.data() + at, std::min(kPart, rows.size() - at)))
                return 1;
        }
    } else {
        const pid_t writer = ::fork();
        if (writer < 0)
            return 1;
        if (writer == 0) {
            const bool written = writeRows([] {
                for (const long long until = CpuNs() + 4'000'000; CpuNs() < until;) {
                }
            });
            ::_exit(written ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(writer, &status, 0) < 0) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }
    Request next;
    int none = -1;
    Receive(&next, &none);
    return 0;
}

int ListDescriptors()
{
    const char* out = std::getenv("OVX_STANDIN_OUT");
    DIR* dir = ::opendir("/proc/self/fd");
    if (!out || !dir)
        return 1;
    std::string text;
    while (const dirent* e = ::readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (e->d_name[0] == '.' || fd <= STDERR_FILENO || fd == ::dirfd(dir))
            continue;
        char link[512] = {};
        const std::string name = std::string("/proc/self/fd/") + e->d_name;
        [[maybe_unused]] const ssize_t n = ::readlink(name.c_str(), link, sizeof link - 1);
        text += std::string(e->d_name) + " " + link + "\n";
    }
    ::closedir(dir);
    FILE* f = std::fopen(out, "w");
    if (!f)
        return 1;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = std::getenv("OVX_STANDIN") ? std::getenv("OVX_STANDIN") : "";
    if (mode.size() > 5 && mode.compare(mode.size() - 5, 5, ":once") == 0) {
        mode.resize(mode.size() - 5);
        const char* marker = std::getenv("OVX_STANDIN_OUT");
        const char* real = std::getenv("OVX_REAL_DECODER");
        if (!marker || !real)
            return 1;
        if (::access(marker, F_OK) == 0) {
            argv[0] = const_cast<char*>(real);
            ::execv(real, argv);
            return 127;
        }
        if (FILE* f = std::fopen(marker, "w"))
            std::fclose(f);
    }
    (void)argc;
    if (mode == "fds")
        return ListDescriptors();
    Request r;
    int file = -1;
    if (!Receive(&r, &file))
        return 1;
    if (mode.rfind("large:", 0) == 0)
        return Large(mode.substr(6), r);
    if (mode.rfind("paced:", 0) == 0)
        return Paced(mode.substr(6), r);
    if (mode == "trickle" || mode == "size" || mode == "unlike" || mode.rfind("late:", 0) == 0)
        return Answers(mode, r);
    if (mode == "crash")
        std::raise(SIGSEGV);
    if (mode == "killedearly")
        std::raise(SIGKILL);
    if (mode == "killed") {
        const Answer a = PictureHeader(kServingMagic, r.number);
        const std::string rows = Rows();
        Write(STDOUT_FILENO, &a, sizeof a);
        Write(STDOUT_FILENO, rows.data(), rows.size() / 2);
        std::raise(SIGKILL);
    }
    return 1;
}
