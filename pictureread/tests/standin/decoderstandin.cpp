// A stand-in for the picture decoder in the tests of its hand-over: it reads
// one request as the decoder does and answers as OVX_STANDIN says, each answer
// a way a decoder could lie or fail where a shell script cannot reach (a file
// of memory handed over the request's socket, the descriptors it was started
// with, its own death by a signal):
//   handed:<how>  a 24 x 16 picture of colour (30, 20, 10) whose rows are in a
//                 file of memory handed over the socket; <how> is one lie or
//                 none (whole, unsealed, writable, growable, shrinkable, short,
//                 long, plainfile, othernumber, twofiles, nofile)
//   fds           writes the descriptors it has beside 0, 1 and 2, one line
//                 each ("<number> <what>"), to the file OVX_STANDIN_OUT, and
//                 answers nothing
//   killed        sends the header of a 24 x 16 picture and part of its rows,
//                 then is killed (SIGKILL); crash: a crash (SIGSEGV) before any
//                 answer; killedearly: killed before any answer
//   ...:once      as said the first time (OVX_STANDIN_OUT marks it), then the
//                 real decoder (OVX_REAL_DECODER) in its place
#include "pictureread/decoderwire.h"

#include <FreeImage.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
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

// The request and its file's descriptor (-1: none).
bool Receive(Request* r, int* file)
{
    iovec part{r, sizeof *r};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{.msg_iov = &part, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
    if (::recvmsg(STDIN_FILENO, &m, MSG_WAITALL) != ssize_t(sizeof *r))
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(file, CMSG_DATA(c), sizeof(int));
    return true;
}

bool Hand(const std::vector<int>& fds, uint32_t number)
{
    Handed h;
    h.number = number;
    iovec part{&h, sizeof h};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr m{.msg_iov = &part, .msg_iovlen = 1};
    if (!fds.empty()) {
        m.msg_control = control;
        m.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
    }
    return ::sendmsg(STDIN_FILENO, &m, MSG_NOSIGNAL) == ssize_t(sizeof h);
}

constexpr int kWidth = 24, kHeight = 16, kPitch = 72;

Answer PictureHeader(const char* magic, uint32_t number)
{
    Answer a;
    std::memcpy(a.magic, magic, sizeof a.magic);
    a.outcome = 0;   // a picture
    a.width = kWidth;
    a.height = kHeight;
    a.type = FIT_BITMAP;
    a.bpp = 24;
    a.pitch = kPitch;
    a.number = number;
    return a;
}

std::string Rows()
{
    std::string rows;
    for (int i = 0; i < kWidth * kHeight; ++i)
        rows += std::string{char(10), char(20), char(30)};   // blue, green, red
    return rows;
}

int Handover(const std::string& how, const Request& r, int file)
{
    const std::string rows = Rows();
    const size_t bytes = how == "short" ? rows.size() - 1 : how == "long" ? rows.size() + 4096 : rows.size();
    const int memory = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0 || ::ftruncate(memory, off_t(bytes)) != 0 ||
        !Write(memory, rows.data(), std::min(bytes, rows.size())))
        return 1;
    int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (how == "unsealed")
        seals = 0;
    else if (how == "writable")
        seals = F_SEAL_SHRINK | F_SEAL_GROW;
    else if (how == "growable")
        seals = F_SEAL_SHRINK | F_SEAL_WRITE;
    else if (how == "shrinkable")
        seals = F_SEAL_GROW | F_SEAL_WRITE;
    if (seals != 0 && ::fcntl(memory, F_ADD_SEALS, seals) != 0)
        return 1;
    std::vector<int> fds{memory};
    if (how == "plainfile")
        fds = {file};
    else if (how == "twofiles")
        fds.push_back(memory);
    else if (how == "nofile")
        fds.clear();
    if (!Hand(fds, how == "othernumber" ? r.number + 1 : r.number))
        return 1;
    const Answer a = PictureHeader(kHandedMagic, r.number);
    if (!Write(STDOUT_FILENO, &a, sizeof a))
        return 1;
    // It serves on: it waits for the next request, or for its input to close.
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
    if (mode.rfind("handed:", 0) == 0)
        return Handover(mode.substr(7), r, file);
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
