// Spinning threads and the calling thread on one processor core: a test's own
// load, beside which what it measures must still hold.
#pragma once
#include <atomic>
#include <thread>
#include <vector>

#include <sched.h>

namespace testsupport {

// Spinning threads and the calling thread (and so the decoders it starts) on
// one processor core, for as long as this lives.
class BusyCore {
public:
    explicit BusyCore(int spinners)
    {
        CPU_ZERO(&before_);
        sched_getaffinity(0, sizeof before_, &before_);
        int core = 0;
        while (core < CPU_SETSIZE && !CPU_ISSET(core, &before_))
            ++core;
        CPU_ZERO(&one_);
        CPU_SET(core, &one_);
        pinned_ = sched_setaffinity(0, sizeof one_, &one_) == 0;
        for (int i = 0; i < spinners; ++i)
            threads_.emplace_back([this] {
                sched_setaffinity(0, sizeof one_, &one_);
                volatile unsigned long n = 0;
                while (!done_.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~BusyCore()
    {
        done_ = true;
        for (std::thread& t : threads_)
            t.join();
        sched_setaffinity(0, sizeof before_, &before_);
    }
    bool Pinned() const { return pinned_; }

private:
    cpu_set_t before_, one_;
    bool pinned_ = false;
    std::atomic<bool> done_{false};
    std::vector<std::thread> threads_;
};

}  // namespace testsupport
