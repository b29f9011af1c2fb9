#include "runtime/interfacealive.h"

#include "runtime/operation.h"
#include "platform/helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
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
struct WorkState {
    std::function<void()> stop;   // asks the work to end; called at most once
    std::once_flag stopOnce;
    void Stop()
    {
        if (stop)
            std::call_once(stopOnce, stop);
    }
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::atomic<bool> doneSeen{false};   // done, for the look without the lock
    std::exception_ptr failure;          // what the work threw, before done
};

// Threads that run work for the interface thread, kept a while for the next
// piece: a merge or a folder of small pictures reads one after another, and a
// thread started and joined for each costs a good part of a small picture's
// decoding. Each job runs on a thread of its own (an idle one, else a new
// one), so work started while other work waits never waits behind it. A thread
// left idle for kIdleWorkerMs ends. None outlives the program: as it ends
// (before any static object is taken apart) the jobs still running are
// stopped and every thread is joined; one held in a file access that does not
// come back ends the process at once with the status it ends with.
class Workers {
public:
    static Workers& Get()
    {
        // Never taken apart: its threads are joined before the program ends.
        static Workers* pool = new Workers;
        return *pool;
    }

    // Runs job on a worker (its state stopped should the program end first): 0,
    // or the system's cause when no thread can start (the job is then not run).
    int Run(std::function<void()> job, const std::shared_ptr<WorkState>& stop)
    {
        std::unique_lock<std::mutex> hold(lock_);
        ForgetAnotherProcessesThreads();
        JoinEnded(hold);
        WatchTheEnd();
        if (!idle_.empty()) {
            std::shared_ptr<Worker> w = std::move(idle_.back());
            idle_.pop_back();
            w->job = std::move(job);
            w->stop = stop;
            w->offered.store(true, std::memory_order_release);
            // Woken with the lock left: it does not wake only to wait for it.
            hold.unlock();
            w->wake.notify_one();
            return 0;
        }
        try {
            auto w = std::make_shared<Worker>();
            w->job = std::move(job);
            w->stop = stop;
            all_.push_back(w);
            try {
                w->thread = std::thread([this, w] { Serve(w); });
            } catch (...) {
                all_.pop_back();
                throw;
            }
        } catch (const std::system_error& e) {
            return e.code().value() != 0 ? e.code().value() : EAGAIN;
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        return 0;
    }

    // Waits until no worker runs a job.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> hold(lock_);
        ForgetAnotherProcessesThreads();
        changed_.wait(hold, [&] { return Busy() == 0; });
    }

