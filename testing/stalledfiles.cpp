// The looks at files land here once a test has used StallFolder (this file is
// linked in with it) and go on to the system's. The system's headers that
// declare them are left out: some rename or wrap the calls.
#include "testing/stalledfiles.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::thread::id gMainThread = std::this_thread::get_id();   // static set-up runs on the main thread
std::mutex gLock;
std::vector<std::string> gFolders;    // under gLock
std::string gFirstMain;               // under gLock
std::atomic<bool> gWatched{false};    // calls under gFolders are looked at
std::atomic<bool> gStalled{false};    // and wait
std::atomic<int> gMainLooks{0};
std::atomic<int> gMainFolderChanges{0};   // chdir among gMainLooks
std::atomic<int> gWaiting{0};
std::atomic<bool> gForkedChild{false};   // a forked child looks at nothing: it only goes on to its program

bool Under(const char* path)
{
    if (!gWatched || !path || gForkedChild)
        return false;
    std::lock_guard<std::mutex> hold(gLock);
    for (const std::string& folder : gFolders) {
        const size_t n = folder.size();
        if (!folder.empty() && std::strncmp(path, folder.c_str(), n) == 0 && (path[n] == 0 || path[n] == '/'))
            return true;
    }
    return false;
}

bool Reaches(const char* path, bool followLast);

// A look at path, its last name followed when followLast (as stat, open and
// opendir do; lstat and readlink do not).
void Wait(const char* path, bool followLast = true)
{
    if (gForkedChild)
        return;
    if (!Reaches(path, followLast))
        return;
    using namespace std::chrono;
    if (std::this_thread::get_id() == gMainThread) {
        {
            std::lock_guard<std::mutex> hold(gLock);
            if (gMainLooks++ == 0)
                gFirstMain = path;
        }
        if (!gStalled)
            return;
        std::this_thread::sleep_for(milliseconds(testsupport::kMainThreadStallMs));
        // Seen once, the fault is known: the folder answers from now on, so that
        // the test goes on to say so rather than wait on every later look.
        gStalled = false;
        return;
    }
    if (!gStalled)
        return;
    ++gWaiting;
    const auto end = steady_clock::now() + seconds(30);
    while (gStalled && steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    --gWaiting;
}

// The system's calls, found when the program is loaded: a child forked from
// a process of many threads may call them before it runs another program,
// and finding a call then (dlsym) could wait for a lock another thread held
// at the fork, for ever.
const char* const kCalls[] = {"stat",       "stat64",      "lstat",        "lstat64",   "statx",     "access",
                              "opendir",    "realpath",    "pathconf",     "readlink",  "readlinkat", "chdir",
                              "open",       "open64",      "openat",       "openat64",  "__open_2",  "__open64_2",
                              "__openat_2", "__openat64_2", "fstatat",     "fstatat64", "statfs",    "statfs64",
                              "statvfs",    "statvfs64",   "getxattr",     "lgetxattr"};
void* gCalls[sizeof kCalls / sizeof kCalls[0]] = {};

__attribute__((constructor)) void FindTheSystemsCalls()
{
    for (size_t i = 0; i < sizeof kCalls / sizeof kCalls[0]; ++i)
        gCalls[i] = ::dlsym(RTLD_NEXT, kCalls[i]);
    ::pthread_atfork(nullptr, nullptr, [] { gForkedChild = true; });
}

template <typename F>
F Next(const char* name)
{
    for (size_t i = 0; i < sizeof kCalls / sizeof kCalls[0]; ++i)
        if (std::strcmp(kCalls[i], name) == 0 && gCalls[i])
            return reinterpret_cast<F>(gCalls[i]);
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));   // a call made before the program was loaded whole
}

bool UnderName(const std::string& path)
{
    return Under(path.c_str());
}

thread_local bool tWalking = false;   // the walk's own reads are not looked at

