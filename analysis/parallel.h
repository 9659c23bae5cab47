#ifndef LOBESCOPE_ANALYSIS_PARALLEL_H
#define LOBESCOPE_ANALYSIS_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Runs task(k) for every k in [0, count) on the given number of threads (0: every core), each
// index once, in no fixed order. Results that must not depend on the thread count are written
// per index and combined by the caller afterwards.
template <class Task>
void forEachIndex(int count, unsigned threads, Task task) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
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
