#include "pictureread/decoderpool.h"

#include "platform/helpers.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace decoderwire {

namespace {

// A process's processor time so far (user and system, in clock ticks) and
// its state letter, from /proc/<pid>/stat; false when it cannot be read.
bool ProcessCpu(pid_t pid, qint64* ticks, char* state)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", int(pid));
    char text[1024];
    if (ReadSystemText(name, text, sizeof text) < 0)
        return false;
    // The name in brackets may hold anything: the fields follow its last ')'.
    const char* p = std::strrchr(text, ')');
    if (!p)
        return false;
    char s = 0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &s, &utime, &stime) != 3)
        return false;
    *ticks = qint64(utime + stime);
    *state = s;
    return true;
}

// Whether the process pid may be handed a read: there, not ended (a zombie:
// it ended, but something it started may hold its output open) and not
// stopped (SIGSTOP): one that cannot run would only keep the read waiting
// until its stall time.
bool Runnable(pid_t pid)
{
    qint64 ticks = 0;
    char state = 0;
    return ProcessCpu(pid, &ticks, &state) && state != 'Z' && state != 'X' && state != 'x' && state != 'T';
}

// The processes process pid started (those of each of its threads), added
// to pids.
void ChildrenOf(pid_t pid, std::vector<pid_t>& pids)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/task", int(pid));
    DIR* tasks = ::opendir(name);
    if (!tasks)
        return;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char path[96];
        std::snprintf(path, sizeof path, "/proc/%d/task/%.16s/children", int(pid), task->d_name);
        char text[1024];
        if (ReadSystemText(path, text, sizeof text) <= 0)
            continue;
        for (char* p = text; *p;) {
            char* end = nullptr;
            const long child = std::strtol(p, &end, 10);
            if (end == p)
                break;
            if (child > 0)
                pids.push_back(pid_t(child));
            p = end;
        }
    }
    ::closedir(tasks);
}

// The most processes of a decoder's looked at (a decoder starts none; a
// stand-in in its place may relay its answer through a few).
constexpr size_t kMostDecoderProcesses = 64;

// Fills look's processor time and sleep from the decoder pid and every
// process it started: their processor time (and that of the processes they
// waited for), and whether each of them, and each of their threads, sleeps.
void LookAtDecoder(pid_t pid, HandOverLook* look)
{
    std::vector<pid_t> pids{pid};
    look->cpuTicks = 0;
    look->asleep = true;
    for (size_t i = 0; i < pids.size() && i < kMostDecoderProcesses; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/proc/%d/stat", int(pids[i]));
        char text[1024];
        if (ReadSystemText(name, text, sizeof text) < 0)
            continue;
        const char* p = std::strrchr(text, ')');
        char state = 0;
        unsigned long long utime = 0, stime = 0;
        long long cutime = 0, cstime = 0;
        if (!p || std::sscanf(p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &state, &utime,
                              &stime, &cutime, &cstime) != 5)
            continue;
        look->cpuTicks += qint64(utime + stime) + std::max<qint64>(cutime, 0) + std::max<qint64>(cstime, 0);
        // The state of a process is its first thread's: another that works
        // keeps it awake too.
        if (state == 'R' || state == 'D')
            look->asleep = false;
        ChildrenOf(pids[i], pids);
        if (!look->asleep)
            continue;
        char tasksName[64];
        std::snprintf(tasksName, sizeof tasksName, "/proc/%d/task", int(pids[i]));
        if (DIR* tasks = ::opendir(tasksName)) {
            while (const dirent* task = ::readdir(tasks)) {
                if (task->d_name[0] == '.' || std::atoi(task->d_name) == pids[i])
                    continue;
                char path[96];
                std::snprintf(path, sizeof path, "/proc/%d/task/%.16s/stat", int(pids[i]), task->d_name);
                char thread[1024];
                const char* q = ReadSystemText(path, thread, sizeof thread) > 0 ? std::strrchr(thread, ')') : nullptr;
                char s = 0;
                if (q && std::sscanf(q + 1, " %c", &s) == 1 && (s == 'R' || s == 'D'))
                    look->asleep = false;
            }
            ::closedir(tasks);
        }
    }
}