// Whether the system's walk of path passes under the folder: its names
// walked one by one as the system walks them, each link's target put in its
// place (read with the system's own readlink), so that a link from elsewhere
// onto the folder stalls as the share behind it would.
bool Reaches(const char* path, bool followLast)
{
    if (!gWatched || !path || gForkedChild)
        return false;
    if (Under(path))
        return true;
    if (tWalking)
        return false;
    tWalking = true;
    struct Done {
        ~Done() { tWalking = false; }
    } done_;
    static const auto readlinkNext = Next<long (*)(const char*, char*, unsigned long)>("readlink");
    std::string start = path;
    if (start.empty())
        return false;
    if (start[0] != '/') {
        char cwd[4096];
        const long n = readlinkNext("/proc/self/cwd", cwd, sizeof cwd - 1);
        if (n <= 0)
            return false;
        cwd[n] = 0;
        start = std::string(cwd) + "/" + start;
    }
    std::vector<std::string> rest;
    const auto split = [](const std::string& text) {
        std::vector<std::string> names;
        size_t at = 0;
        while (at <= text.size()) {
            const size_t slash = text.find('/', at);
            const std::string name = text.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            if (!name.empty())
                names.push_back(name);
            if (slash == std::string::npos)
                break;
            at = slash + 1;
        }
        return names;
    };
    rest = split(start);
    std::string walked;   // "" stands for "/"
    int hops = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.erase(rest.begin());
        if (name == ".")
            continue;
        if (name == "..") {
            walked = walked.substr(0, walked.rfind('/') == std::string::npos ? 0 : walked.rfind('/'));
            continue;
        }
        const std::string next = walked + "/" + name;
        if (UnderName(next))
            return true;
        if (rest.empty() && !followLast)
            return false;
        char target[4096];
        const long n = readlinkNext(next.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            walked = next;   // no link (or not there: the rest as written)
            continue;
        }
        if (++hops > 40)
            return false;
        target[n] = 0;
        std::vector<std::string> names = split(target);
        names.insert(names.end(), rest.begin(), rest.end());
        rest = std::move(names);
        if (target[0] == '/')
            walked.clear();
    }
    return UnderName(walked.empty() ? "/" : walked);
}


}  // namespace

namespace testsupport {

void StallFolder(const std::string& folder)
{
    {
        std::lock_guard<std::mutex> hold(gLock);
        gFolders.clear();
        if (!folder.empty())
            gFolders.push_back(folder);
        gFirstMain.clear();
        gMainLooks = 0;
        gMainFolderChanges = 0;
    }
    gWatched = !folder.empty();
    gStalled = !folder.empty();
}

void AlsoStallFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(gLock);
    gFolders.push_back(folder);
}

void ReleaseStalledFolder()
{
    gStalled = false;
}

int MainThreadLooks()
{
    return gMainLooks;
}

std::string FirstMainThreadLook()
{
    std::lock_guard<std::mutex> hold(gLock);
    return gFirstMain;
}

int MainThreadFolderChanges()
{
    return gMainFolderChanges;
}

int WaitingLooks()
{
    return gWaiting;
}

}  // namespace testsupport

// The stat family takes a pointer to the system's record, passed on untouched.
extern "C" int stat(const char* path, void* st) noexcept
{
    Wait(path);
    static const auto f = Next<int (*)(const char*, void*)>("stat");
    return f(path, st);
}

extern "C" int stat64(const char* path, void* st) noexcept
{
    Wait(path);
    static const auto f = Next<int (*)(const char*, void*)>("stat64");
    return f(path, st);
}

extern "C" int lstat(const char* path, void* st) noexcept
{
    Wait(path, false);
    static const auto f = Next<int (*)(const char*, void*)>("lstat");
    return f(path, st);
}

extern "C" int lstat64(const char* path, void* st) noexcept
{
    Wait(path, false);
    static const auto f = Next<int (*)(const char*, void*)>("lstat64");
    return f(path, st);
}

extern "C" int statx(int dirfd, const char* path, int flags, unsigned mask, void* st) noexcept
{
    Wait(path, (flags & 0x100) == 0);   // AT_SYMLINK_NOFOLLOW: a last link not followed
    static const auto f = Next<int (*)(int, const char*, int, unsigned, void*)>("statx");
    return f(dirfd, path, flags, mask, st);
}

extern "C" int access(const char* path, int mode) noexcept
{
    Wait(path);
    static const auto f = Next<int (*)(const char*, int)>("access");
    return f(path, mode);
}

extern "C" void* opendir(const char* path)
{
    Wait(path);
    static const auto f = Next<void* (*)(const char*)>("opendir");
    return f(path);
}

extern "C" char* realpath(const char* path, char* resolved) noexcept
{
    Wait(path);
    static const auto f = Next<char* (*)(const char*, char*)>("realpath");
    return f(path, resolved);
}

extern "C" long pathconf(const char* path, int name) noexcept
{
    Wait(path);
    static const auto f = Next<long (*)(const char*, int)>("pathconf");
    return f(path, name);
}

namespace {

// A name given relative to a folder's descriptor, made whole for the look
// (only while a folder is watched: the descriptor's path is read then).
void WaitAt(int dirfd, const char* path, bool followLast = true)
{
    constexpr int kCurrentFolder = -100;   // AT_FDCWD
    if (!gWatched || !path || gForkedChild)
        return;
    if (path[0] == '/' || dirfd == kCurrentFolder) {
        Wait(path, followLast);
        return;
    }
    static const auto readlinkNext = Next<long (*)(const char*, char*, unsigned long)>("readlink");
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    char folder[4096];
    const long n = readlinkNext(link, folder, sizeof folder - 1);
    if (n <= 0)
        return;
    folder[n] = 0;
    std::string whole = folder;
    if (path[0] != 0 && !whole.empty() && whole.back() != '/')
        whole += '/';
    whole += path;
    Wait(whole.c_str(), followLast);
}

// The flag of the *at calls that leaves a last name that is a link unfollowed
// (AT_SYMLINK_NOFOLLOW).
constexpr int kNoFollow = 0x100;

// The mode an open passes only when it may make the file (O_CREAT, O_TMPFILE:
// the same bits on every Linux the program runs on).
constexpr int kMayMake = 0100 | 020000000;

}  // namespace

