// A save killed in its middle, for tests of writers that replace a file whole: the
// save runs in a copy of the test process that is killed (SIGKILL) as the writer
// is about to put its new file in place, every byte of it written. What a kill
// leaves there, the next save of the same file must clear.
#pragma once

#include "saving/saving.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs save in a child killed inside it. True when the child ended by the kill.
inline bool SaveKilledInside(const std::function<void()>& save)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        SaveFileFaultHook = [](const QString&) -> int {
            ::raise(SIGKILL);
            return 0;
        };
        save();
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Every name in folder, hidden ones too.
inline QStringList NamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace testsupport