// Once pid has ended (waited for without reaping it: its number, and its
// group's, stay its own), what it started is ended with it: its whole group is
// killed, and then it is reaped. The pid when it was reaped; 0 when it has not
// ended (block: waited for until it has); -1 on a failure.
pid_t ReapWithItsGroup(pid_t pid, int* status, bool block)
{
    siginfo_t info{};
    int r;
    while ((r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG))) != 0 && errno == EINTR) {
    }
    if (r != 0)
        return -1;
    if (info.si_pid == 0)
        return 0;
    ::kill(-pid, SIGKILL);
    pid_t done;
    while ((done = ::waitpid(pid, status, 0)) < 0 && errno == EINTR) {
    }
    return done;
}

// How many pictures before a decoder's share is served its replacement is
// asked to read its own picture once more: it has then just worked, and looks
// for its first request, when that comes.
constexpr int kWarmBeforeShareEnds = 3;

// How many pictures one decoder serves before it is ended and a new one
// started: what a reader keeps between pictures (the allocator's free lists,
// a table a library never gives back) stays small.
constexpr int kPicturesADecoderServes = 256;
// A replacement is started beside a decoder once it has served this many
// pictures: a run that long is likely to go on, and a decoder takes longer to
// open its libraries (a tenth of a second and more on a busy machine) than it
// takes to serve two hundred small pictures.
constexpr int kSpareStartsAt = 16;
// How many decoders wait for the next picture at most (reads on several
// threads each take one).
constexpr size_t kIdleDecodersMost = 4;

// Moves the decoders of from that answer yes to to, in their order.
template <class Yes>
void MoveOut(std::vector<std::unique_ptr<DecoderProcess>>& from, std::vector<std::unique_ptr<DecoderProcess>>& to, Yes yes)
{
    for (auto it = from.begin(); it != from.end();) {
        if (std::invoke(yes, **it)) {
            to.push_back(std::move(*it));
            it = from.erase(it);
        } else {
            ++it;
        }
    }
}

// The decoder's environment: the program's, with the camera files' reader
// held to the one thread (its box starts no process, and a thread pool that
// cannot start its threads ends the decoder), and the system library's
// tunables of a decoder (kDecoderTunables) after any the program was given.
class DecoderEnvironment {
public:
    DecoderEnvironment()
    {
        static char oneThread[] = "OMP_NUM_THREADS=1";
        constexpr char kTunables[] = "GLIBC_TUNABLES=";
        constexpr size_t kTunablesLength = sizeof kTunables - 1;
        tunables_ = kTunables;
        for (char** e = environ; e && *e; ++e) {
            if (std::strncmp(*e, kTunables, kTunablesLength) == 0 && (*e)[kTunablesLength] != '\0')
                tunables_ += std::string(*e + kTunablesLength) + ':';
            else if (std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0 && std::strncmp(*e, kTunables, kTunablesLength) != 0)
                env_.push_back(*e);
        }
        tunables_ += kDecoderTunables;
        env_.push_back(oneThread);
        env_.push_back(tunables_.data());
        env_.push_back(nullptr);
    }
    char** Data() { return env_.data(); }

private:
    std::string tunables_;
    std::vector<char*> env_;
};

}  // namespace

ReadWatch::ReadWatch(pid_t pid, const DecodeStop* stop, const DecodeExpected& expected, qint64 pipeRoom)
    : pid_(pid), stop_(stop), stallMs_(expected.stallMs > 0 ? expected.stallMs : PictureDecoderStallMs.load()),
      capMs_(expected.capMs), fullAt_(PipeFullAt(pipeRoom))
{
    answered_.start();
    progress_.start();
    looked_.start();
}