extern "C" int chdir(const char* path) noexcept
{
    if (std::this_thread::get_id() == gMainThread && Under(path))
        ++gMainFolderChanges;
    Wait(path);
    static const auto f = Next<int (*)(const char*)>("chdir");
    return f(path);
}

// open and openat, and their large-file names: the mode is passed on only
// when the call may make the file.
#define OVX_STALL_OPEN(name, Params, look, Args)                               \
    extern "C" int name Params                                                 \
    {                                                                          \
        unsigned mode = 0;                                                     \
        if (flags & kMayMake) {                                                \
            va_list args;                                                      \
            va_start(args, flags);                                             \
            mode = va_arg(args, unsigned);                                     \
            va_end(args);                                                      \
        }                                                                      \
        look;                                                                  \
        static const auto f = Next<decltype(&name)>(#name);                    \
        return f Args;                                                         \
    }
OVX_STALL_OPEN(open, (const char* path, int flags, ...), Wait(path), (path, flags, mode))
OVX_STALL_OPEN(open64, (const char* path, int flags, ...), Wait(path), (path, flags, mode))
OVX_STALL_OPEN(openat, (int dirfd, const char* path, int flags, ...), WaitAt(dirfd, path), (dirfd, path, flags, mode))
OVX_STALL_OPEN(openat64, (int dirfd, const char* path, int flags, ...), WaitAt(dirfd, path),
               (dirfd, path, flags, mode))
#undef OVX_STALL_OPEN

// The checked forms the compiler puts in for open and openat (no mode).
extern "C" int __open_2(const char* path, int flags)
{
    Wait(path);
    static const auto f = Next<int (*)(const char*, int)>("__open_2");
    return f(path, flags);
}

extern "C" int __open64_2(const char* path, int flags)
{
    Wait(path);
    static const auto f = Next<int (*)(const char*, int)>("__open64_2");
    return f(path, flags);
}

extern "C" int __openat_2(int dirfd, const char* path, int flags)
{
    WaitAt(dirfd, path);
    static const auto f = Next<int (*)(int, const char*, int)>("__openat_2");
    return f(dirfd, path, flags);
}

extern "C" int __openat64_2(int dirfd, const char* path, int flags)
{
    WaitAt(dirfd, path);
    static const auto f = Next<int (*)(int, const char*, int)>("__openat64_2");
    return f(dirfd, path, flags);
}

extern "C" int fstatat(int dirfd, const char* path, void* st, int flags) noexcept
{
    WaitAt(dirfd, path, (flags & kNoFollow) == 0);
    static const auto f = Next<int (*)(int, const char*, void*, int)>("fstatat");
    return f(dirfd, path, st, flags);
}

extern "C" int fstatat64(int dirfd, const char* path, void* st, int flags) noexcept
{
    WaitAt(dirfd, path, (flags & kNoFollow) == 0);
    static const auto f = Next<int (*)(int, const char*, void*, int)>("fstatat64");
    return f(dirfd, path, st, flags);
}

extern "C" long readlink(const char* path, char* buffer, unsigned long size) noexcept
{
    Wait(path, false);
    static const auto f = Next<long (*)(const char*, char*, unsigned long)>("readlink");
    return f(path, buffer, size);
}

extern "C" long readlinkat(int dirfd, const char* path, char* buffer, unsigned long size) noexcept
{
    WaitAt(dirfd, path, false);
    static const auto f = Next<long (*)(int, const char*, char*, unsigned long)>("readlinkat");
    return f(dirfd, path, buffer, size);
}

#define OVX_STALL_PATH_RECORD(name)                                            \
    extern "C" int name(const char* path, void* record) noexcept               \
    {                                                                          \
        Wait(path);                                                            \
        static const auto f = Next<int (*)(const char*, void*)>(#name);        \
        return f(path, record);                                                \
    }
OVX_STALL_PATH_RECORD(statfs)
OVX_STALL_PATH_RECORD(statfs64)
OVX_STALL_PATH_RECORD(statvfs)
OVX_STALL_PATH_RECORD(statvfs64)
#undef OVX_STALL_PATH_RECORD

extern "C" long getxattr(const char* path, const char* name, void* value, unsigned long size) noexcept
{
    Wait(path);
    static const auto f = Next<long (*)(const char*, const char*, void*, unsigned long)>("getxattr");
    return f(path, name, value, size);
}

extern "C" long lgetxattr(const char* path, const char* name, void* value, unsigned long size) noexcept
{
    Wait(path, false);
    static const auto f = Next<long (*)(const char*, const char*, void*, unsigned long)>("lgetxattr");
    return f(path, name, value, size);
}
