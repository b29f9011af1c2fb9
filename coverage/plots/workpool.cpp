#include "coverage/plots/workpool.h"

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

int RunOrdered(const OrderedRunRecord& run)
{
    gLongestGap = 0;
    gStarted = 0;
    if (run.items <= 0 || !run.compute || !run.merge)
        return 0;
    const int threads = std::clamp(run.threads, 1, kMaxCoverageThreads);
    const int window = std::max(1, run.window);

    std::mutex m;
    std::condition_variable workCv, doneCv;
    int next = 0, merged = 0;
    int awaited = -1;   // the item the merging thread sleeps for
    bool cancel = false;
    // An item not yet done puts the merging thread to sleep until a batch of
    // items from it on is done (the last of the batch, then the item itself):
    // one wake-up merges the batch. The batch is half the window, so that the
    // workers keep going while it is merged.
    const int batch = std::max(1, window / 2);
    std::vector<char> done(static_cast<size_t>(window), 0);
    std::vector<std::exception_ptr> errors(static_cast<size_t>(window));

    auto work = [&](int w) {
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            workCv.wait(lk, [&] { return cancel || next >= run.items || next < merged + window; });
            if (cancel || next >= run.items)
                break;
            const int item = next++;
            lk.unlock();
            std::exception_ptr e;
            try {
                run.compute(item, w);
            } catch (...) {
                // Carried to the merging thread, which throws it again at this item.
                e = std::current_exception();
            }
            lk.lock();
            done[size_t(item % window)] = 1;
            errors[size_t(item % window)] = e;
            // The merging thread sleeps until the item it waits for is done; the
            // other items are found done when their turn comes, without a wake-up.
            if (item == awaited)
                doneCv.notify_one();
        }
        --gRunning;
    };

    std::vector<std::thread> pool;
    pool.reserve(size_t(threads));
    // Workers are told to end and joined on every way out of the merge, an
    // exception's too: no worker runs once RunOrdered has returned.
    struct Joiner {
        std::mutex& m;
        bool& cancel;
        std::condition_variable& workCv;
        std::vector<std::thread>& pool;
        ~Joiner()
        {
            {
                std::lock_guard<std::mutex> lk(m);
                cancel = true;
            }
            workCv.notify_all();
            for (std::thread& t : pool)
                t.join();
        }
    } joiner{m, cancel, workCv, pool};
    for (int w = 0; w < threads; ++w) {
        pool.emplace_back(work, w);
        ++gRunning;
        ++gStarted;
    }

    MarkPhase("loop");
    int count = 0;
    int64_t lastServe = NowMs();
    for (int i = 0; i < run.items; ++i) {
        const size_t slot = size_t(i % window);
        std::exception_ptr e;
        {
            std::unique_lock<std::mutex> lk(m);
            const auto waitFor = [&](int item) {
                const size_t at = size_t(item % window);
                awaited = item;
                while (!done[at]) {
                    if (doneCv.wait_for(lk, std::chrono::milliseconds(kMergeSliceMs), [&] { return done[at] != 0; }))
                        break;
                    lk.unlock();
                    const int64_t now = NowMs();
                    gLongestGap = std::max<int64_t>(gLongestGap.load(), now - lastServe);
                    if (run.serve)
                        run.serve();
                    lastServe = NowMs();
                    lk.lock();
                }
                awaited = -1;
            };
            if (!done[slot]) {
                waitFor(std::min(i + batch - 1, run.items - 1));
                waitFor(i);
            }
            e = errors[slot];
        }
        if (e)
            std::rethrow_exception(e);
        if (i == 0)
            MarkPhase("first-row");
        const bool go = run.merge(i);
        lastServe = NowMs();
        {
            std::lock_guard<std::mutex> lk(m);
            done[slot] = 0;
            errors[slot] = nullptr;
            merged = i + 1;
        }
        workCv.notify_all();
        ++count;
        if (!go)
            break;
    }
    MarkPhase("loop-end");
    return count;
}
