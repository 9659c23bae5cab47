#include "brdf/fr_batch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "math/stop_token.h"

namespace {

const pVect surfaceNormal(0, 0, 1);

void evaluateRange(brdf& model, const pVect& in, const pVect* u, std::size_t begin, std::size_t end,
                   float* fr) {
    for (std::size_t i = begin; i < end; ++i) {
        pVect out = u[i];
        fr[i] = model.fr(in, -out, surfaceNormal);
    }
}

// A batch is cut into chunks of this many directions, taken by the threads as they come free:
// small enough to even out dear and cheap regions of a lobe, large enough that taking one costs
// nothing beside its evaluations.
constexpr std::size_t chunk = 256;
// Waking a thread costs some tens of microseconds, as much as a thousand cheap evaluations: a
// batch takes one more thread for every this many directions.
constexpr std::size_t perThread = 1024;

// Worker threads that live as long as the process and sleep between batches, each woken on its
// own so that a small batch wakes only the threads it takes. One batch at a time: run() is
// called only with the batch mutex held.
class workerPool {
  public:
    explicit workerPool(int workers) : slots_(static_cast<std::size_t>(workers) + 1) {
        for (int w = 1; w <= workers; ++w) threads_.emplace_back([this, w] { serve(w); });
    }
    int workers() const { return static_cast<int>(threads_.size()); }

    // Runs job(thread) on the calling thread (0) and on workers 1 to threads - 1, and returns
    // when all have returned. While it waits for the workers the caller keeps polling its stop
    // token (math/stop_token.h), which the job hands the workers itself: the workers outlive
    // every call and keep off thread-local storage, whose lazily made blocks in a module loaded
    // at run time (the Python module) LeakSanitizer fails to scan in threads that live on.
    template <class Job>
    void run(int threads, const Job& job) {
        stopToken* const token = currentStopToken();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = [&job](int thread) { job(thread); };
            busy_ = threads - 1;
        }
        for (int w = 1; w < threads; ++w) {
            slot& s = slots_[static_cast<std::size_t>(w)];
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                ++s.generation;
            }
            s.wake.notify_one();
        }
        // Should the caller's share throw, the workers still use the job until they end.
        std::exception_ptr failure;
        try {
            job(0);
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (token) {
            while (
                !finished_.wait_for(lock, stopToken::pollInterval, [this] { return busy_ == 0; })) {
                lock.unlock();
                token->requested();
                lock.lock();
            }
        } else {
            finished_.wait(lock, [this] { return busy_ == 0; });
        }
        job_ = nullptr;
        if (failure) std::rethrow_exception(failure);
    }

  private:
    struct slot {
        std::mutex mutex;
        std::condition_variable wake;
        unsigned generation = 0;
    };

    void serve(int thread) {
        slot& s = slots_[static_cast<std::size_t>(thread)];
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(s.mutex);
                s.wake.wait(lock, [&] { return s.generation != seen; });
                seen = s.generation;
            }
            std::function<void(int)> job;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job = job_;
            }
            job(thread);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) finished_.notify_one();
        }
    }

    std::vector<slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::function<void(int)> job_;
    int busy_ = 0;
};

// Made on first use and never destroyed: its threads wait until the process ends.
workerPool& pool() {
    static workerPool* const p = new workerPool(frBatchThreads() - 1);
    return *p;
}

std::mutex batchMutex;

}  // namespace

int frBatchThreads() {
    static const int n = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }();
    return n;
}

void frInOrder(brdf& model, const pVect& in, const pVect* u, std::size_t n, float* fr) {
    evaluateRange(model, in, u, 0, n, fr);
}

void frOnAllCores(brdf& model, const pVect& in, const pVect* u, std::size_t n, float* fr) {
    forChunksOnAllCores(model, n, [&](brdf& m, std::size_t begin, std::size_t end) {
        evaluateRange(m, in, u, begin, end, fr);
    });
}

void forChunksOnAllCores(brdf& model, std::size_t n, const frChunkJob& job) {
    const frThreads threads = model.threads();
    std::unique_lock<std::mutex> batch(batchMutex, std::try_to_lock);
    const int wanted = static_cast<int>(std::min<std::size_t>(frBatchThreads(), n / perThread));
    if (wanted < 2 || threads == frThreads::one || !batch.owns_lock()) {
        // Chunk by chunk, so that an interrupt is noticed between them (math/stop_token.h).
        for (std::size_t begin = 0; begin < n && !stopRequested(); begin += chunk)
            job(model, begin, std::min(n, begin + chunk));
        throwIfStopped();
        return;
    }
    workerPool& workers = pool();
    // Thread t evaluates on clones[t] when the model asks for clones; the calling thread on the
    // model itself.
    std::vector<std::unique_ptr<brdf>> clones(static_cast<std::size_t>(workers.workers()) + 1);
    std::atomic<std::size_t> next{0};
    stopToken* const token = currentStopToken();  // the workers' too: see workerPool::run
    workers.run(wanted, [&](int thread) {
        brdf* m = &model;
        if (threads == frThreads::cloned && thread > 0) {
            clones[thread] = model.clone();
            if (!clones[thread]) return;  // no clone: the other threads take the chunks
            m = clones[thread].get();
        }
        for (std::size_t begin;
             !(token && token->requested()) && (begin = next.fetch_add(chunk)) < n;)
            job(*m, begin, std::min(n, begin + chunk));
    });
    throwIfStopped();
}