    // As the program ends: every job stopped, every thread joined; a thread that
    // does not come back within kEndGrace ends the process with status.
    void End(int status)
    {
        std::unique_lock<std::mutex> hold(lock_);
        ForgetAnotherProcessesThreads();
        ending_ = true;
        for (const std::shared_ptr<Worker>& w : all_) {
            if (w->stop)
                w->stop->Stop();
            w->wake.notify_one();
        }
        if (!changed_.wait_for(hold, kEndGrace, [&] { return Busy() == 0; })) {
            std::fflush(nullptr);
            ::_exit(status);
        }
        idle_.clear();
        for (const std::shared_ptr<Worker>& w : all_)
            ended_.push_back(std::move(w->thread));
        all_.clear();
        JoinEnded(hold);
    }

private:
    static constexpr std::chrono::milliseconds kIdleWorkerMs{10'000};
    static constexpr std::chrono::milliseconds kEndGrace{3'000};
    static constexpr size_t kIdleWorkersMost = 4;
    // How long a worker that ended a job looks for the next before it sleeps
    // (where the machine lets it run beside the thread that gives the jobs): a
    // merge or a folder of small pictures gives one right after another, and
    // waking a sleeping thread costs a good part of a small picture's read.
    static constexpr std::chrono::microseconds kLookForNextJob{2000};
    struct Worker {
        std::condition_variable wake;
        std::function<void()> job;
        std::shared_ptr<WorkState> stop;
        std::atomic<bool> offered{false};   // job given, for the look without the lock
        bool busy = false;
        std::thread thread;
    };

    size_t Busy() const
    {
        return size_t(std::count_if(all_.begin(), all_.end(), [](const auto& w) { return w->busy || w->job; }));
    }

    // In a forked copy of the program the parent's threads do not exist: they
    // are neither waited for nor joined there.
    void ForgetAnotherProcessesThreads()
    {
        if (owner_ == ::getpid())
            return;
        auto* gone = new std::vector<std::thread>;   // never joined, never taken apart
        for (const std::shared_ptr<Worker>& w : all_)
            gone->push_back(std::move(w->thread));
        for (std::thread& t : ended_)
            gone->push_back(std::move(t));
        all_.clear();
        idle_.clear();
        ended_.clear();
        owner_ = ::getpid();
        watched_ = false;
    }

    // Joins the threads that have left their loop.
    void JoinEnded(std::unique_lock<std::mutex>& hold)
    {
        std::vector<std::thread> ended = std::move(ended_);
        ended_.clear();
        hold.unlock();
        for (std::thread& t : ended)
            if (t.joinable() && t.get_id() != std::this_thread::get_id())
                t.join();
            else if (t.joinable())
                t.detach();
        hold.lock();
    }

    // The program's end is watched from its first work on, and once more as the
    // application is taken apart: the handler registered last runs first, before
    // any static object made until then is taken apart.
    void WatchTheEnd()
    {
        if (watched_)
            return;
        watched_ = true;
        ::on_exit([](int status, void*) { Get().End(status); }, nullptr);
        if (QCoreApplication::instance())
            qAddPostRoutine([] { ::on_exit([](int status, void*) { Get().End(status); }, nullptr); });
    }

    void Serve(const std::shared_ptr<Worker>& w)
    {
        std::unique_lock<std::mutex> hold(lock_);
        bool served = false;
        for (;;) {
            if (served && !w->job && !ending_ && MayRunBesideOthers()) {
                hold.unlock();
                const auto lookUntil = std::chrono::steady_clock::now() + kLookForNextJob;
                while (!w->offered.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < lookUntil)
                    LookBriefly();
                hold.lock();
            }
            served = true;
            if (!w->job && !w->wake.wait_for(hold, kIdleWorkerMs, [&] { return bool(w->job) || ending_; })) {
                // Idle too long: no longer offered (a job given meanwhile was seen above).
                Leave(w);
                return;
            }
            if (!w->job) {
                Leave(w);
                return;
            }
            std::function<void()> job = std::move(w->job);
            w->job = nullptr;
            w->offered.store(false, std::memory_order_relaxed);
            w->busy = true;
            hold.unlock();
            // Every job catches its own failures (RunWithInterfaceAlive); one
            // that still escapes ends the job, never the program.
            try {
                job();
            } catch (...) {
            }
            job = nullptr;
            hold.lock();
            w->busy = false;
            w->stop = nullptr;
            changed_.notify_all();
            if (owner_ != ::getpid())
                return;
            if (ending_ || idle_.size() >= kIdleWorkersMost) {
                Leave(w);
                return;
            }
            idle_.push_back(w);
        }
    }

    // A worker leaving its loop: its thread is joined by the next comer.
    void Leave(const std::shared_ptr<Worker>& w)
    {
        idle_.erase(std::remove(idle_.begin(), idle_.end(), w), idle_.end());
        const auto at = std::find(all_.begin(), all_.end(), w);
        if (at == all_.end())
            return;   // already taken by the end, which joins it
        ended_.push_back(std::move(w->thread));
        all_.erase(at);
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;   // a job ended, or a worker left
    pid_t owner_ = ::getpid();
    bool watched_ = false;
    bool ending_ = false;
    std::vector<std::shared_ptr<Worker>> all_;    // every worker whose thread is not yet joined
    std::vector<std::shared_ptr<Worker>> idle_;   // those waiting for a job
    std::vector<std::thread> ended_;              // threads that left their loop, to join
};

}  // namespace

void LookBriefly()
{
    for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
}

namespace {

// How many threads the system runs or has ready to run now (the fourth field
// of /proc/loadavg, before its '/'); -1 when it cannot be read.
int RunnableNow()
{
    char text[128];
    double one = 0, five = 0, fifteen = 0;
    int running = -1;
    return ReadSystemText("/proc/loadavg", text, sizeof text) > 0 &&
                   std::sscanf(text, "%lf %lf %lf %d/", &one, &five, &fifteen, &running) == 4
               ? running
               : -1;
}

}  // namespace

bool MayRunBesideOthers()
{
    // Asked of the system at most every tenth of a second: a small picture's
    // read waits several times.
    thread_local bool beside = true;
    thread_local std::chrono::steady_clock::time_point askedAt{};
    const auto now = std::chrono::steady_clock::now();
    if (now - askedAt >= std::chrono::milliseconds(100)) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 ? 2 : CPU_COUNT(&allowed);
        // A processor left for the other side: where every one is taken, a
        // thread that looks on is one more the scheduler shares them among,
        // and the other side, or this one, waits a whole share (milliseconds)
        // for its turn, where a sleeping thread woken is let run at once.
        const int runnable = RunnableNow();
        beside = processors > 1 && (runnable < 0 || runnable < processors);
        askedAt = now;
    }
    return beside;
}

namespace {

// How long the interface thread waits, after a stop, for the work to end (a
// decoder is ended at once) before it leaves a file access that does not come
// back to itself.
constexpr std::chrono::milliseconds kStoppedReadGrace{1000};

// The command (WorkCommand) the steps run in: the words of the last step that
// showed in a frame of its own, while one lives.
struct CommandSteps {
    int depth = 0;
    bool shown = false;
    QString words;
};
CommandSteps commandSteps;

// The interface's side of work that runs on a worker: its events served, its
// frame once the work lasts, its stop.
class WorkFrame {
public:
    explicit WorkFrame(const QString& status)
        : status_(status), outerLevel_(RunLevel), inOperation_(outerLevel_ != 0), statusBefore_(StatusText),
          stopsBefore_(StopRequestCount()), endsSeen_(OperationEndCount())
    {
        clock_.start();
    }

