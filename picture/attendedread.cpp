#include "picture/attendedread.h"

#include "runtime/operation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

// How often the interface thread serves its events while it waits.
constexpr std::chrono::milliseconds kServeStep{10};

// What the worker and the interface thread share; the worker holds it too, so
// it outlives whichever of them ends last. Work the interface thread stopped
// waiting for (a file access that does not come back) is left to its worker:
// what it makes goes with it (a picture, should one still come, is released).
struct ReadState {
    DecodeStop stop;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::atomic<bool> doneSeen{false};   // done, for the look without the lock
};

// Threads that read pictures for the interface thread, kept a while for the
// next read: a merge or a folder of small pictures reads one after another, and
// a thread started and joined for each costs a good part of a small picture's
// decoding. Each job runs on a thread of its own (an idle one, else a new
// one), so a read started while another waits never waits behind it. A thread
// left idle for kIdleWorkerMs ends. The pool lives as long as the program (its
// threads may still wait on it while the program ends).
class ReadWorkers {
public:
    static ReadWorkers& Get()
    {
        static ReadWorkers* pool = new ReadWorkers;
        return *pool;
    }

    // Runs job on a worker: 0, or the system's cause when no thread can start
    // (the job is then not run).
    int Run(std::function<void()> job)
    {
        std::lock_guard<std::mutex> hold(lock_);
        // In a forked copy of the program the parent's threads do not exist.
        if (owner_ != ::getpid()) {
            idle_.clear();
            owner_ = ::getpid();
        }
        if (!idle_.empty()) {
            std::shared_ptr<Worker> w = std::move(idle_.back());
            idle_.pop_back();
            w->job = std::move(job);
            w->wake.notify_one();
            return 0;
        }
        try {
            auto w = std::make_shared<Worker>();
            w->job = std::move(job);
            std::thread([this, w] { Serve(w); }).detach();
        } catch (const std::system_error& e) {
            return e.code().value() != 0 ? e.code().value() : EAGAIN;
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        return 0;
    }

private:
    static constexpr std::chrono::milliseconds kIdleWorkerMs{10'000};
    static constexpr size_t kIdleWorkersMost = 4;
    struct Worker {
        std::condition_variable wake;
        std::function<void()> job;
    };

    void Serve(const std::shared_ptr<Worker>& w)
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (!w->job && !w->wake.wait_for(hold, kIdleWorkerMs, [&] { return bool(w->job); })) {
                // Idle too long: no longer offered (a job given meanwhile was seen above).
                idle_.erase(std::remove(idle_.begin(), idle_.end(), w), idle_.end());
                return;
            }
            std::function<void()> job = std::move(w->job);
            w->job = nullptr;
            hold.unlock();
            job();
            job = nullptr;
            hold.lock();
            if (owner_ != ::getpid() || idle_.size() >= kIdleWorkersMost)
                return;
            idle_.push_back(w);
        }
    }

    std::mutex lock_;
    pid_t owner_ = ::getpid();
    std::vector<std::shared_ptr<Worker>> idle_;
};

}  // namespace

bool MayRunBesideOthers()
{
    // Asked of the system at most every tenth of a second (a thread's
    // processors seldom change): a small picture's read waits several times.
    thread_local bool beside = true;
    thread_local std::chrono::steady_clock::time_point askedAt{};
    const auto now = std::chrono::steady_clock::now();
    if (now - askedAt >= std::chrono::milliseconds(100)) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        beside = ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) > 1;
        askedAt = now;
    }
    return beside;
}

QString ReadingPictureText(const QString& path)
{
    return QStringLiteral("Читання зображення %1...").arg(QFileInfo(path).fileName());
}

namespace {

// How long the interface thread waits, after a stop, for the read to end (the
// decoder is ended at once) before it leaves a file access that does not
// come back to itself.
constexpr std::chrono::milliseconds kStoppedReadGrace{1000};

// The interface's side of a read that runs on a worker: its events served,
// its frame once the read lasts, its stop.
class ReadFrame {
public:
    explicit ReadFrame(const QString& path)
        : path_(path), outerLevel_(RunLevel), inOperation_(outerLevel_ != 0), statusBefore_(StatusText),
          stopsBefore_(StopRequestCount()), endsSeen_(OperationEndCount())
    {
        clock_.start();
    }

