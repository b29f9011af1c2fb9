#include "picture/picturedecoder.h"

#include "picture/attendedread.h"
#include "picture/formatbounds.h"
#include "picture/imagelibrary.h"
#include "picture/ownreaders.h"
#include "picture/picturebox.h"
#include "picture/picturecheck.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace {

Q_LOGGING_CATEGORY(lcDecoder, "ovx.image.decoder", QtWarningMsg)

const char kDecoderName[] = "ovxpicdecode";

// The decoder's answer: this header, then (for a picture) its colour table,
// its transparency table and its rows as the library keeps them (bottom row
// first, pitch bytes each). Its magic tells whether the decoder serves on
// (kServingMagic: it waits for the next request) or ends after it (kLastMagic).
const char kLastMagic[8] = {'O', 'V', 'X', 'P', 'I', 'C', '1', '\n'};
const char kServingMagic[8] = {'O', 'V', 'X', 'P', 'I', 'C', '2', '\n'};
// Said once by a decoder, before any answer, when its libraries are open: a
// replacement started ahead is taken only once it has said it.
const char kReadyMagic[8] = {'O', 'V', 'X', 'R', 'D', 'Y', '1', '\n'};
struct Answer {
    char magic[8] = {'O', 'V', 'X', 'P', 'I', 'C', '1', '\n'};
    int32_t outcome = 0;   // DecodeOutcome
    int32_t width = 0, height = 0;
    int32_t type = 0, bpp = 0, pitch = 0;
    int32_t colours = 0, transparent = 0;
    uint32_t number = 0;   // the number of the request it answers
};

bool SameMagic(const Answer& a, const char* magic) { return std::memcmp(a.magic, magic, sizeof a.magic) == 0; }

// ---- the decoder's side ----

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

// Bitmaps from this size on are given back to the system as they are sent.
constexpr size_t kReleasedBitmapBytes = size_t(16) << 20;

// Writes the bitmap's bytes and gives every whole page of them back to the
// system once it is in the pipe: the program's bitmap fills as the decoder's
// empties, and the picture is held once between the two. The decoder never
// reads them again (it ends after its answer).
bool WriteReleasing(int fd, BYTE* data, size_t n)
{
    // A small bitmap is sent as it is: giving its pages back costs more (every
    // processor the decoder ran on drops them) than holding it twice.
    if (n < kReleasedBitmapBytes)
        return WriteAll(fd, data, n);
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = uintptr_t(data);
    uintptr_t released = (start + page - 1) & ~(page - 1);
    for (size_t sent = 0; sent < n;) {
        const size_t part = std::min<size_t>(n - sent, size_t(4) << 20);
        if (!WriteAll(fd, data + sent, part))
            return false;
        sent += part;
        const uintptr_t upTo = (start + sent) & ~(page - 1);
        if (upTo > released) {
            ::madvise(reinterpret_cast<void*>(released), upTo - released, MADV_DONTNEED);
            released = upTo;
        }
    }
    return true;
}

