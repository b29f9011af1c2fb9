// The worker pool of the coverage loops: rows or radials computed on every core,
// merged on the calling thread in their own order.
//
// Workers run a compute function on items (rows, radials) and write the results
// into a slot the caller owns; the calling thread merges the items strictly in the
// order 0, 1, 2, ... and may end the run after any item. Workers keep at most a
// bounded number of items ahead of the merge, so a paused or stopped merge holds
// the workers after their look-ahead and the results need only that many slots.
// While the calling thread waits for the next item it serves the event loop every
// short slice (Stop, Esc, Space and repaints act during a run).
//
// One worker runs the same code path as many. A run owns its threads: when
// RunOrdered returns, no worker runs any more.
#pragma once

#include <cstdint>
#include <functional>

// The largest number of worker threads a run uses.
inline constexpr int kMaxCoverageThreads = 256;
// The environment variable that sets the number of worker threads (1..256).
inline constexpr const char* kCoverageThreadsVariable = "OVX_COVERAGE_THREADS";
// The longest wait of the merging thread between two services of the event loop, ms.
inline constexpr int kMergeSliceMs = 20;

// The number of worker threads of a coverage run: the value set by
// SetCoverageThreads when above 0, else OVX_COVERAGE_THREADS when it is a whole
// number from 1 to 256, else every hardware thread. A value of the variable
// outside that range gives the default and one line on standard error.
int CoverageThreads();
// Sets the number of worker threads for the following runs (tests, benchmarks);
// 0 returns to the environment and the hardware.
void SetCoverageThreads(int threads);

struct OrderedRunRecord {
    int items = 0;      // items 0..items-1
    int threads = 1;    // workers; worker indexes 0..threads-1 (per-thread contexts)
    int window = 1;     // slots: an item i is computed only while i < merged + window
    // Computes item `item` on worker `worker` into slot item % window. Must touch no
    // state but its own worker's context and its slot.
    std::function<void(int item, int worker)> compute;
    // Merges item `item` (its slot is filled) on the calling thread; false ends the run.
    std::function<bool(int item)> merge;
    // Serves the event loop while the calling thread waits; unset: nothing.
    std::function<void()> serve;
};

// Runs the items as described above and answers the number of items merged. The
// merging thread, finding an item not done, sleeps until half a window of items
// from it is done (or the last item), serving the event loop every
// kMergeSliceMs meanwhile, and then merges them in order. An
// exception thrown by a compute function is thrown again on the calling thread at
// the merge of its item; one thrown by merge ends the run (workers are stopped and
// joined first) and propagates. Under a memory limit a worker beyond the first
// starts only while there is room for its stack (RoomForThread); when the system
// cannot start all the workers the run goes on with those that started, and when
// it cannot start one, the system error is thrown.
int RunOrdered(const OrderedRunRecord& run);

// Counts of the last runs, for tests: the longest gap in ms between two services
// of the event loop while the merging thread waited, and the workers that ran.
struct OrderedRunStats {
    int64_t longestWaitGapMs = 0;
    int workersStarted = 0;
    int workersRunning = 0;   // 0 once a run has returned
};
OrderedRunStats LastOrderedRunStats();
