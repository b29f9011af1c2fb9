// The looks at files land here once a test has used StallFolder (this file is
// linked in with it) and go on to the system's. The system's headers that
// declare them are left out: some rename or wrap the calls.
#include "testing/stalledfiles.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace {

const std::thread::id gMainThread = std::this_thread::get_id();   // static set-up runs on the main thread
std::mutex gLock;
std::string gFolder;                 // under gLock
std::string gFirstMain;              // under gLock
std::atomic<bool> gArmed{false};     // looks under gFolder wait
std::atomic<int> gMainLooks{0};
std::atomic<int> gWaiting{0};

bool Under(const char* path)
{
    if (!gArmed || !path)
        return false;
    std::lock_guard<std::mutex> hold(gLock);
    const size_t n = gFolder.size();
    return !gFolder.empty() && std::strncmp(path, gFolder.c_str(), n) == 0 && (path[n] == 0 || path[n] == '/');
}

void Wait(const char* path)
{
    if (!Under(path))
        return;
    using namespace std::chrono;
    if (std::this_thread::get_id() == gMainThread) {
        {
            std::lock_guard<std::mutex> hold(gLock);
            if (gMainLooks++ == 0)
                gFirstMain = path;
        }
        std::this_thread::sleep_for(milliseconds(testsupport::kMainThreadStallMs));
        // Seen once, the fault is known: the folder answers from now on, so that
        // the test goes on to say so rather than wait on every later look.
        gArmed = false;
        return;
    }
    ++gWaiting;
    const auto end = steady_clock::now() + seconds(30);
    while (gArmed && steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    --gWaiting;
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace testsupport {

void StallFolder(const std::string& folder)
{
    {
        std::lock_guard<std::mutex> hold(gLock);
        gFolder = folder;
        gFirstMain.clear();
        gMainLooks = 0;
    }
    gArmed = !folder.empty();
}

void ReleaseStalledFolder()
{
    gArmed = false;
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
    Wait(path);
    static const auto f = Next<int (*)(const char*, void*)>("lstat");
    return f(path, st);
}

extern "C" int lstat64(const char* path, void* st) noexcept
{
    Wait(path);
    static const auto f = Next<int (*)(const char*, void*)>("lstat64");
    return f(path, st);
}

extern "C" int statx(int dirfd, const char* path, int flags, unsigned mask, void* st) noexcept
{
    Wait(path);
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
