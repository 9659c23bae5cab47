#ifndef LOBESCOPE_MATH_STOP_TOKEN_H
#define LOBESCOPE_MATH_STOP_TOKEN_H

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

// Asking a long computation to stop: a front end that can be interrupted (the Python module on
// Ctrl+C) puts a token in place for the work it starts; the long loops ask stopRequested()
// between chunks of work and, once it says yes, leave what is left undone. A loop that shares
// work out to threads then throws workStopped on the thread that made the token, once its threads
// have returned (throwIfStopped), so that no caller goes on with incomplete results; on any other
// thread it returns them incomplete, for the thread that shared the work out to throw away.
//
// Only the front end knows how an interrupt arrives (Python's handler sets a flag that only the
// main thread may read, holding the GIL), so a token may carry a poll that the thread that made
// it calls now and then from stopRequested(), at most every pollInterval. Worker threads read
// the flag alone, an atomic load: they run with the token of the thread that shared the work
// out (stopScope), and that thread keeps polling while it waits for them.
class stopToken {
  public:
    using poll = bool (*)(void* context);
    static constexpr std::chrono::milliseconds pollInterval{20};

    stopToken() : owner_(std::this_thread::get_id()) {}
    stopToken(poll p, void* context)
        : poll_(p),
          context_(context),
          owner_(std::this_thread::get_id()),
          nextPoll_(std::chrono::steady_clock::now() + pollInterval) {}
    stopToken(const stopToken&) = delete;
    stopToken& operator=(const stopToken&) = delete;

    void request() { stop_.store(true, std::memory_order_relaxed); }

    // Whether the calling thread made the token (and polls it).
    bool ownedHere() const { return std::this_thread::get_id() == owner_; }

    bool requested() {
        if (stop_.load(std::memory_order_relaxed)) return true;
        if (poll_ && ownedHere()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextPoll_) {
                nextPoll_ = now + pollInterval;
                if (poll_(context_)) request();
            }
        }
        return stop_.load(std::memory_order_relaxed);
    }

  private:
    std::atomic<bool> stop_{false};
    poll poll_ = nullptr;
    void* context_ = nullptr;
    std::thread::id owner_;
    std::chrono::steady_clock::time_point nextPoll_;
};

// The token of the work the calling thread is doing, nullptr when nothing may stop it.
inline stopToken*& currentStopToken() {
    static thread_local stopToken* token = nullptr;
    return token;
}

// Whether the calling thread's work is to stop: false when it has no token.
inline bool stopRequested() {
    stopToken* t = currentStopToken();
    return t && t->requested();
}

// What a loop throws when its work was stopped: the front end that put the token in place
// catches it and reports the interrupt in its own terms.
struct workStopped : std::exception {
    const char* what() const noexcept override { return "the computation was interrupted"; }
};

// Throws workStopped when the calling thread made its token and the work is to stop.
inline void throwIfStopped() {
    stopToken* t = currentStopToken();
    if (t && t->ownedHere() && t->requested()) throw workStopped();
}

// Puts a token in place for the calling thread for its lifetime (nullptr: none), restoring the
// one before: a pool's worker runs its share of a job under the token of the job's caller.
class stopScope {
  public:
    explicit stopScope(stopToken* token) : before_(currentStopToken()) {
        currentStopToken() = token;
    }
    ~stopScope() { currentStopToken() = before_; }
    stopScope(const stopScope&) = delete;
    stopScope& operator=(const stopScope&) = delete;

  private:
    stopToken* before_;
};

#endif