qint64 OwedBetween(const HandOverLook& before, const HandOverLook& now, qint64 fullAt, qint64 ticksPerSecond)
{
    const qint64 between = std::max<qint64>(now.ms - before.ms, 0);
    if (now.unread >= fullAt)
        return 0;
    if (now.asleep)
        return between;
    const qint64 used = std::max<qint64>(now.cpuTicks - before.cpuTicks, 0) * 1000 / std::max<qint64>(ticksPerSecond, 1);
    return std::min(used, between);
}

// Whether the answer has fallen below the floor of its hand-over (ReadWatch),
// by what the decoder did since the last look. The first look after the
// answer's first byte only starts the count.
bool ReadWatch::HandOverTooSlow(int answer)
{
    if (!handOver_.isValid())
        return false;
    HandOverLook now;
    now.ms = handOver_.elapsed();
    int unread = 0;
    if (::ioctl(answer, FIONREAD, &unread) == 0)
        now.unread = std::max(unread, 0);
    LookAtDecoder(pid_, &now);
    if (!handOverLooked_) {
        handOverLooked_ = true;
        lastLook_ = now;
        return false;
    }
    static const qint64 ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    owedMs_ += OwedBetween(lastLook_, now, fullAt_, ticksPerSecond);
    lastLook_ = now;
    return HandOverBreached(owedMs_, handed_ + now.unread, stallMs_);
}

bool ReadWatch::StillOn(int answer)
{
    looked_.restart();
    if (stop_ && stop_->Requested()) {
        ended_ = DecodeOutcome::Stopped;
        return false;
    }
    if (capMs_ > 0 && answered_.elapsed() >= capMs_) {
        ended_ = DecodeOutcome::TimedOut;
        return false;
    }
    // Stopped from outside (SIGSTOP): the system tells its parent as it stops
    // (waitid, the word left for its end to be waited for). Ended now, as one
    // killed from outside, never waited on till its stall time, whatever the
    // machine's load.
    siginfo_t stopped{};
    if (::waitid(P_PID, id_t(pid_), &stopped, WSTOPPED | WNOHANG | WNOWAIT) == 0 && stopped.si_pid == pid_ &&
        stopped.si_code == CLD_STOPPED) {
        stopSignal_ = stopped.si_status;
        ended_ = DecodeOutcome::DecoderKilled;
        return false;
    }
    if (answer >= 0 && HandOverTooSlow(answer)) {
        ended_ = DecodeOutcome::DecoderOutOfRules;
        return false;
    }
    // The decoder's own processor time only: a process it started, spinning,
    // is no progress of its reading.
    qint64 ticks = 0;
    char state = 0;
    const bool seen = ProcessCpu(pid_, &ticks, &state);
    // Once its answer has begun, a decoder that goes quiet is judged by the
    // hand-over's rule alone (it owes the time it sleeps), never ended for time
    // before that rule has had its say.
    const bool handingOver = answer >= 0 && handOver_.isValid();
    if (seen && (ticks != ticks_ || state == 'R')) {
        ticks_ = ticks;
        progress_.restart();
    } else if (progress_.elapsed() >= stallMs_ && !handingOver) {
        ended_ = DecodeOutcome::TimedOut;
        return false;
    } else if (nudge_ && progress_.elapsed() >= stallMs_ / 2) {
        // Told to end, it has its whole stall time again to do so and for
        // the rest of its answer to come.
        std::function<void()> nudge = std::move(nudge_);
        nudge_ = nullptr;
        nudge();
        progress_.restart();
    }
    return true;
}

// Reads n bytes from fd into data; false when the decoder ends or fails
// first, or the watch ends the read.
// The watch looks between waits, and every kWatchStepMs while bytes keep
// coming (a decoder that trickles is never waited on without a look).
bool ReadAll(int fd, void* data, size_t n, ReadWatch& watch)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        if (watch.Due() && !watch.StillOn(fd))
            return false;
        const int ready = Readable(fd, kWatchStepMs);
        if (ready < 0)
            return false;
        if (ready == 0) {
            if (!watch.StillOn(fd))
                return false;
            continue;
        }
        const ssize_t got = ::read(fd, p, std::min<size_t>(n, size_t(1) << 20));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        watch.Progressed(size_t(got));
        p += got;
        n -= size_t(got);
        if (n > 0 && PictureAnswerReadHook)
            PictureAnswerReadHook(fd, n);
    }
    return true;
}