// The decoder's address space now, read from the system (the file is kept
// open: it is read again for every picture).
size_t AddressSpaceNow()
{
    static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[64] = {};
    const ssize_t got = statm >= 0 ? ::pread(statm, text, sizeof text - 1, 0) : -1;
    const unsigned long long pages = got > 0 ? std::strtoull(text, nullptr, 10) : 0;
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// A limit for the decoder's whole life (soft and hard alike).
void Limit(int resource, rlim_t value)
{
    rlimit now{};
    getrlimit(resource, &now);
    const rlim_t hard = now.rlim_max;
    const rlim_t soft = hard == RLIM_INFINITY ? value : std::min(value, hard);
    const rlimit l{soft, soft};
    setrlimit(resource, &l);
}

// A limit for one picture: the soft one only, which the next picture may raise
// again. Past its processor time the system ends the decoder (SIGXCPU, which it
// does not catch); past its address space an allocation fails.
void SoftLimit(int resource, rlim_t value)
{
    // The limits as last set (the decoder alone sets its own): one already as
    // asked is not set again.
    static rlimit set[RLIM_NLIMITS];
    static bool read[RLIM_NLIMITS] = {};
    if (resource < 0 || resource >= RLIM_NLIMITS)
        return;
    rlimit& now = set[resource];
    if (!read[resource]) {
        getrlimit(resource, &now);
        read[resource] = true;
    }
    const rlim_t soft = now.rlim_max == RLIM_INFINITY ? value : std::min(value, now.rlim_max);
    if (soft == now.rlim_cur)
        return;
    now.rlim_cur = soft;
    setrlimit(resource, &now);
}

// The size the library's own header reading gives (only ever in the decoder).
QSize LibraryDeclaredSize(const QByteArray& name, FREE_IMAGE_FORMAT fif)
{
    if (!FreeImage_FIFSupportsNoPixels(fif))
        return QImageReader(QFile::decodeName(name)).size();
    QSize size;
    if (FIBITMAP* header = FreeImage_Load(fif, name.constData(), FIF_LOAD_NOPIXELS)) {
        size = QSize(int(std::min<unsigned>(FreeImage_GetWidth(header), INT_MAX)),
                     int(std::min<unsigned>(FreeImage_GetHeight(header), INT_MAX)));
        FreeImage_Unload(header);
    }
    return size;
}

int Answered(const Answer& a)
{
    return WriteAll(STDOUT_FILENO, &a, sizeof a) ? 0 : 1;
}

// ---- the program's side ----

// A decoder's processor time so far (user and system, in clock ticks) and its
// state letter, from /proc/<pid>/stat; false when it cannot be read.
bool DecoderCpu(pid_t pid, qint64* ticks, char* state)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", int(pid));
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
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

// Watches a read for what ends it other than its answer: a stop, a decoder
// that makes no progress for the stall time (it uses no processor time, sends
// nothing and is not waiting for a processor), or an unattended read's cap.
// A decoder the busy machine slows down is still progressing: only its own
// limits (processor time, memory) end it.
class ReadWatch {
public:
    ReadWatch(pid_t pid, const DecodeStop* stop, const DecodeExpected& expected)
        : pid_(pid), stop_(stop), stallMs_(expected.stallMs > 0 ? expected.stallMs : PictureDecoderStallMs.load()),
          capMs_(expected.capMs)
    {
        started_.start();
        progress_.start();
    }
    // Bytes came from the decoder.
    void Progressed() { progress_.restart(); }
    // Between two waits for the decoder: false when the read must end, and why.
    bool StillOn()
    {
        if (stop_ && stop_->Requested()) {
            ended_ = DecodeOutcome::Stopped;
            return false;
        }
        if (capMs_ > 0 && started_.elapsed() >= capMs_) {
            ended_ = DecodeOutcome::TimedOut;
            return false;
        }
        qint64 ticks = 0;
        char state = 0;
        if (DecoderCpu(pid_, &ticks, &state) && (ticks != ticks_ || state == 'R')) {
            ticks_ = ticks;
            progress_.restart();
        } else if (progress_.elapsed() >= stallMs_) {
            ended_ = DecodeOutcome::TimedOut;
            return false;
        }
        return true;
    }
    // Why the read ended early: Stopped or TimedOut; Unreadable when the
    // decoder ended or failed.
    DecodeOutcome Ended() const { return ended_; }

private:
    pid_t pid_;
    const DecodeStop* stop_;
    int stallMs_;
    qint64 capMs_;
    QElapsedTimer started_, progress_;
    qint64 ticks_ = -1;
    DecodeOutcome ended_ = DecodeOutcome::Unreadable;
};

// How long one wait for the decoder lasts before the watch looks again.
constexpr int kWatchStepMs = 100;

// How long a wait between the program and its decoder looks for the other's
// word, giving up the processor between looks, before it sleeps on it: a small
// picture is served within it, and waking a sleeping process costs a good part
// of serving one.
constexpr std::chrono::microseconds kLookBeforeSleep{1500};

// Whether fd has something to read (or has closed) within ms, looked for
// kLookBeforeSleep first (where the other side may run meanwhile): 1, 0 when
// not, -1 on a failure.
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

// Reads n bytes from fd into data; false when the decoder ends or fails
// first, or the watch ends the read.
bool ReadAll(int fd, void* data, size_t n, ReadWatch& watch)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const int ready = Readable(fd, kWatchStepMs);
        if (ready < 0)
            return false;
        if (ready == 0) {
            if (!watch.StillOn())
                return false;
            continue;
        }
        const ssize_t got = ::read(fd, p, std::min<size_t>(n, size_t(1) << 20));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        watch.Progressed();
        p += got;
        n -= size_t(got);
    }
    return true;
}

// A request for one picture: this header on the decoder's input, the file's
// descriptor beside it.
struct Request {
    char magic[8] = {'O', 'V', 'X', 'R', 'E', 'Q', '3', '\n'};
    int64_t memoryBytes = 0;
    int64_t cpuSeconds = 0;
    uint32_t number = 0;   // drawn at random for each request: no answer sent before it can repeat it
    int32_t idleMs = 0;    // how long the decoder waits for the next request before it ends
    int32_t warmOnly = 0;  // 1: no picture (and no file); the decoder reads its own once more, answering nothing
    int32_t spare = 0;
};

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
// The exit status of a decoder that ended waiting for a request that did not
// come: a request sent as it ended is asked again of another.
constexpr int kIdleEndStatus = 3;
// How many decoders wait for the next picture at most (reads on several
// threads each take one).
constexpr size_t kIdleDecodersMost = 4;

