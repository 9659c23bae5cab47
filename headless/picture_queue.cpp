/*
 * Runs a bounded queue served by worker threads. submit moves pictures in, run takes them from the
 * front and works on them unlocked, and finish closes the queue and joins the threads. One mutex
 * guards the shared state, and one condition variable serves both full-queue and empty-queue
 * waits, so every change wakes all waiters.
 */
#include "headless/picture_queue.h"

#include <algorithm>

pictureQueue::pictureQueue(int workers, job work)
    : work_(std::move(work)), capacity_(2 * static_cast<std::size_t>(std::max(workers, 1))) {
    for (int i = 0; i < std::max(workers, 1); ++i) threads_.emplace_back([this] { run(); });
}

pictureQueue::~pictureQueue() {
    std::string ignored;
    finish(ignored);
}

int pictureQueue::defaultWorkers() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // An unknown core count is reported as 0, and -1 is raised to 1; 8 cores give 7, cut to 3.
    return std::clamp(cores - 1, 1, 3);
}

bool pictureQueue::submit(std::size_t index, rgbImage picture) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || waiting_.size() < capacity_; });
    if (failed_ || closing_) return false;
    waiting_.emplace_back(index, std::move(picture));
    changed_.notify_all();
    return true;
}

void pictureQueue::run() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return closing_ || failed_ || !waiting_.empty(); });
        // Closing alone does not end a worker: pictures still queued are worked on first.
        if (failed_ || waiting_.empty()) return;
        std::pair<std::size_t, rgbImage> next = std::move(waiting_.front());
        waiting_.pop_front();
        changed_.notify_all();
        lock.unlock();
        std::string error;
        const bool ok = work_(next.first, next.second, error);
        if (ok) continue;
        lock.lock();
        // If picture 7 fails before picture 5, the later failure of 5 replaces it.
        if (!failed_ || next.first < failedIndex_) {
            failedIndex_ = next.first;
            error_ = error;
        }
        failed_ = true;
        waiting_.clear();
        changed_.notify_all();
    }
}

bool pictureQueue::finish(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return !failed_;
        finished_ = true;
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    if (failed_) error = error_;
    return !failed_;
}