    // One turn of the wait: the frame once the work lasts, the events served.
    void Serve()
    {
        if (!shown_ && clock_.elapsed() >= kAttendedQuietMs) {
            shown_ = true;
            // The frame holds the windows' input back as every long operation
            // does (menus, toolbar and picture windows), Stop aside.
            if (!inOperation_)
                frame_.emplace(OperationCode::Quiet, status_);
            else
                SetStatus(status_);
        }
        // Before the frame, the user's input waits for the work's end: nothing
        // may open, close or change a window under it. Repaints and timers run.
        if (shown_ || inOperation_)
            LetEventsRun();
        else
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    // Whether the work is stopped: a stop the user asked (Стій, a close), or
    // RunLevel 0 written while the work's frame (or the operation it runs in)
    // was up. Another operation's end under the work (a command let through
    // elsewhere) is no stop: the frame goes up again and the work goes on.
    bool Stopped()
    {
        if (StopRequestCount() != stopsBefore_)
            return true;
        if (!(shown_ || inOperation_) || RunLevel != 0)
            return false;
        if (OperationEndCount() == endsSeen_)
            return true;
        endsSeen_ = OperationEndCount();
        ResumeOperation(inOperation_ ? outerLevel_ : int(OperationCode::Quiet), status_);
        return StopRequestCount() != stopsBefore_ || RunLevel == 0;
    }

    // Whether the work's result is taken as the frame ends: not when it came
    // after a stop. Work its caller gave up (a dialog cancelled) did not end:
    // the status line is given back as it was, never "Завершено.".
    bool End(bool gaveUp)
    {
        const bool stopAsked = Stopped();
        bool taken = true;
        if (frame_ && commandSteps.depth > 0) {
            // A step of a command: its words stand until the next step's or
            // the command's end.
            NoteAtOperationEnd(status_);
            commandSteps.shown = true;
            commandSteps.words = StatusText;
        }
        if (frame_)
            taken = frame_->End() && !stopAsked;
        else
            // Stopped (a close) before the work showed: its result is not taken.
            taken = inOperation_ || !stopAsked;
        if ((!frame_ || gaveUp) && shown_)
            SetStatus(statusBefore_);
        return taken;
    }

private:
    const QuickStopWait waiting_;   // the commands are held and a close stops the work
    QString status_;
    qint16 outerLevel_;
    bool inOperation_;
    QString statusBefore_;
    quint64 stopsBefore_;
    quint64 endsSeen_;
    std::optional<OperationScope> frame_;
    bool shown_ = false;
    QElapsedTimer clock_;
};

// How long the interface thread looks for the work's end before it sleeps on
// it (where the worker may run meanwhile): a small picture is read within it,
// and waking a sleeping thread costs a good part of such a read. No event
// waits longer than a serving step would.
constexpr std::chrono::microseconds kLookBeforeSleep{2000};

// The system's cause for what work threw: ENOMEM for memory that could not be
// had, EIO for anything else.
int FailureCause(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::system_error& e) {
        // The system's own cause where the failure carries one.
        return e.code().category() == std::generic_category() || e.code().category() == std::system_category()
                   ? (e.code().value() != 0 ? e.code().value() : EIO)
                   : EIO;
    } catch (...) {
        return EIO;
    }
}

// Waits for the work of state to end, or to be stopped and then given up after
// the grace: true when it ended. gaveUp tells whether the caller gave the work up
// (givenUp answered true): then it is left at once, without the grace.
bool WaitForWork(WorkState& state, WorkFrame& frame, const std::function<bool()>& givenUp, bool& gaveUp)
{
    const auto lookUntil =
        std::chrono::steady_clock::now() + (MayRunBesideOthers() ? kLookBeforeSleep : std::chrono::microseconds(0));
    while (!state.doneSeen.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < lookUntil)
        LookBriefly();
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
        if (!givenUpAt && givenUp && givenUp())
            gaveUp = true;
        if (!givenUpAt && (gaveUp || frame.Stopped())) {
            state.Stop();
            // A result its caller gave up is never taken: nothing to wait for,
            // the work is left to its worker at once (a dialog's own Скасувати
            // answers in the turn it was pressed).
            if (gaveUp)
                return false;
            givenUpAt = std::chrono::steady_clock::now() + kStoppedReadGrace;
        }
    }
}

}  // namespace

