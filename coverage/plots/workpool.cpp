#include "coverage/plots/workpool.h"

#include "platform/memorylimit.h"
#include "platform/phasemarks.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gThreadsSet{0};
std::atomic<int64_t> gLongestGap{0};
std::atomic<int> gStarted{0};
std::atomic<int> gRunning{0};

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The variable's value once per process: a bad value is reported once.
int ThreadsFromEnvironment()
{
    static const int value = [] {
        const QByteArray text = qgetenv(kCoverageThreadsVariable).trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok || n < 1 || n > kMaxCoverageThreads) {
            std::fprintf(stderr, "%s: \"%s\" is not a whole number from 1 to %d; using every core\n",
                         kCoverageThreadsVariable, text.constData(), kMaxCoverageThreads);
            return 0;
        }
        return n;
    }();
    return value;
}

}  // namespace

int CoverageThreads()
{
    const int set = gThreadsSet.load();
    if (set > 0)
        return std::min(set, kMaxCoverageThreads);
    const int env = ThreadsFromEnvironment();
    if (env > 0)
        return env;
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp<int>(int(hw), 1, kMaxCoverageThreads);
}

void SetCoverageThreads(int threads) { gThreadsSet = std::clamp(threads, 0, kMaxCoverageThreads); }

OrderedRunStats LastOrderedRunStats()
{
    OrderedRunStats s;
    s.longestWaitGapMs = gLongestGap.load();
    s.workersStarted = gStarted.load();
    s.workersRunning = gRunning.load();
    return s;
}

namespace {

// What the workers and the merging thread share. Items go round a window of slots
// (item % window): a worker takes the next item while it lies within the window of
// the first one not merged, and marks its slot done (with the exception it threw).
struct OrderedPool {
    const OrderedRunRecord& run;
    const int window;
    // An item not yet done puts the merging thread to sleep until a batch of
    // items from it on is done (the last of the batch, then the item itself):
    // one wake-up merges the batch. The batch is half the window, so that the
    // workers keep going while it is merged.
    const int batch;
    std::mutex m;
    std::condition_variable workCv, doneCv;
    int next = 0, merged = 0;
    int awaited = -1;   // the item the merging thread sleeps for
    bool cancel = false;
    std::vector<char> done;
    std::vector<std::exception_ptr> errors;
    int64_t lastServe = 0;

    OrderedPool(const OrderedRunRecord& r, int w)
        : run(r), window(w), batch(std::max(1, w / 2)), done(static_cast<size_t>(w), 0),
          errors(static_cast<size_t>(w))
    {
    }
};

// A worker: computes item after item until there are none or the run is cancelled.
void WorkItems(OrderedPool& p, int w)
{
    std::unique_lock<std::mutex> lk(p.m);
    for (;;) {
        p.workCv.wait(lk, [&] { return p.cancel || p.next >= p.run.items || p.next < p.merged + p.window; });
        if (p.cancel || p.next >= p.run.items)
            break;
        const int item = p.next++;
        lk.unlock();
        std::exception_ptr e;
        try {
            p.run.compute(item, w);
        } catch (...) {
            // Carried to the merging thread, which throws it again at this item.
            e = std::current_exception();
        }
        lk.lock();
        p.done[size_t(item % p.window)] = 1;
        p.errors[size_t(item % p.window)] = e;
        // The merging thread sleeps until the item it waits for is done; the
        // other items are found done when their turn comes, without a wake-up.
        if (item == p.awaited)
            p.doneCv.notify_one();
    }
    --gRunning;
}

// Sleeps (lk held) until item is done, serving the caller's events at every slice
// of the wait.
void AwaitItem(OrderedPool& p, std::unique_lock<std::mutex>& lk, int item)
{
    const size_t at = size_t(item % p.window);
    p.awaited = item;
    while (!p.done[at]) {
        if (p.doneCv.wait_for(lk, std::chrono::milliseconds(kMergeSliceMs), [&] { return p.done[at] != 0; }))
            break;
        lk.unlock();
        const int64_t now = NowMs();
        gLongestGap = std::max<int64_t>(gLongestGap.load(), now - p.lastServe);
        if (p.run.serve)
            p.run.serve();
        p.lastServe = NowMs();
        lk.lock();
    }
    p.awaited = -1;
}

// Waits for item i (with its batch when it is not done yet) and answers the
// exception its worker threw, if any.
std::exception_ptr AwaitTurn(OrderedPool& p, int i)
{
    std::unique_lock<std::mutex> lk(p.m);
    const size_t slot = size_t(i % p.window);
    if (!p.done[slot]) {
        AwaitItem(p, lk, std::min(i + p.batch - 1, p.run.items - 1));
        AwaitItem(p, lk, i);
    }
    return p.errors[slot];
}

// Item i is merged: its slot is free for the item a window further on.
void FreeSlot(OrderedPool& p, int i)
{
    {
        std::lock_guard<std::mutex> lk(p.m);
        const size_t slot = size_t(i % p.window);
        p.done[slot] = 0;
        p.errors[slot] = nullptr;
        p.merged = i + 1;
    }
    p.workCv.notify_all();
}

// Workers are told to end and joined on every way out of the merge, an
// exception's too: no worker runs once RunOrdered has returned.
struct Joiner {
    OrderedPool& p;
    std::vector<std::thread>& pool;
    ~Joiner()
    {
        {
            std::lock_guard<std::mutex> lk(p.m);
            p.cancel = true;
        }
        p.workCv.notify_all();
        for (std::thread& t : pool)
            t.join();
    }
};

}  // namespace

int RunOrdered(const OrderedRunRecord& run)
{
    gLongestGap = 0;
    gStarted = 0;
    if (run.items <= 0 || !run.compute || !run.merge)
        return 0;
    const int threads = std::clamp(run.threads, 1, kMaxCoverageThreads);
    OrderedPool p(run, std::max(1, run.window));

    std::vector<std::thread> pool;
    pool.reserve(size_t(threads));
    Joiner joiner{p, pool};
    for (int w = 0; w < threads; ++w) {
        // Under a memory limit a worker beyond the first is started only while
        // its stack leaves the libraries their reserve.
        if (w > 0 && !RoomForThread())
            break;
        try {
            pool.emplace_back([&p, w] { WorkItems(p, w); });
        } catch (const std::system_error&) {
            // No room for another thread: the run goes on with the workers it
            // has; without any, it fails.
            if (w == 0)
                throw;
            break;
        }
        ++gRunning;
        ++gStarted;
    }

    MarkPhase("loop");
    int count = 0;
    p.lastServe = NowMs();
    for (int i = 0; i < run.items; ++i) {
        if (const std::exception_ptr e = AwaitTurn(p, i))
            std::rethrow_exception(e);
        if (i == 0)
            MarkPhase("first-row");
        const bool go = run.merge(i);
        p.lastServe = NowMs();
        FreeSlot(p, i);
        ++count;
        if (!go)
            break;
    }
    MarkPhase("loop-end");
    return count;
}
