#ifndef LOBESCOPE_ANALYSIS_PARALLEL_H
#define LOBESCOPE_ANALYSIS_PARALLEL_H

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "brdf/brdf.h"
#include "math/stop_token.h"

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

// Runs work(t) for every t in [0, threads), t = 0 on the calling thread and each other on a
// thread of its own, and returns once all have returned. The threads run under the caller's stop
// token (math/stop_token.h); while the caller waits for them it keeps polling that token, so
// that an interrupt reaches the work the threads are doing.
template <class Work>
void onThreads(unsigned threads, Work work) {
    stopToken* const token = currentStopToken();
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = threads > 0 ? threads - 1 : 0;
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back([&, t] {
            {
                const stopScope scope(token);
                work(t);
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (--running == 0) finished.notify_one();
        });
    }
    // Should the caller's share throw, the other threads still use this frame until they end.
    std::exception_ptr failure;
    try {
        work(0u);
    } catch (...) {
        failure = std::current_exception();
    }
    if (token) {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            if (finished.wait_for(lock, stopToken::pollInterval, [&] { return running == 0; }))
                break;
            lock.unlock();
            token->requested();
            lock.lock();
        }
    }
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

// Runs task(k) for every k in [0, count) on the given number of threads (0: every usable core),
// each index once, in no fixed order. Results that must not depend on the thread count are written
// per index and combined by the caller afterwards. Once the caller's stop token is set, no
// further index is started and, on the thread that made the token, workStopped is thrown once
// the threads have returned (math/stop_token.h).
template <class Task>
void forEachIndex(int count, unsigned threads, Task task) {
    if (threads == 0) threads = usableCores();
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max(count, 1)));
    std::atomic<int> next(0);
    onThreads(threads, [&](unsigned) {
        for (int k = next++; k < count && !stopRequested(); k = next++) task(k);
    });
    throwIfStopped();
}

#endif