// A decoder process: started with a socket as its standard input (the
// requests, each with its file's descriptor) and a pipe as its standard output
// (the answers); ended (killed when still running) and waited for when this
// goes.
class DecoderProcess {
public:
    explicit DecoderProcess(const QString& program) : program_(program)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        int requests[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        const QByteArray exe = QFile::encodeName(program);
        char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>("--serve"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, requests[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_init(&attr);
        // Every signal at its default (a limit's signal ends the decoder even
        // where the program ignores it), none blocked.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        const int failed = posix_spawn(&pid_, exe.constData(), &actions, &attr, argv, environ);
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
        // A larger pipe: a large bitmap crosses in fewer turns.
        ::fcntl(out_, F_SETPIPE_SZ, 1 << 20);
    }
    ~DecoderProcess() { End(false); }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Whether it has said something no request asked for (bytes wait on its
    // output between two pictures), or has ended (its output closed).
    bool SaidMore()
    {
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
    // Whether it has said it is ready (SaidMore reads that).
    bool Ready()
    {
        if (!ready_)
            SaidMore();
        return ready_;
    }
    // Its answer's header, read from its output: what it says first may be that
    // it is ready, which is passed over once.
    bool ReadAnswer(Answer* a, ReadWatch& watch)
    {
        if (!ReadAll(out_, a, sizeof *a, watch))
            return false;
        if (ready_ || !SameMagic(*a, kReadyMagic))
            return true;
        ready_ = true;
        char* bytes = reinterpret_cast<char*>(a);
        std::memmove(bytes, bytes + sizeof kReadyMagic, sizeof *a - sizeof kReadyMagic);
        return ReadAll(out_, bytes + sizeof *a - sizeof kReadyMagic, sizeof kReadyMagic, watch);
    }
    pid_t Pid() const { return pid_; }
    int Output() const { return out_; }
    const QString& Program() const { return program_; }
    int Served() const { return served_; }
    // The number of the last request.
    uint32_t Asked() const { return asked_; }
    // Whether this process started it (a forked copy of the program must not
    // use or end its parent's decoders).
    bool Ours() const { return owner_ == ::getpid(); }
    // Once ended: whether it could not run at all (the system's loader found
    // its libraries missing, or the file is no program: status 126 or 127).
    bool CouldNotRun() const
    {
        return ended_ && WIFEXITED(status_) && (WEXITSTATUS(status_) == 126 || WEXITSTATUS(status_) == 127);
    }
    // Once ended: whether it ended waiting for a request (it had waited too long).
    bool EndedIdle() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == kIdleEndStatus; }

    // Asks for the picture whose file is open at file: false when the decoder
    // has gone (its input closed). The answer must repeat Asked().
    bool Ask(int file, const DecodeLimits& limits)
    {
        Request r;
        r.memoryBytes = limits.memoryBytes;
        r.cpuSeconds = limits.cpuSeconds;
        r.number = asked_ = QRandomGenerator::system()->generate();
        r.idleMs = PictureDecoderIdleMs.load();
        iovec part{&r, sizeof r};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr m{};
        m.msg_iov = &part;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &file, sizeof file);
        ssize_t sent;
        while ((sent = ::sendmsg(in_, &m, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
        }
        if (sent != ssize_t(sizeof r))
            return false;
        ++served_;
        return true;
    }

    // Tells it to end (its input closes: it ends by itself once it sees that)
    // without waiting for it: Gone() tells when it has.
    void Retire()
    {
        if (in_ >= 0 && Ours()) {
            ::close(in_);
            in_ = -1;
        }
    }
    // Whether a retired decoder has ended (it is then waited for, not left a zombie).
    bool Gone()
    {
        if (pid_ <= 0)
            return true;
        if (!Ours())
            return false;
        const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
        // Not ended yet; or (no such child) already waited for elsewhere.
        if (done == 0 || (done < 0 && errno != ECHILD))
            return false;
        ended_ = true;
        pid_ = -1;
        ::close(out_);
        out_ = -1;
        return true;
    }

    // Asks it, without waiting, to read its own picture once more (it answers
    // nothing): false when that could not be sent.
    bool Warm()
    {
        Request r;
        r.warmOnly = 1;
        ssize_t sent;
        while ((sent = ::send(in_, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 && errno == EINTR) {
        }
        return sent == ssize_t(sizeof r);
    }

    // Ends the decoder: when it has said all it had to and ends by itself
    // (an answer after which it serves no more), waits for that while the
    // watch lets it; kills it otherwise. True when it ended by itself with
    // status 0.
    bool End(bool finished, ReadWatch* watch = nullptr)
    {
        if (pid_ <= 0)
            return false;
        if (!Ours()) {
            // A forked copy's: the parent's to end; only this copy's ends close.
            ::close(out_);
            ::close(in_);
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
        while (finished && (done = ::waitpid(pid_, &status, WNOHANG)) == 0) {
            ::usleep(1000);
            if (++waits_ % kWatchStepMs == 0 && (!watch || !watch->StillOn()))
                break;
        }
        if (done <= 0) {
            ::kill(pid_, SIGKILL);
            finished = false;
            while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
            }
        }
        ended_ = done > 0;
        status_ = status;
        pid_ = -1;
        ::close(out_);
        if (in_ >= 0)
            ::close(in_);
        out_ = in_ = -1;
        return finished && done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    QString program_;
    pid_t pid_ = -1;
    pid_t owner_ = -1;
    int out_ = -1;
    int in_ = -1;
    int served_ = 0;
    uint32_t asked_ = 0;
    bool ready_ = false;
    unsigned waits_ = 0;
    bool ended_ = false;
    int status_ = 0;
};

// The decoders that wait for the next picture.
class IdleDecoders {
public:
    ~IdleDecoders() { EndAll(); }
    // One started from program, if one waits.
    // One started from program, if one waits: the one that served most (a
    // replacement started early waits until the decoder it replaces is done).
    // One that said something while it waited (an answer no request asked for)
    // or ended (it waited too long) is ended and passed over.
    std::unique_ptr<DecoderProcess> Take(const QString& program)
    {
        std::vector<std::unique_ptr<DecoderProcess>> ended;
        std::lock_guard<std::mutex> hold(lock_);
        ForgetForked();
        WaitForRetired(ended);
        std::unique_ptr<DecoderProcess>* best = nullptr;
        for (auto it = idle_.begin(); it != idle_.end();) {
            if ((*it)->SaidMore()) {
                ended.push_back(std::move(*it));
                it = idle_.erase(it);
                continue;
            }
            if ((*it)->Program() == program && (!best || (*it)->Served() > (*best)->Served()))
                best = &*it;
            ++it;
        }
        if (!best)
            return nullptr;
        std::unique_ptr<DecoderProcess> d = std::move(*best);
        idle_.erase(std::find(idle_.begin(), idle_.end(), nullptr));
        return d;
    }
    // Keeps d for the next picture, or ends it (enough wait already). Early in
    // its share (kSpareStartsAt) a replacement is started beside it, so that it
    // has opened its libraries long before it is needed; one that served its
    // share is told to end, and waited for at a later picture (and a
    // replacement started now, when none waits).
    void Keep(std::unique_ptr<DecoderProcess> d)
    {
        const QString program = d->Program();
        const bool spare = d->Served() == kSpareStartsAt;
        // One that served its share serves on while its replacement is not
        // ready yet (a busy machine starts it slowly), up to twice its share.
        if (d->Served() >= kPicturesADecoderServes &&
            (d->Served() >= 2 * kPicturesADecoderServes || !Waiting(program) || ReplacementReady(program))) {
            // It ends by itself, not waited for here (a process's end takes
            // a good part of a millisecond); it is waited for later.
            Retire(std::move(d));
            if (!Waiting(program))
                d = std::make_unique<DecoderProcess>(program);
            if (d && !d->Started())
                return;
        }
        if (d && d->Served() == kPicturesADecoderServes - kWarmBeforeShareEnds)
            WarmReplacement(program);
        std::unique_ptr<DecoderProcess> replacement;
        if (spare && !Waiting(program)) {
            replacement = std::make_unique<DecoderProcess>(program);
            if (!replacement->Started())
                replacement.reset();
        }
        std::lock_guard<std::mutex> hold(lock_);
        ForgetForked();
        for (auto* kept : {&d, &replacement})
            if (*kept && idle_.size() < kIdleDecodersMost)
                idle_.push_back(std::move(*kept));
    }
    void EndAll()
    {
        std::vector<std::unique_ptr<DecoderProcess>> end;
        std::lock_guard<std::mutex> hold(lock_);
        end.swap(idle_);
        for (auto& d : retired_)
            end.push_back(std::move(d));
        retired_.clear();
    }

private:
    // Tells d to end and keeps it until it has; those that have ended are
    // waited for.
    void Retire(std::unique_ptr<DecoderProcess> d)
    {
        d->Retire();
        std::vector<std::unique_ptr<DecoderProcess>> gone;
        std::lock_guard<std::mutex> hold(lock_);
        ForgetForked();
        WaitForRetired(gone);
        retired_.push_back(std::move(d));
    }
    // The retired decoders that have ended, waited for and moved to gone.
    void WaitForRetired(std::vector<std::unique_ptr<DecoderProcess>>& gone)
    {
        for (auto it = retired_.begin(); it != retired_.end();) {
            if ((*it)->Gone()) {
                gone.push_back(std::move(*it));
                it = retired_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Asks the decoder of program that has served none (the replacement) to
    // read its own picture once more, a few pictures before it takes over.
    void WarmReplacement(const QString& program)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& d : idle_)
            if (d->Program() == program && d->Served() == 0)
                d->Warm();
    }
    // Whether a decoder of program that has served none waits and is ready.
    bool ReplacementReady(const QString& program)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::any_of(idle_.begin(), idle_.end(),
                           [&](const auto& d) { return d->Program() == program && d->Served() == 0 && d->Ready(); });
    }
    // Whether a decoder of program that has served none waits already.
    bool Waiting(const QString& program)
    {
        std::lock_guard<std::mutex> hold(lock_);
        ForgetForked();
        return std::any_of(idle_.begin(), idle_.end(),
                           [&](const auto& d) { return d->Program() == program && d->Served() == 0; });
    }
    // In a forked copy of the program the decoders are the parent's.
    void ForgetForked()
    {
        if (!idle_.empty() && !idle_.front()->Ours())
            idle_.clear();
        if (!retired_.empty() && !retired_.front()->Ours())
            retired_.clear();
    }
    std::mutex lock_;
    std::vector<std::unique_ptr<DecoderProcess>> idle_;
    std::vector<std::unique_ptr<DecoderProcess>> retired_;   // told to end, not yet waited for
};

IdleDecoders& Idle()
{
    static IdleDecoders decoders;
    return decoders;
}

// The bytes a row of a bitmap of width pixels of bpp bits takes in the library:
// whole bytes, rounded up to whole 4-byte words.
qint64 PitchOf(qint64 width, int bpp)
{
    return (width * bpp + 31) / 32 * 4;
}

// Whether a picture answer describes a bitmap the decoder sends: 8 bits a
// channel (the decoder brings every other sample down), a depth the library
// keeps such a bitmap in (16-bit pixels are sent widened), the pitch and colour
// table of that depth, a transparency table only beside a colour table, and a
// size within the program's largest side and the header's.
bool AnswerIsSound(const Answer& a, const DecodeExpected& expected)
{
    if (a.type != FIT_BITMAP)
        return false;
    if (a.bpp != 1 && a.bpp != 4 && a.bpp != 8 && a.bpp != 24 && a.bpp != 32)
        return false;
    if (a.width < 1 || a.height < 1 || a.width > MaxPixelArraySide || a.height > MaxPixelArraySide)
        return false;
    if (a.pitch != PitchOf(a.width, a.bpp))
        return false;
    const int32_t colours = a.bpp <= 8 ? int32_t(1) << a.bpp : 0;
    // The library keeps a transparency table of up to 256 entries beside any
    // colour table.
    if (a.colours != colours || a.transparent < 0 || a.transparent > (colours > 0 ? 256 : 0))
        return false;
    if (!expected.size.isValid())
        return true;
    if (expected.sizeIsBound)
        return a.width <= expected.size.width() && a.height <= expected.size.height();
    return a.width == expected.size.width() && a.height == expected.size.height();
}

// The bytes the program needs for a picture of size: its bitmap (at most 4
// bytes a pixel) and the picture box that shows it.
size_t PictureBytes(QSize size)
{
    return size_t(size.width()) * size_t(size.height()) * 8;
}


// Receives the next request and its file's descriptor: 1, 0 when the program
// closed the input, -1 for anything else.
int ReceiveRequest(Request* r, int* file)
{
    iovec part{r, sizeof *r};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = ::recvmsg(STDIN_FILENO, &m, MSG_CMSG_CLOEXEC | MSG_WAITALL)) < 0 && errno == EINTR) {
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(file, CMSG_DATA(c), sizeof(int));
    if (got == 0)
        return 0;
    return got == ssize_t(sizeof *r) && !(m.msg_flags & MSG_CTRUNC) ? 1 : -1;
}

Answer RefusalAnswer(uint32_t number)
{
    Answer a;
    std::memcpy(a.magic, kLastMagic, sizeof a.magic);
    a.outcome = int32_t(DecodeOutcome::Unreadable);
    a.number = number;
    return a;
}

// Waits up to ms for the next request on the decoder's input: false when none
// came (the decoder then ends: one left idle holds its memory for nothing).
bool NextRequestComes(int ms)
{
    return Readable(STDIN_FILENO, ms > 0 ? ms : -1) != 0;
}

// Decodes the file open at file and answers it as the request of that number;
// true when the picture was sent whole (*bitmapBytes its bitmap's bytes) and
// the decoder serves on.
bool DecodeOne(int file, uint32_t number, size_t* bitmapBytes)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", file);
    const QString path = QString::fromLatin1(name);
    const QByteArray encoded(name);
    const Answer refused = RefusalAnswer(number);
    // The program chose the file by its content or, for a format without a
    // magic number, by its name: the bytes alone tell the type here.
    const FREE_IMAGE_FORMAT fif = PictureFileType(path, {});
    if (fif == FIF_UNKNOWN) {
        Answered(refused);
        return false;
    }
    const int memoryReports = NotEnoughMemoryCount();
    bool reported = false;
    FIBITMAP* dib = LoadDibOfType(path, fif, &reported);
    if (!dib) {
        Answer a = refused;
        if (reported && NotEnoughMemoryCount() > memoryReports) {
            a.outcome = int32_t(DecodeOutcome::NoMemory);
            const QSize s = LibraryDeclaredSize(encoded, fif);
            a.width = s.width(), a.height = s.height();
        } else if (reported) {
            a.outcome = int32_t(DecodeOutcome::TooLarge);
            const QSize s = LibraryDeclaredSize(encoded, fif);
            a.width = s.width(), a.height = s.height();
        }
        Answered(a);
        return false;
    }
    Answer a;
    std::memcpy(a.magic, kServingMagic, sizeof a.magic);
    a.number = number;
    a.width = int32_t(std::min<unsigned>(FreeImage_GetWidth(dib), INT_MAX));
    a.height = int32_t(std::min<unsigned>(FreeImage_GetHeight(dib), INT_MAX));
    if (a.width > MaxPixelArraySide || a.height > MaxPixelArraySide) {
        FreeImage_Unload(dib);
        std::memcpy(a.magic, kLastMagic, sizeof a.magic);
        a.outcome = int32_t(DecodeOutcome::TooLarge);
        Answered(a);
        return false;
    }
    // Bit-field pixels of 16 bits carry their masks, which the answer does not.
    if (FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) == 16) {
        FIBITMAP* wide = FreeImage_ConvertTo24Bits(dib);
        FreeImage_Unload(dib);
        dib = wide;
        if (!dib) {
            Answered(refused);
            return false;
        }
    }
    a.outcome = int32_t(DecodeOutcome::Picture);
    a.type = FreeImage_GetImageType(dib);
    a.bpp = int32_t(FreeImage_GetBPP(dib));
    a.pitch = int32_t(FreeImage_GetPitch(dib));
    a.colours = FreeImage_GetPalette(dib) ? int32_t(FreeImage_GetColorsUsed(dib)) : 0;
    a.transparent = FreeImage_IsTransparent(dib) ? int32_t(std::min(FreeImage_GetTransparencyCount(dib), 256u)) : 0;
    if (a.transparent > 0 && !FreeImage_GetTransparencyTable(dib))
        a.transparent = 0;
    *bitmapBytes = size_t(a.pitch) * size_t(a.height);
    const bool ok = WriteAll(STDOUT_FILENO, &a, sizeof a) &&
                    (a.colours == 0 || WriteAll(STDOUT_FILENO, FreeImage_GetPalette(dib), size_t(a.colours) * 4)) &&
                    (a.transparent == 0 || WriteAll(STDOUT_FILENO, FreeImage_GetTransparencyTable(dib), size_t(a.transparent))) &&
                    WriteReleasing(STDOUT_FILENO, FreeImage_GetBits(dib), size_t(a.pitch) * size_t(a.height));
    FreeImage_Unload(dib);
    return ok;
}

// A small picture of the decoder's own (a 256 x 256 BMP, the size of the
// pictures served most), read once as a file is read before the decoder says
// it is ready: the first picture asked of it, or of a replacement, then pays
// nothing for the reader's first use (the library's first allocations, the
// allocator's first pages, the first weighing of the memory left).
class WarmUp {
public:
    // The picture's file is written now, before the limits forbid writing one.
    WarmUp()
    {
        if (!ImageLibraryLoaded())
            return;
        FIBITMAP* warm = FreeImage_Allocate(256, 256, 24);
        FIMEMORY* saved = warm ? FreeImage_OpenMemory() : nullptr;
        BYTE* data = nullptr;
        DWORD size = 0;
        file_ = ::memfd_create("warm-up", MFD_CLOEXEC);
        if (!saved || file_ < 0 || !FreeImage_SaveToMemory(FIF_BMP, warm, saved) ||
            !FreeImage_AcquireMemory(saved, &data, &size) || !WriteAll(file_, data, size)) {
            if (file_ >= 0)
                ::close(file_);
            file_ = -1;
        }
        if (saved)
            FreeImage_CloseMemory(saved);
        if (warm)
            FreeImage_Unload(warm);
    }
    ~WarmUp()
    {
        if (file_ >= 0)
            ::close(file_);
    }
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;
    // Reads it as a picture asked for is read, twice at the start: the
    // allocator gives the first bitmap's block back to the system and keeps
    // the second's for the next picture.
    void Read(int turns = 2)
    {
        if (file_ < 0)
            return;
        char name[64];
        std::snprintf(name, sizeof name, "/proc/self/fd/%d", file_);
        const QString path = QString::fromLatin1(name);
        for (int turn = 0; turn < turns; ++turn) {
            bool reported = false;
            FreeImage_Unload(LoadDibOfType(path, PictureFileType(path, {}), &reported));
        }
    }

private:
    int file_ = -1;
};

} // namespace

bool DecodesSlowly(FREE_IMAGE_FORMAT fif)
{
    switch (fif) {
    case FIF_J2K:
    case FIF_JP2:
    case FIF_RAW:
    case FIF_JXR:
    case FIF_EXR:
    case FIF_HDR:
    case FIF_PFM: return true;
    default: return false;
    }
}

DecodeLimits DecodeLimitsFor(QSize declared, qint64 fileBytes, int bytesPerPixel, bool slowFormat)
{
    const qint64 most = qint64(MaxPixelArraySide) * MaxPixelArraySide;
    const qint64 bytes = std::max<qint64>(fileBytes, 0);
    // A size not read from the header: the most pixels the densest coding the
    // library's readers share (deflate, 1032 bytes from a byte) makes of the
    // file's bytes.
    const qint64 pixels = declared.isValid() ? std::min(qint64(declared.width()) * declared.height(), most)
                                             : std::min(filebound::Mul(bytes, 1032), most);
    DecodeLimits l;
    l.memoryBytes = kDecoderMemoryMargin + pixels * qint64(std::max(bytesPerPixel, 1));
    // The processor time the decoder needs, measured: the image library's
    // readers on 2000 x 1500 pictures ImageMagick wrote of noise over a
    // plasma (the worst case for the entropy coders), processor time of the
    // reading and the bringing down to 8 bits a channel, on a machine busy with
    // other work (load 10 on 8 cores), per pixel and per byte of the file:
    //   PNG 8-bit 0.058 us/px; PNG 16-bit RGBA interlaced 0.117 us/px, 0.019 us/B;
    //   JPEG baseline 0.030 us/px, progressive 0.114 us/px, 0.211 us/B;
    //   TIFF LZW 0.055, deflate 0.107, JPEG 0.037 us/px; GIF 0.028; WebP lossy
    //   0.079 us/px, 0.256 us/B, lossless 0.137 us/px; PSD 0.077; PPM 0.124;
    //   XPM 0.126; BMP, TGA, PCX, PICT, SGI, RAS, DDS below 0.05 us/px;
    //   JPEG 2000 (JP2 and J2K, lossy and lossless) 0.38-1.09 us/px, 0.24 us/B,
    //   and 1.51 us/px for a 1600 x 1200 JP2 that took 2.9 s; EXR 0.155, HDR
    //   0.064, PFM 0.057 us/px.
    // The slowest reader of a kind, rounded up: 0.15 us a pixel (1.6 for the
    // slow decoders), 0.3 us a byte. The margin is four times that (a slower
    // processor, a cache shared with busy neighbours) and two seconds for the
    // library's start, so that a whole file never meets the limit: a 12000 x
    // 12000 JPEG of 20 MB gets 113 s, a 1600 x 1200 JPEG 2000 of 1 MB (it took
    // 2.9 s) 16 s, a web tile 3 s.
    // It measures the work alone: a machine busy with other work slows the wall
    // clock, not the decoder's processor time.
    constexpr double kMargin = 4;
    const double perPixelUs = slowFormat ? 1.6 : 0.15, perByteUs = 0.3;
    const double needSeconds = (double(pixels) * perPixelUs + double(bytes) * perByteUs) / 1e6;
    l.cpuSeconds = int(std::min<double>(std::ceil(2 + kMargin * needSeconds), 24 * 3600));
    return l;
}

qint64 UnattendedDecodeCapMs(const DecodeLimits& limits)
{
    return std::min<qint64>(60'000 + 4 * qint64(std::max(limits.cpuSeconds, 1)) * 1000, 3'600'000);
}

QString PictureDecoderProgram()
{
    if (PictureDecoderProgramHook) {
        const QFileInfo info(PictureDecoderProgramHook());
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // Found once: the program's folder does not move under it. A decoder that
    // was missing is looked for again at the next picture.
    static std::mutex lock;
    static QString found;
    std::lock_guard<std::mutex> hold(lock);
    if (!found.isEmpty() && ::access(QFile::encodeName(found).constData(), X_OK) == 0)
        return found;
    found.clear();
    const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& candidate : {dir + QLatin1Char('/') + QLatin1String(kDecoderName),
                                     dir + QStringLiteral("/../bin/") + QLatin1String(kDecoderName)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            found = info.canonicalFilePath();
            return found;
        }
    }
    return {};
}

namespace {

// A refusal of the read: the decoder is ended; the size is the header's only.
DecodedPicture Refusal(DecoderProcess& decoder, DecodeOutcome outcome, const DecodeStop* stop, QSize size)
{
    decoder.End(false);
    DecodedPicture result;
    result.outcome = stop && stop->Requested() ? DecodeOutcome::Stopped : outcome;
    result.size = size;
    return result;
}

// What the decoder's answer header a refuses, before a byte of a bitmap is
// taken: the decoder read a file that may have been made to mislead it, so
// its refusals stand only as far as the program sees them itself; an answer
// to another request than the one asked, or unlike a bitmap it sends, is a
// refusal. Picture when the bitmap may be read.
DecodeOutcome AnswerRefuses(const Answer& a, uint32_t number, const DecodeExpected& expected)
{
    if (!SameMagic(a, kServingMagic) && !SameMagic(a, kLastMagic))
        return DecodeOutcome::Unreadable;
    if (a.number != number)
        return DecodeOutcome::Unreadable;
    if (a.outcome == int32_t(DecodeOutcome::TooLarge))
        // Past the largest side by the library's reading of a header ours did
        // not read; a header ours read is within it, and the two differ.
        return expected.size.isValid() ? DecodeOutcome::Unreadable : DecodeOutcome::TooLarge;
    if (a.outcome == int32_t(DecodeOutcome::NoMemory))
        // The decoder's limit was the declared bitmap and room to spare: it ran
        // out for want of memory only when the program cannot hold it either.
        return expected.size.isValid() && !MemoryFits(PictureBytes(expected.size)) ? DecodeOutcome::NoMemory
                                                                                    : DecodeOutcome::Unreadable;
    if (a.outcome != int32_t(DecodeOutcome::Picture) || !AnswerIsSound(a, expected))
        return DecodeOutcome::Unreadable;
    return DecodeOutcome::Picture;
}

// The picture the answer header a announces, read from the decoder. A decoder
// that serves on is kept for the next picture; one that said it was its last
// must end by itself; either must say nothing after its whole answer.
DecodedPicture TakeAnswer(std::unique_ptr<DecoderProcess> decoder, const Answer& a, ReadWatch& watch,
                          const DecodeExpected& expected, const DecodeStop* stop)
{
    const DecodeOutcome refused = AnswerRefuses(a, decoder->Asked(), expected);
    if (refused != DecodeOutcome::Picture)
        return Refusal(*decoder, refused, stop, expected.size);
    const qint64 bitmapBytes = qint64(a.pitch) * a.height;
    // The bitmap, and the picture box that shows it.
    if (!MemoryFits(size_t(bitmapBytes + qint64(a.width) * a.height * 4)))
        return Refusal(*decoder, DecodeOutcome::NoMemory, stop, expected.size);
    // Its pages are taken as the rows arrive, while the decoder gives back its
    // own: the picture is held once between the two.
    FIBITMAP* dib = NewUnwrittenDib(a.width, a.height, a.bpp);
    if (!dib)
        return Refusal(*decoder, DecodeOutcome::NoMemory, stop, expected.size);
    const bool fits = int32_t(FreeImage_GetPitch(dib)) == a.pitch && int32_t(FreeImage_GetBPP(dib)) == a.bpp &&
                      a.colours == int32_t(FreeImage_GetColorsUsed(dib)) && (a.colours == 0 || FreeImage_GetPalette(dib));
    BYTE table[256];
    const int out = decoder->Output();
    const bool read = fits && (a.colours == 0 || ReadAll(out, FreeImage_GetPalette(dib), size_t(a.colours) * 4, watch)) &&
                      (a.transparent == 0 || ReadAll(out, table, size_t(a.transparent), watch)) &&
                      ReadAll(out, FreeImage_GetBits(dib), size_t(bitmapBytes), watch);
    const bool serves = SameMagic(a, kServingMagic);
    // Anything it says after a whole answer is an answer out of turn.
    const bool whole = read && (serves ? !decoder->SaidMore() : decoder->End(true, &watch));
    if (!whole) {
        FreeDib(dib);
        return Refusal(*decoder, watch.Ended(), stop, expected.size);
    }
    if (serves)
        Idle().Keep(std::move(decoder));
    if (a.transparent > 0)
        FreeImage_SetTransparencyTable(dib, table, a.transparent);
    DecodedPicture result;
    result.outcome = DecodeOutcome::Picture;
    result.dib = dib;
    result.size = QSize(a.width, a.height);
    return result;
}

// A decoder asked for the picture open at input: one that waits (when
// mayTakeWaiting), else a new one. *kept: it waited; *asked: it has the request.
std::unique_ptr<DecoderProcess> AskADecoder(const QString& program, int input, const DecodeLimits& limits,
                                            bool mayTakeWaiting, bool* kept, bool* asked)
{
    std::unique_ptr<DecoderProcess> decoder = mayTakeWaiting ? Idle().Take(program) : nullptr;
    // One that waited may have ended meanwhile (its input is then closed).
    *kept = decoder && decoder->Ask(input, limits);
    *asked = *kept;
    if (*kept)
        return decoder;
    decoder = std::make_unique<DecoderProcess>(program);
    *asked = decoder->Started() && decoder->Ask(input, limits);
    return decoder;
}

// The picture of the file open at input (-1: none; closed here) from the
// decoder.
DecodedPicture DecodeOpenFileInChild(int input, const DecodeLimits& limits, const DecodeStop* stop,
                                     const DecodeExpected& expected)
{
    const struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{input};
    DecodedPicture result;
    // A refusal tells the size the header gave, never one of the answer.
    result.size = expected.size;
    const QString program = PictureDecoderProgram();
    if (program.isEmpty()) {
        qCWarning(lcDecoder).noquote() << QStringLiteral("No picture can be read: %1 is not beside the program")
                                              .arg(QLatin1String(kDecoderName));
        result.outcome = DecodeOutcome::NoDecoder;
        return result;
    }
    if (input < 0)
        return result;
    // A decoder that waited may end (it waited too long) just as it is asked:
    // the picture is then asked of a new one.
    for (int attempt = 0;; ++attempt) {
        bool kept = false, asked = false;
        std::unique_ptr<DecoderProcess> decoder = AskADecoder(program, input, limits, attempt == 0, &kept, &asked);
        if (!decoder->Started()) {
            qCWarning(lcDecoder).noquote() << QStringLiteral("No picture can be read: %1 cannot be started").arg(program);
            result.outcome = DecodeOutcome::NoDecoder;
            return result;
        }
        ReadWatch watch(decoder->Pid(), stop, expected);
        Answer a;
        if (asked && decoder->ReadAnswer(&a, watch))
            return TakeAnswer(std::move(decoder), a, watch, expected, stop);
        if (watch.Ended() != DecodeOutcome::Unreadable)
            return Refusal(*decoder, watch.Ended(), stop, expected.size);
        // Its output closed with no answer: a decoder that could not run at all
        // (its libraries missing) is told apart from one that failed on the file.
        decoder->End(true, &watch);
        if (kept && decoder->EndedIdle() && attempt == 0)
            continue;
        if (decoder->CouldNotRun()) {
            qCWarning(lcDecoder).noquote() << QStringLiteral("No picture can be read: %1 cannot run").arg(program);
            return Refusal(*decoder, DecodeOutcome::NoDecoder, stop, expected.size);
        }
        return Refusal(*decoder, DecodeOutcome::Unreadable, stop, expected.size);
    }
}

}  // namespace

DecodedPicture DecodePictureInChild(const QString& path, const DecodeLimits& limits, const DecodeStop* stop,
                                    const DecodeExpected& expected)
{
    const int input = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return DecodeOpenFileInChild(input, limits, stop, expected);
}

namespace {

// The bytes of a picture, read whole, in a file of memory for the decoder:
// each reading thread keeps one for its next picture, so that its pages are
// used again, not made anew and given back for every small picture. Holds at
// most the largest picture read whole (kSmallPictureBytes). The decoder has it
// only while it reads the picture: the next is written once that one was
// answered (or its decoder ended).
class BytesFile {
public:
    ~BytesFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A descriptor of a file holding exactly bytes, at its start (the
    // caller's, to close); -1 when none can be made.
    int Holding(const QByteArray& bytes)
    {
        if (fd_ < 0 || owner_ != ::getpid()) {
            // A forked copy of the program makes its own.
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = ::memfd_create("picture", MFD_CLOEXEC);
            owner_ = ::getpid();
        }
        if (fd_ < 0)
            return -1;
        const bool written = ::ftruncate(fd_, bytes.size()) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0 &&
                             WriteAll(fd_, bytes.constData(), size_t(bytes.size())) &&
                             ::lseek(fd_, 0, SEEK_SET) == 0;
        if (!written) {
            ::close(fd_);
            fd_ = -1;
            return -1;
        }
        return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    }

private:
    int fd_ = -1;
    pid_t owner_ = -1;
};

}  // namespace

DecodedPicture DecodeBytesInChild(const QByteArray& bytes, const QString& path, const DecodeLimits& limits,
                                  const DecodeStop* stop, const DecodeExpected& expected)
{
    thread_local BytesFile kept;
    const int copy = kept.Holding(bytes);
    if (copy < 0)
        return DecodePictureInChild(path, limits, stop, expected);
    return DecodeOpenFileInChild(copy, limits, stop, expected);
}

void EndIdlePictureDecoders()
{
    Idle().EndAll();
}

int RunPictureDecoder(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0) {
        std::fprintf(stderr, "%s: decodes picture files for the program; not to be run by hand\n", kDecoderName);
        return 2;
    }
    // Before the limits: its picture's file is written.
    WarmUp warmUp;
    // No core file and no file written, for every picture.
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_FSIZE, 0);
    const bool library = ImageLibraryLoaded();
    // The JPEG library the checks use is opened now too: what the libraries take
    // is there before a picture's memory is counted from it.
    if (library) {
        QByteArray none;
        QBuffer empty(&none);
        empty.open(QIODevice::ReadOnly);
        JpegDecodesWhole(empty);
    }
    // A message the reading gives (a picture too large) is the answer's to
    // tell: here it is answered at once and shown nowhere.
    SetPromptHandler([](const PromptRequest&) {
        PromptAnswer answer;
        answer.button = MsgAnswer::Ok;
        answer.accepted = true;
        return answer;
    });
    // No pixel array is made here: the bitmap alone is weighed against the limit.
    WeighBitmapsAlone(true);
    warmUp.Read();
    // Ready: a replacement started ahead may be taken now.
    if (!WriteAll(STDOUT_FILENO, kReadyMagic, sizeof kReadyMagic))
        return 1;
    // A replacement started ahead of its first picture waits as long as the
    // program's decoders wait by default.
    int idleMs = kDecoderIdleMs;
    for (;;) {
        // One left waiting too long ends: the program starts another when it
        // needs one.
        if (!NextRequestComes(idleMs))
            return kIdleEndStatus;
        Request r;
        int file = -1;
        const int got = ReceiveRequest(&r, &file);
        if (got == 0)
            return 0;   // the program needs no more pictures
        const bool known = got > 0 && std::memcmp(r.magic, Request().magic, sizeof r.magic) == 0;
        if (known && r.warmOnly == 1 && file < 0) {
            warmUp.Read(1);
            continue;
        }
        const bool sound = known && r.warmOnly == 0 && file >= 0 && r.memoryBytes > 0 && r.cpuSeconds > 0;
        if (!sound) {
            if (file >= 0)
                ::close(file);
            return 2;
        }
        idleMs = r.idleMs;
        // This picture's processor time counts from what the pictures before
        // it took; its memory from what the decoder holds now. Only the soft
        // limits are set: the next picture raises them again.
        rusage used{};
        getrusage(RUSAGE_SELF, &used);
        const rlim_t usedSeconds = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
        SoftLimit(RLIMIT_CPU, usedSeconds + rlim_t(r.cpuSeconds));
        // To the megabyte above (so that the limit is not set anew for a page).
        constexpr rlim_t kMegabyte = rlim_t(1) << 20;
        const rlim_t addressSpace = rlim_t(AddressSpaceNow()) + rlim_t(r.memoryBytes);
        SoftLimit(RLIMIT_AS, (addressSpace + kMegabyte - 1) / kMegabyte * kMegabyte);
        size_t bitmapBytes = 0;
        const bool servesOn = library && DecodeOne(file, r.number, &bitmapBytes);
        ::close(file);
        if (!library)
            return Answered(RefusalAnswer(r.number)) ? 0 : 1;
        if (!servesOn)
            return 0;
        // What a large picture took goes back to the system before the next.
        if (bitmapBytes >= kReleasedBitmapBytes)
            malloc_trim(0);
    }
}
