#include "picture/attendedread.h"

#include "picture/tiledecode.h"
#include "runtime/operation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// How often the interface thread serves its events while it waits.
constexpr std::chrono::milliseconds kServeStep{10};

// What the worker and the interface thread share; the worker holds it too, so
// it outlives whichever of them ends last.
struct ReadState {
    DecodeStop stop;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    DecodedPicture result;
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

    void Run(std::function<void()> job)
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
            return;
        }
        auto w = std::make_shared<Worker>();
        w->job = std::move(job);
        std::thread([this, w] { Serve(w); }).detach();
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

QString ReadingPictureText(const QString& path)
{
    return QStringLiteral("Читання зображення %1...").arg(QFileInfo(path).fileName());
}

DecodedPicture DecodePictureAttended(const QString& path, DecodeReading reading)
{
    // A small picture weighed whole is decoded at once, in this process.
    if (std::optional<DecodedPicture> here = DecodeSmallPictureHere(path))
        return *here;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return DecodePictureFile(path, nullptr, reading);

    auto state = std::make_shared<ReadState>();
    // The read is always waited for, on any way out of here: a way out before
    // the read ended stops it first.
    struct Waited {
        std::shared_ptr<ReadState> state;
        bool over = false;
        void Wait()
        {
            std::unique_lock<std::mutex> hold(state->lock);
            state->ended.wait(hold, [&] { return state->done; });
            over = true;
        }
        ~Waited()
        {
            if (over)
                return;
            state->stop.Request();
            Wait();
        }
    } worker{state};
    ReadWorkers::Get().Run([state, path, reading] {
        DecodedPicture read = DecodePictureFile(path, &state->stop, reading);
        std::lock_guard<std::mutex> hold(state->lock);
        state->result = read;
        state->done = true;
        state->ended.notify_all();
    });

    // A read inside a running operation is stopped by that operation's Stop;
    // one on its own gets a frame of its own once it lasts.
    const QuickStopWait waiting;   // the commands are held and a close stops the read
    const qint16 outerLevel = RunLevel;
    const bool inOperation = outerLevel != 0;
    const QString statusBefore = StatusText;
    const quint64 stopsBefore = StopRequestCount();
    quint64 endsSeen = OperationEndCount();
    std::optional<OperationScope> frame;
    bool shown = false;
    // Whether the read is stopped: a stop the user asked (Стій, a close), or
    // RunLevel 0 written while the read's frame (or the operation it runs in)
    // was up. Another operation's end under the read (a command let through
    // elsewhere) is no stop: the frame goes up again and the read goes on.
    const auto stopped = [&] {
        if (StopRequestCount() != stopsBefore)
            return true;
        if (!(shown || inOperation) || RunLevel != 0)
            return false;
        if (OperationEndCount() == endsSeen)
            return true;
        endsSeen = OperationEndCount();
        ResumeOperation(inOperation ? outerLevel : int(OperationCode::Quiet));
        SetStatus(ReadingPictureText(path));
        return StopRequestCount() != stopsBefore || RunLevel == 0;
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(state->lock);
            if (state->ended.wait_for(hold, kServeStep, [&] { return state->done; }))
                break;
        }
        if (!shown && clock.elapsed() >= kAttendedQuietMs) {
            shown = true;
            // The frame holds the windows' input back as every long operation
            // does (menus, toolbar and picture windows), Stop aside.
            if (!inOperation)
                frame.emplace(OperationCode::Quiet);
            SetStatus(ReadingPictureText(path));
        }
        // Before the frame, the user's input waits for the read's end: nothing
        // may open, close or change a window under it. Repaints and timers run.
        if (shown || inOperation)
            LetEventsRun();
        else
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (stopped())
            state->stop.Request();
    }
    worker.Wait();

    DecodedPicture result = state->result;
    const bool stopAsked = stopped();
    if (frame) {
        // A stop that came after the decoder answered: the picture is not taken.
        const bool ranToEnd = frame->End() && !stopAsked;
        if (!ranToEnd && result.outcome == DecodeOutcome::Picture) {
            FreeDib(result.dib);
            result.dib = nullptr;
            result.outcome = DecodeOutcome::Stopped;
        }
    } else {
        if (!inOperation && stopAsked && result.outcome == DecodeOutcome::Picture) {
            // Stopped (a close) before the read showed: the picture is not taken.
            FreeDib(result.dib);
            result.dib = nullptr;
            result.outcome = DecodeOutcome::Stopped;
        }
        if (shown)
            SetStatus(statusBefore);
    }
    return result;
}