WorkCommand::WorkCommand() : outermost_(commandSteps.depth == 0), before_(StatusText)
{
    if (outermost_)
        commandSteps = {};
    ++commandSteps.depth;
}

WorkCommand::~WorkCommand()
{
    --commandSteps.depth;
    if (!outermost_ || !commandSteps.shown)
        return;
    // The words of a stop, a refusal or a failure written after the last step stand.
    if (StatusText == commandSteps.words && RunLevel == 0)
        SetStatus(done_ ? QStringLiteral("Завершено.") : before_);
    commandSteps = {};
}

WorkAnswer RunWithInterfaceAlive(const QString& status, std::function<void()> work, std::function<void()> stop,
                                 std::function<bool()> givenUp)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return {};
    }
    auto state = std::make_shared<WorkState>();
    state->stop = std::move(stop);
    const int notStarted = Workers::Get().Run(
        [state, work = std::move(work)] {
            // The work's failure (memory that could not be had above all) is
            // the interface thread's to meet, as the same failure there would be.
            try {
                work();
            } catch (...) {
                state->failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> hold(state->lock);
                state->done = true;
                state->doneSeen.store(true, std::memory_order_release);
            }
            // Woken with the lock left (the state is held here until then).
            state->ended.notify_all();
        },
        state);
    if (notStarted != 0)
        return {WorkEnd::NotStarted, notStarted};   // never waited for: nothing runs
    // A way out of here other than the work's end (an exception from a handler
    // the events ran) stops the work and leaves it to the worker.
    struct Leave {
        WorkState& state;
        bool waited = false;
        ~Leave()
        {
            if (waited)
                return;
            state.Stop();
        }
    } leave{*state};
    WorkFrame frame(status);
    bool gaveUp = false;
    const bool ended = WaitForWork(*state, frame, givenUp, gaveUp);
    leave.waited = true;
    const bool taken = frame.End(gaveUp) && !gaveUp;
    if (!ended)
        return {WorkEnd::Stopped};
    // A failure of work the user still waits for is the caller's to say (never
    // thrown on through the handler and the event loop that called it); one
    // after a stop goes with the work.
    if (taken && state->failure)
        return {WorkEnd::Failed, FailureCause(state->failure)};
    return {taken ? WorkEnd::Taken : WorkEnd::NotTaken};
}

int RunAside(std::function<void()> work, std::function<void()> stop)
{
    auto state = std::make_shared<WorkState>();
    state->stop = std::move(stop);
    return Workers::Get().Run(
        [work = std::move(work)] {
            try {
                work();
            } catch (...) {   // a failure ends the work alone: no one waits for it
            }
        },
        state);
}

void WaitForWorkers()
{
    Workers::Get().WaitIdle();
}
