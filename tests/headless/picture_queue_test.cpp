// The workers that finish a sweep's pictures: every picture handed over is finished once, with
// its own pixels, and a failure stops the queue and is reported for the lowest step that failed
// whichever worker saw it first.

#include "headless/picture_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

rgbImage pictureNumbered(std::size_t k) {
    rgbImage p;
    p.width = 1;
    p.height = 1;
    p.rgb = {static_cast<unsigned char>(k), 0, 0};
    return p;
}

TEST(PictureQueue, FinishesEveryPictureOnceWithItsOwnPixels) {
    for (int workers : {1, 3}) {
        constexpr std::size_t count = 200;
        std::vector<std::atomic<int>> seen(count);
        std::atomic<int> wrongPixels{0};
        pictureQueue queue(workers, [&](std::size_t k, const rgbImage& p, std::string&) {
            ++seen[k];
            if (p.rgb[0] != static_cast<unsigned char>(k)) ++wrongPixels;
            return true;
        });
        for (std::size_t k = 0; k < count; ++k) ASSERT_TRUE(queue.submit(k, pictureNumbered(k)));
        std::string error;
        EXPECT_TRUE(queue.finish(error)) << error;
        int once = 0;
        for (const auto& s : seen) once += s == 1;
        EXPECT_EQ(once, int(count)) << workers << " workers";
        EXPECT_EQ(wrongPixels, 0);
    }
}

TEST(PictureQueue, AFailureStopsTheQueueAndNamesTheLowestFailedStep) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> belowFirstFailure{0};
        pictureQueue queue(3, [&](std::size_t k, const rgbImage&, std::string& error) {
            if (k < 5) {
                ++belowFirstFailure;
                return true;
            }
            error = "step " + std::to_string(k);
            return false;
        });
        std::size_t submitted = 0;
        while (submitted < 1000 && queue.submit(submitted, pictureNumbered(submitted))) ++submitted;
        std::string error;
        EXPECT_FALSE(queue.finish(error));
        EXPECT_EQ(error, "step 5");
        EXPECT_EQ(belowFirstFailure, 5);
        EXPECT_LT(submitted, 1000u) << "submit went on accepting pictures after the failure";
    }
}

}  // namespace
