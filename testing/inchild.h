// A piece of a test run in a child process as someone else (another user, or
// with other groups): the child becomes them, runs the piece and says what it
// found on a pipe; the test reads all of it once the child ends.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs what in a child process once become() succeeded, and gives all it said
// ("u" where the child could not become who it was to be; "e" where no child
// could be started).
inline std::string InChildSays(const std::function<bool()>& become, const std::function<std::string()>& what)
{
    int said[2];
    if (::pipe(said) != 0)
        return "e";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return "e";
    if (pid == 0) {
        ::close(said[0]);
        const std::string s = become() ? what() : "u";
        (void)!::write(said[1], s.data(), s.size());
        std::_Exit(0);
    }
    ::close(said[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    ::close(said[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

// Runs save in a child process once become() succeeded, and gives its end as
// waitpid tells it (exit 9: it could not become who it was to be): a save a
// test kills at one of its steps ends by SIGKILL.
inline int InChildEnds(const std::function<bool()>& become, const std::function<bool()>& save)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        std::_Exit(!become() ? 9 : save() ? 0 : 1);
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

}  // namespace testsupport