DecoderProcess::DecoderProcess(const QString& program) : program_(program)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Room in its output for a large bitmap's parts (decoderwire.h). The
    // system may refuse it (a user past the pipes' share of memory may even be
    // given less than the usual room): the answer then crosses in more turns,
    // and its hand-over is judged by the room the pipe really has.
    ::fcntl(fds[0], F_SETPIPE_SZ, kAnswerPipeBytes);
    const int room = ::fcntl(fds[0], F_GETPIPE_SZ);
    room_ = room > 0 ? room : 4096;
    int requests[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    const QByteArray exe = QFile::encodeName(program);
    // How long it waits for its first request (a replacement started ahead
    // waits as long as the program's decoders wait between pictures).
    const QByteArray idleMs = QByteArray::number(PictureDecoderIdleMs.load());
    char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>("--serve"),
                    const_cast<char*>(idleMs.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requests[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of the program's: a descriptor it inherited without
    // close-on-exec (a launcher's pipe) or another thread opened meanwhile
    // does not reach the decoder.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_init(&attr);
    // Every signal at its default (a limit's signal ends the decoder even
    // where the program ignores it), none blocked.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // A group of its own, ended whole with it: nothing it started outlives it.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    const int failed = posix_spawn(&pid_, exe.constData(), &actions, &attr, argv, DecoderEnvironment().Data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    ::close(requests[1]);
    if (failed != 0) {
        pid_ = -1;
        ::close(fds[0]);
        ::close(requests[0]);
        return;
    }
    out_ = fds[0];
    in_ = requests[0];
    owner_ = ::getpid();
    // Readable once it has ended, whatever holds its output open (-1: the
    // system has none; its end is then seen when its output closes).
    ended_fd_ = int(::syscall(SYS_pidfd_open, pid_, 0));
}

bool DecoderProcess::CannotServe()
{
    if (SaidMore())
        return true;
    pollfd ended{ended_fd_, POLLIN, 0};
    return (ended_fd_ >= 0 && ::poll(&ended, 1, 0) > 0) || !Runnable(pid_);
}

bool DecoderProcess::SaidMore()
{
    // Anything sent on the request's socket (a decoder sends nothing there),
    // or that socket closed, is said out of turn too.
    pollfd asked{in_, POLLIN, 0};
    if (in_ >= 0 && ::poll(&asked, 1, 0) != 0)
        return true;
    pollfd pfd{out_, POLLIN, 0};
    if (::poll(&pfd, 1, 0) == 0)
        return false;
    // Before its first picture, what it says may be that it is ready.
    if (ready_ || served_ > 0 || !(pfd.revents & POLLIN))
        return true;
    char said[sizeof kReadyMagic];
    if (::read(out_, said, sizeof said) != ssize_t(sizeof said) || std::memcmp(said, kReadyMagic, sizeof said) != 0)
        return true;
    ready_ = true;
    return SaidMore();
}

bool DecoderProcess::ReadAnswer(Answer* a, ReadWatch& watch)
{
    // Its hand-over is timed from the answer's first byte: a decoder not yet
    // known to be ready may say so first, in one write, before it decodes.
    char* bytes = reinterpret_cast<char*>(a);
    watch.AnswerStartsNext();
    if (!ready_) {
        if (!ReadAll(out_, bytes, sizeof kReadyMagic, watch))
            return false;
        if (std::memcmp(bytes, kReadyMagic, sizeof kReadyMagic) != 0)
            return ReadAll(out_, bytes + sizeof kReadyMagic, sizeof *a - sizeof kReadyMagic, watch);
        ready_ = true;
        watch.AnswerStartsNext();
    }
    return ReadAll(out_, bytes, sizeof *a, watch);
}

bool DecoderProcess::Ours() const { return owner_ == ::getpid(); }

int DecoderProcess::EndSignal() const
{
    return ended_ && !killedHere_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

bool DecoderProcess::CouldNotRun() const
{
    return ended_ && WIFEXITED(status_) &&
           (WEXITSTATUS(status_) == 126 || WEXITSTATUS(status_) == 127 || WEXITSTATUS(status_) == kNoBoxStatus);
}

bool DecoderProcess::EndedIdle() const
{
    return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == kIdleEndStatus;
}

bool DecoderProcess::Ask(int file, const DecodeLimits& limits)
{
    Request r;
    r.memoryBytes = limits.memoryBytes;
    r.cpuSeconds = limits.cpuSeconds;
    r.number = asked_ = QRandomGenerator::system()->generate();
    r.idleMs = PictureDecoderIdleMs.load();
    if (!SendWithDescriptors(in_, &r, sizeof r, {file}))
        return false;
    ++served_;
    return true;
}

void DecoderProcess::Retire()
{
    if (in_ >= 0 && Ours()) {
        ::close(in_);
        in_ = -1;
    }
}

void DecoderProcess::ServeNoMore()
{
    if (in_ >= 0 && Ours() && !servesNoMore_)
        ::shutdown(in_, SHUT_WR);
    servesNoMore_ = true;
}

bool DecoderProcess::SaysMoreNow()
{
    pollfd pfd{out_, POLLIN, 0};
    if (out_ < 0 || ::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN))
        return false;
    char c;
    return ::read(out_, &c, 1) > 0;
}

bool DecoderProcess::Gone()
{
    if (pid_ <= 0)
        return true;
    if (!Ours())
        return false;
    const pid_t done = ReapWithItsGroup(pid_, &status_, false);
    // Not ended yet; or (no such child) already waited for elsewhere.
    if (done == 0 || (done < 0 && errno != ECHILD))
        return false;
    ended_ = true;
    pid_ = -1;
    ::close(out_);
    out_ = -1;
    CloseEndedFd();
    return true;
}

bool DecoderProcess::Warm()
{
    Request r;
    r.warmOnly = 1;
    ssize_t sent;
    while ((sent = ::send(in_, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    return sent == ssize_t(sizeof r);
}

bool DecoderProcess::End(bool finished, ReadWatch* watch)
{
    if (pid_ <= 0)
        return false;
    if (!Ours()) {
        // A forked copy's: the parent's to end; only this copy's ends close.
        ::close(out_);
        ::close(in_);
        CloseEndedFd();
        pid_ = -1;
        return false;
    }
    if (finished) {
        // Its standard output closes when it ends.
        char c;
        for (;;) {
            pollfd pfd{out_, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, kWatchStepMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || (ready == 0 && (!watch || !watch->StillOn()))) {
                finished = false;
                break;
            }
            if (ready == 0)
                continue;
            if (::read(out_, &c, 1) > 0)
                finished = false;   // it says more than its answer
            break;
        }
    }
    int status = 0;
    pid_t done = 0;
    // Its output closed: it is ending, and is waited for while it progresses.
    // What it started is ended with it as it is reaped.
    while (finished && (done = ReapWithItsGroup(pid_, &status, false)) == 0) {
        ::usleep(1000);
        if (++waits_ % kWatchStepMs == 0 && (!watch || !watch->StillOn()))
            break;
    }
    if (done <= 0) {
        // Its whole group: what it started is ended with it, never left to
        // write into the next picture's answer or its files.
        if (::kill(-pid_, SIGKILL) != 0)
            ::kill(pid_, SIGKILL);
        killedHere_ = true;
        finished = false;
        done = ReapWithItsGroup(pid_, &status, true);
    }
    ended_ = done > 0;
    status_ = status;
    pid_ = -1;
    ::close(out_);
    if (in_ >= 0)
        ::close(in_);
    out_ = in_ = -1;
    CloseEndedFd();
    return finished && done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::unique_ptr<DecoderProcess> IdleDecoders::Take(const QString& program)
{
    std::vector<std::unique_ptr<DecoderProcess>> ended;
    std::lock_guard<std::mutex> hold(lock_);
    ForgetForked();
    WaitForRetired(ended);
    PassOverEnded(ended);
    std::unique_ptr<DecoderProcess>* best = nullptr;
    for (auto& d : idle_)
        if (d->Program() == program && (!best || d->Served() > (*best)->Served()))
            best = &d;
    if (!best)
        return nullptr;
    std::unique_ptr<DecoderProcess> d = std::move(*best);
    idle_.erase(std::find(idle_.begin(), idle_.end(), nullptr));
    return d;
}

void IdleDecoders::Keep(std::unique_ptr<DecoderProcess> d)
{
    const QString program = d->Program();
    std::vector<std::unique_ptr<DecoderProcess>> ended;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ForgetForked();
        PassOverEnded(ended);
    }
    // One that served its share serves on while its replacement is not
    // ready yet (a busy machine starts it slowly, or the one started early
    // ended waiting and another was started), up to twice its share: the
    // next picture never waits for a decoder's start.
    if (d->Served() >= kPicturesADecoderServes &&
        (d->Served() >= 2 * kPicturesADecoderServes || ReplacementReady(program))) {
        // It ends by itself, not waited for here (a process's end takes
        // a good part of a millisecond); it is waited for as it ends.
        Retire(std::move(d));
        if (!Waiting(program))
            d = std::make_unique<DecoderProcess>(program);
        if (d && !d->Started())
            return;
    }
    if (d && d->Served() == kPicturesADecoderServes - kWarmBeforeShareEnds)
        WarmReplacement(program);
    std::unique_ptr<DecoderProcess> replacement;
    if (d && d->Served() >= kSpareStartsAt && !Waiting(program)) {
        replacement = std::make_unique<DecoderProcess>(program);
        if (!replacement->Started())
            replacement.reset();
    }
    std::lock_guard<std::mutex> hold(lock_);
    ForgetForked();
    for (auto* kept : {&d, &replacement})
        if (*kept && idle_.size() < kIdleDecodersMost)
            idle_.push_back(std::move(*kept));
    WatchFromNowOn();
}

void IdleDecoders::Replace(const QString& program)
{
    if (Waiting(program))
        return;
    auto d = std::make_unique<DecoderProcess>(program);
    if (!d->Started())
        return;
    std::vector<std::unique_ptr<DecoderProcess>> others;
    std::lock_guard<std::mutex> hold(lock_);
    ForgetForked();
    // Those of another program (the decoder was changed meanwhile) are ended.
    MoveOut(idle_, others, [&program](const DecoderProcess& o) { return o.Program() != program; });
    if (idle_.size() < kIdleDecodersMost)
        idle_.push_back(std::move(d));
    WatchFromNowOn();
}

void IdleDecoders::EndAll()
{
    std::vector<std::unique_ptr<DecoderProcess>> end;
    std::lock_guard<std::mutex> hold(lock_);
    end.swap(idle_);
    for (auto& d : retired_)
        end.push_back(std::move(d));
    retired_.clear();
}

// Tells d to end and keeps it until it has; those that have ended are
// waited for.
void IdleDecoders::Retire(std::unique_ptr<DecoderProcess> d)
{
    d->Retire();
    std::vector<std::unique_ptr<DecoderProcess>> gone;
    std::lock_guard<std::mutex> hold(lock_);
    ForgetForked();
    WaitForRetired(gone);
    retired_.push_back(std::move(d));
    WatchFromNowOn();
}

// The retired decoders that have ended, waited for and moved to gone.
void IdleDecoders::WaitForRetired(std::vector<std::unique_ptr<DecoderProcess>>& gone) { MoveOut(retired_, gone, &DecoderProcess::Gone); }

// The waiting decoders that said something no request asked for, have ended
// (they waited too long) or cannot run (stopped from outside, a zombie),
// moved to ended.
void IdleDecoders::PassOverEnded(std::vector<std::unique_ptr<DecoderProcess>>& ended) { MoveOut(idle_, ended, &DecoderProcess::CannotServe); }

// Asks the decoder of program that has served none (the replacement) to
// read its own picture once more, a few pictures before it takes over.
void IdleDecoders::WarmReplacement(const QString& program)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& d : idle_)
        if (d->Program() == program && d->Served() == 0)
            d->Warm();
}

// Whether a decoder of program that has served none waits and is ready.
bool IdleDecoders::ReplacementReady(const QString& program)
{
    std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(idle_.begin(), idle_.end(),
                       [&](const auto& d) { return d->Program() == program && d->Served() == 0 && d->Ready(); });
}

// Whether a decoder of program that has served none waits already.
bool IdleDecoders::Waiting(const QString& program)
{
    std::lock_guard<std::mutex> hold(lock_);
    ForgetForked();
    return std::any_of(idle_.begin(), idle_.end(),
                       [&](const auto& d) { return d->Program() == program && d->Served() == 0; });
}

// In a forked copy of the program the decoders are the parent's.
void IdleDecoders::ForgetForked()
{
    if (!idle_.empty() && !idle_.front()->Ours())
        idle_.clear();
    if (!retired_.empty() && !retired_.front()->Ours())
        retired_.clear();
}

IdleDecoders::~IdleDecoders()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    if (watcher_ && watcherOwner_ == ::getpid()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t woken = ::write(wake_, &one, sizeof one);
        watcher_->join();
        delete watcher_;
    }
    if (wake_ >= 0)
        ::close(wake_);
    EndAll();
}

// Starts the thread that waits for the decoders that end, once in each
// process (a forked copy of the program starts its own), and wakes it to look
// at the decoders now kept. Called with the lock held.
void IdleDecoders::WatchFromNowOn()
{
    if (!watcher_ || watcherOwner_ != ::getpid()) {
        // A forked copy has the parent's thread's handle, not its thread:
        // that handle is left as it is.
        if (wake_ >= 0)
            ::close(wake_);
        watcher_ = nullptr;
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            return;
        try {
            watcher_ = new std::thread([this] { Watch(); });
            watcherOwner_ = ::getpid();
        } catch (const std::exception&) {
            // No thread: the ended decoders are waited for at the next picture.
            ::close(wake_);
            wake_ = -1;
            return;
        }
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(wake_, &one, sizeof one);
}

// The watching thread: sleeps until a kept decoder says something or ends,
// then ends and waits for those that ended (a replacement saying it is ready
// is read and kept).
void IdleDecoders::Watch()
{
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::vector<std::unique_ptr<DecoderProcess>> ended;
            std::lock_guard<std::mutex> hold(lock_);
            if (stopping_)
                return;
            ForgetForked();
            WaitForRetired(ended);
            PassOverEnded(ended);
            fds.assign(1, pollfd{wake_, POLLIN, 0});
            for (const auto* list : {&idle_, &retired_})
                for (const auto& d : *list) {
                    fds.push_back(pollfd{d->Output(), POLLIN, 0});
                    // Its end, whatever holds its output open.
                    if (d->EndedFd() >= 0)
                        fds.push_back(pollfd{d->EndedFd(), POLLIN, 0});
                }
        }
        int ready;
        while ((ready = ::poll(fds.data(), fds.size(), -1)) < 0 && errno == EINTR) {
        }
        uint64_t count = 0;
        if (fds[0].revents & POLLIN)
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
        // A decoder whose output closed is waited for once it has ended, a
        // moment later: looked at again after a pause, not at once.
        if (ready < 0 || !(fds[0].revents & POLLIN))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

IdleDecoders& Idle()
{
    static IdleDecoders decoders;
    return decoders;
}

}  // namespace decoderwire
