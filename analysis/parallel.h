#ifndef LOBESCOPE_ANALYSIS_PARALLEL_H
#define LOBESCOPE_ANALYSIS_PARALLEL_H

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "brdf/brdf.h"

// The cores this process may run on (its affinity mask: `taskset -c 0,1` gives 2), at least 1.
inline unsigned usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The threads an analysis may evaluate model on at once: the requested number (0: every usable
// core) where its fr may run on any thread, one otherwise (brdf.h, threads()).
inline unsigned threadsFor(const brdf& model, unsigned threads) {
    return model.threads() == frThreads::any ? threads : 1;
}

// Runs task(k) for every k in [0, count) on the given number of threads (0: every usable core),
// each index once, in no fixed order. Results that must not depend on the thread count are written
// per index and combined by the caller afterwards.
template <class Task>
void forEachIndex(int count, unsigned threads, Task task) {
    if (threads == 0) threads = usableCores();
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max(count, 1)));
    std::atomic<int> next(0);
    auto work = [&] {
        for (int k = next++; k < count; k = next++) task(k);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

#endif
