// Processes that take one lock at the same moment: each child waits at a gate
// until all are ready, takes the lock its way, says its answer (one character)
// and stays, holding what it took, until it is ended. A lock's place cleared by
// two at once must still leave one holder.
#pragma once
#include "saving/saving.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lockracers {

// The folder's lock file, as the system names it.
inline QByteArray LockFile(const QString& dir)
{
    return QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(kFolderLockName));
}

class Racers {
public:
    // take answers 'y' when it holds the lock, anything else when it does not.
    Racers(int count, const std::function<char()>& take)
    {
        int gate[2], said[2];
        if (::pipe(gate) != 0 || ::pipe(said) != 0)
            return;
        std::fflush(nullptr);
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                char go = 0;
                (void)!::read(gate[0], &go, 1);   // the gate opens for all at once
                const char c = take();
                (void)!::write(said[1], &c, 1);
                ::pause();
                std::_Exit(0);
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
        ::close(gate[0]);
        ::close(said[1]);
        gate_ = gate[1];
        said_ = said[0];
    }
    ~Racers()
    {
        if (gate_ >= 0)
            ::close(gate_);
        if (said_ >= 0)
            ::close(said_);
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    Racers(const Racers&) = delete;
    Racers& operator=(const Racers&) = delete;

    // Opens the gate and gathers every child's answer (in the order they came).
    std::string Answers()
    {
        ::close(gate_);
        gate_ = -1;
        std::string out;
        char c = 0;
        while (out.size() < pids_.size() && ::read(said_, &c, 1) == 1)
            out += c;
        return out;
    }

private:
    std::vector<pid_t> pids_;
    int gate_ = -1;
    int said_ = -1;
};

// Widens the gap between a clearer's look at a lock's place and its removal,
// once a process (the first clearing only), the way a preemption would.
inline void WidenTheGapOnce(int ms)
{
    static bool widened = false;
    if (!widened) {
        widened = true;
        QThread::msleep(ms);
    }
}

// How many answers say the lock was taken.
inline int Holders(const std::string& answers)
{
    int n = 0;
    for (const char c : answers)
        n += c == 'y';
    return n;
}

}  // namespace lockracers