    // One turn of the wait: the frame once the read lasts, the events served.
    void Serve()
    {
        if (!shown_ && clock_.elapsed() >= kAttendedQuietMs) {
            shown_ = true;
            // The frame holds the windows' input back as every long operation
            // does (menus, toolbar and picture windows), Stop aside.
            if (!inOperation_)
                frame_.emplace(OperationCode::Quiet);
            SetStatus(ReadingPictureText(path_));
        }
        // Before the frame, the user's input waits for the read's end: nothing
        // may open, close or change a window under it. Repaints and timers run.
        if (shown_ || inOperation_)
            LetEventsRun();
        else
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    // Whether the read is stopped: a stop the user asked (Стій, a close), or
    // RunLevel 0 written while the read's frame (or the operation it runs in)
    // was up. Another operation's end under the read (a command let through
    // elsewhere) is no stop: the frame goes up again and the read goes on.
    bool Stopped()
    {
        if (StopRequestCount() != stopsBefore_)
            return true;
        if (!(shown_ || inOperation_) || RunLevel != 0)
            return false;
        if (OperationEndCount() == endsSeen_)
            return true;
        endsSeen_ = OperationEndCount();
        ResumeOperation(inOperation_ ? outerLevel_ : int(OperationCode::Quiet));
        SetStatus(ReadingPictureText(path_));
        return StopRequestCount() != stopsBefore_ || RunLevel == 0;
    }

    // Whether the work's result is taken as the frame ends: not when it came
    // after a stop.
    bool End()
    {
        const bool stopAsked = Stopped();
        bool taken = true;
        if (frame_)
            taken = frame_->End() && !stopAsked;
        else
            // Stopped (a close) before the read showed: the picture is not taken.
            taken = inOperation_ || !stopAsked;
        if (!frame_ && shown_)
            SetStatus(statusBefore_);
        return taken;
    }

private:
    const QuickStopWait waiting_;   // the commands are held and a close stops the read
    QString path_;
    qint16 outerLevel_;
    bool inOperation_;
    QString statusBefore_;
    quint64 stopsBefore_;
    quint64 endsSeen_;
    std::optional<OperationScope> frame_;
    bool shown_ = false;
    QElapsedTimer clock_;
};

// How long the interface thread looks for the read's end before it sleeps on
// it (where the worker may run meanwhile): a small picture is read within it,
// and waking a sleeping thread costs a good part of such a read. No event
// waits longer than a serving step would.
constexpr std::chrono::microseconds kLookBeforeSleep{2000};

// Waits for the read of state to end, or to be stopped and then given up after
// the grace: true when it ended.
bool WaitForRead(ReadState& state, ReadFrame& frame)
{
    const auto lookUntil =
        std::chrono::steady_clock::now() + (MayRunBesideOthers() ? kLookBeforeSleep : std::chrono::microseconds(0));
    while (!state.doneSeen.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < lookUntil)
        std::this_thread::yield();
    std::optional<std::chrono::steady_clock::time_point> givenUpAt;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(state.lock);
            if (state.ended.wait_for(hold, kServeStep, [&] { return state.done; }))
                return true;
            if (givenUpAt && std::chrono::steady_clock::now() >= *givenUpAt)
                return false;   // left to its worker
        }
        frame.Serve();
        if (!givenUpAt && frame.Stopped()) {
            state.stop.Request();
            givenUpAt = std::chrono::steady_clock::now() + kStoppedReadGrace;
        }
    }
}

}  // namespace

WorkAnswer RunWithInterfaceAlive(const QString& path, std::function<void(const DecodeStop&)> work)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        const DecodeStop none;
        work(none);
        return {};
    }
    auto state = std::make_shared<ReadState>();
    const int notStarted = ReadWorkers::Get().Run([state, work = std::move(work)] {
        work(state->stop);
        std::lock_guard<std::mutex> hold(state->lock);
        state->done = true;
        state->doneSeen.store(true, std::memory_order_release);
        state->ended.notify_all();
    });
    if (notStarted != 0)
        return {WorkEnd::NotStarted, notStarted};   // never waited for: nothing runs
    // A way out of here other than the work's end (an exception from a handler
    // the events ran) stops the work and leaves it to the worker.
    struct Leave {
        ReadState& state;
        bool waited = false;
        ~Leave()
        {
            if (waited)
                return;
            state.stop.Request();
        }
    } leave{*state};
    ReadFrame frame(path);
    const bool ended = WaitForRead(*state, frame);
    leave.waited = true;
    const bool taken = frame.End();
    if (!ended)
        return {WorkEnd::Stopped};
    return {taken ? WorkEnd::Taken : WorkEnd::NotTaken};
}

namespace {

// A read's picture, released unless it was taken (by whichever of the worker
// and the interface thread lets it go last).
struct HeldPicture {
    DecodedPicture read;
    bool taken = false;
    ~HeldPicture()
    {
        if (!taken)
            FreeDib(read.dib);
    }
};

}  // namespace

DecodedPicture ReadWithInterfaceAlive(const QString& path, const std::function<DecodedPicture(const DecodeStop&)>& read)
{
    auto held = std::make_shared<HeldPicture>();
    const WorkAnswer answer = RunWithInterfaceAlive(path, [held, read](const DecodeStop& stop) { held->read = read(stop); });
    DecodedPicture result;
    switch (answer.end) {
    case WorkEnd::NotStarted:
        result.outcome = DecodeOutcome::NoWorker;
        result.error = answer.error;
        return result;
    case WorkEnd::Stopped:
        result.outcome = DecodeOutcome::Stopped;
        return result;
    case WorkEnd::NotTaken:
        // A picture that came after a stop is not taken; any other answer stands.
        if (held->read.outcome == DecodeOutcome::Picture) {
            result.outcome = DecodeOutcome::Stopped;
            return result;
        }
        break;
    case WorkEnd::Taken: break;
    }
    held->taken = true;
    return held->read;
}
