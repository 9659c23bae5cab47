#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/text.h"

namespace {

// The information block's first two lines. The values go through printf's %2.0f and %2.2f on
// the float widened to double, so the float's own value is what gets rounded: 1.005f is
// 1.00499999523..., 12.345f is 12.3450002670...
TEST(InfoLineFormat, IncidentAngleAndScale) {
    struct Case {
        float value;
        const char* angle;
        const char* scale;
    };
    const Case cases[] = {
        {30, "Incident angle : 30", "BRDF scale : 30.00"},
        {0, "Incident angle :  0", "BRDF scale : 0.00"},
        {1e-6f, "Incident angle :  0", "BRDF scale : 0.00"},  // the smallest angle a drag leaves
        {7, "Incident angle :  7", "BRDF scale : 7.00"},
        {90, "Incident angle : 90", "BRDF scale : 90.00"},
        {1.005f, "Incident angle :  1", "BRDF scale : 1.00"},
        {12.345f, "Incident angle : 12", "BRDF scale : 12.35"},
        {123.456f, "Incident angle : 123", "BRDF scale : 123.46"},
    };
    for (const Case& c : cases) {
        char buf[50];
        EXPECT_STREQ(formatIncidentAngle(buf, sizeof buf, c.value), c.angle) << c.value;
        EXPECT_STREQ(formatBrdfScale(buf, sizeof buf, c.value), c.scale) << c.value;
    }
}

TEST(InfoLineFormat, ShortBufferIsTruncatedNotOverrun) {
    char buf[12];
    buf[8] = 'x';
    EXPECT_STREQ(formatIncidentAngle(buf, 8, 30), "Inciden");
    EXPECT_EQ(buf[8], 'x');
}

// Runs one frame at every millisecond of [from, to].
void framesEveryMs(fpsCounter& c, int from, int to) {
    for (int t = from; t <= to; ++t) fpsFrame(c, t);
}

// Started at 0, the time base is -1: the frames at 0 .. 999 span at most 1000 ms from it, and
// only the frame at 1000 (1001 ms) updates, with all 1001 frames: 1001 * 1000 / 1001.
TEST(FpsCounter, FirstUpdateCountsFromOneMillisecondBeforeTheFirstFrame) {
    fpsCounter c;
    fpsStart(c, 0);
    EXPECT_EQ(c.timebase, -1);
    framesEveryMs(c, 0, 999);
    EXPECT_STREQ(c.sTime, "");
    EXPECT_EQ(c.frame, 1000u);
    fpsFrame(c, 1000);
    EXPECT_STREQ(c.sTime, "fps: 1000.00");
    EXPECT_EQ(c.timebase, 1000);
    EXPECT_EQ(c.frame, 0u);
}

// 1001 frames at one instant 1001 ms after the base: 1001 * 1000 / 1001 = 1000; 2002 frames over
// 2000 ms: 1001.
TEST(FpsCounter, RateIsFramesOverTheWholeInterval) {
    fpsCounter c;
    fpsStart(c, 5000);
    for (int i = 0; i < 2001; ++i) fpsFrame(c, 5000);
    fpsFrame(c, 6999);
    EXPECT_STREQ(c.sTime, "fps: 1001.00");
    for (int i = 0; i < 2; ++i) fpsFrame(c, 7000);
    EXPECT_STREQ(c.sTime, "fps: 1001.00");  // 1 ms later: nothing new
    EXPECT_EQ(c.frame, 2u);
}

// After the update at 1000 the base is 1000: the frame at exactly 2000 keeps the old text, the
// next one at 2001 updates with both frames over 1001 ms: 2 * 1000 / 1001 = 1.998.
TEST(FpsCounter, ExactlyOneSecondDoesNotUpdate) {
    fpsCounter c;
    fpsStart(c, 0);
    framesEveryMs(c, 0, 1000);
    ASSERT_STREQ(c.sTime, "fps: 1000.00");
    fpsFrame(c, 2000);
    EXPECT_STREQ(c.sTime, "fps: 1000.00");
    EXPECT_EQ(c.timebase, 1000);
    fpsFrame(c, 2001);
    EXPECT_STREQ(c.sTime, "fps: 2.00");
    EXPECT_EQ(c.timebase, 2001);
}

// 200 frames at 1001 .. 1200, then the counter is hidden until 4200: the first frame after the
// pause divides all 201 frames by the 3200 ms since the last update, pause included:
// 201000 / 3200 = 62.8125. The next second shows the current rate again.
TEST(FpsCounter, FirstRateAfterAPauseCountsThePause) {
    fpsCounter c;
    fpsStart(c, 0);
    framesEveryMs(c, 0, 1000);
    framesEveryMs(c, 1001, 1200);
    EXPECT_STREQ(c.sTime, "fps: 1000.00");  // frozen while hidden
    fpsFrame(c, 4200);
    EXPECT_STREQ(c.sTime, "fps: 62.81");
    framesEveryMs(c, 4201, 5200);
    EXPECT_STREQ(c.sTime, "fps: 62.81");
    fpsFrame(c, 5201);
    EXPECT_STREQ(c.sTime, "fps: 1000.00");
}

// Wrapping with one pixel a character: "L : a=1" (7), "bb=2" (4) and "ccc=3" (5) joined by
// gaps of three; "..." is 3 wide.
int onePixelEach(void*, int) {
    return 1;
}

TEST(WrapText, LinesBreakAtTheGapsAndTheRestIsCut) {
    const char* const text = "L : a=1   bb=2   ccc=3";
    const struct {
        int width, lines;
        std::vector<std::string> want;
    } cases[] = {
        {100, 3, {"L : a=1   bb=2   ccc=3"}},  // fits: the text as it is
        {22, 1, {"L : a=1   bb=2   ccc=3"}},   // fits exactly
        {14, 3, {"L : a=1   bb=2", "ccc=3"}},  // the first two exactly
        {13, 3, {"L : a=1", "bb=2   ccc=3"}},
        {7, 2, {"L : a=1", "bb=2..."}},  // no third line: cut, exactly 7
        {16, 1, {"L : a=1   bb=..."}},   // the last line takes what fits
        {13, 1, {"L : a=1..."}},         // no "..." after spaces
        {5, 3, {"L..."}},                // a value wider than a line
        {2, 3, {""}},                    // not even "..." fits
        {7, 0, {"L :..."}},              // at least one line; "..." takes room
    };
    const characterMeasure previous = setCharacterMeasure(onePixelEach);
    for (const auto& c : cases) {
        wrappedText out;
        wrapText(text, nullptr, c.width, c.lines, out);
        std::vector<std::string> got(out.lines, out.lines + out.count);
        EXPECT_EQ(got, c.want) << "width " << c.width << ", " << c.lines << " lines";
    }
    setCharacterMeasure(previous);
}

}  // namespace
