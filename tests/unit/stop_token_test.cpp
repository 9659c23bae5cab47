// Stopping long work: the loops that share work out to threads start nothing more once the token
// is set, throw workStopped on the thread that made it only after their threads have returned,
// and return quietly elsewhere; the fit stops too.

#include "math/stop_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/fit.h"
#include "analysis/parallel.h"
#include "brdf/fr_batch.h"
#include "brdf/lambert.h"
#include "brdf/registry.h"

namespace {

// A poll that says stop from its calls-th call on, as an interrupt arriving during the work.
struct pollCount {
    int calls = 0, stopAt;
    static bool poll(void* self) {
        pollCount& p = *static_cast<pollCount*>(self);
        return ++p.calls >= p.stopAt;
    }
};

TEST(StopToken, NoTokenRunsEveryIndex) {
    std::vector<std::atomic<int>> runs(500);
    forEachIndex(500, 4, [&](int k) { ++runs[k]; });
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(StopToken, ARequestedTokenStartsNothingAndThrowsOnItsThread) {
    stopToken token;
    token.request();
    const stopScope scope(&token);
    std::atomic<int> runs(0);
    EXPECT_THROW(forEachIndex(100, 4, [&](int) { ++runs; }), workStopped);
    EXPECT_EQ(runs.load(), 0);
}

TEST(StopToken, APollThatStopsEndsTheWorkAfterItsThreadsHaveReturned) {
    // Each index takes 2 ms: 400 of them on 4 threads would take 200 ms; the poll, asked at most
    // every pollInterval, stops the work at its second call.
    pollCount p{0, 2};
    stopToken token(&pollCount::poll, &p);
    const stopScope scope(&token);
    std::atomic<int> running(0), done(0);
    const auto began = std::chrono::steady_clock::now();
    try {
        forEachIndex(400, 4, [&](int) {
            ++running;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++done;
            --running;
        });
        FAIL() << "no workStopped";
    } catch (const workStopped&) {
        EXPECT_EQ(running.load(), 0);  // every thread had returned
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(done.load(), 400);
    EXPECT_GE(p.calls, 2);
    EXPECT_LT(seconds, 0.15);
}

TEST(StopToken, AWorkerOfAnotherThreadReturnsWithoutThrowing) {
    stopToken token;
    token.request();
    std::thread other([&] {
        const stopScope scope(&token);  // not the thread that made the token
        std::atomic<int> runs(0);
        EXPECT_NO_THROW(forEachIndex(100, 2, [&](int) { ++runs; }));
        EXPECT_EQ(runs.load(), 0);
    });
    other.join();
}

TEST(StopToken, TheBatchesStopBetweenChunksOnEveryThread) {
    rLambert lambert;
    const std::size_t n = 1 << 22;
    std::vector<float> fr(n, -1);
    std::vector<pVect> u(n, pVect(0, 0, -1));
    pollCount p{0, 1};
    stopToken token(&pollCount::poll, &p);
    const stopScope scope(&token);
    std::atomic<std::size_t> evaluated(0);
    std::this_thread::sleep_for(stopToken::pollInterval);  // the first poll is due
    EXPECT_THROW(forChunksOnAllCores(lambert, n,
                                     [&](brdf& m, std::size_t begin, std::size_t end) {
                                         frInOrder(m, pVect(0, 0, 1), &u[begin], end - begin,
                                                   &fr[begin]);
                                         evaluated += end - begin;
                                     }),
                 workStopped);
    EXPECT_LT(evaluated.load(), n);
}

TEST(StopToken, AFitStopsAndReportsNoSolution) {
    const offeredModel* cook = findLibraryModel("cook-torrance");
    const std::unique_ptr<brdf> target = cook->make();
    const fitTarget bins = fitTarget::fromModel(*target);
    fitSpec job;
    job.decl = cook->params;
    job.make = cook->make;
    stopToken token;
    token.request();
    const stopScope scope(&token);
    const auto began = std::chrono::steady_clock::now();
    const fitResult r = fitModel(bins, job);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_FALSE(r.ok());
    EXPECT_LT(seconds, 0.5);
}

}  // namespace
