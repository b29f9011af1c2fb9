// A test that must run in a process of its own making (an address-space limit
// that a forked copy would not feel, since it reuses its parent's thread
// stacks): this test program run again, fresh, on that one test.
#pragma once
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Whether this process is the fresh copy RunInFreshCopy started (marker set).
inline bool InFreshCopy(const char* marker)
{
    return std::getenv(marker) != nullptr;
}

// Runs this test program again on the one test `filter`, with the environment
// variable `marker` set; an alarm ends a copy that hangs past `seconds`.
// Answers its status as waitpid tells it, or -1 when it could not be waited for.
inline int RunInFreshCopy(const char* filter, const char* marker, unsigned seconds = 60)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::alarm(seconds);
        ::setenv(marker, "1", 1);
        const char* program = "/proc/self/exe";
        std::string filterArg = std::string("--gtest_filter=") + filter;
        const char* argv[] = {program, filterArg.c_str(), nullptr};
        ::execv(program, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

}  // namespace testsupport
