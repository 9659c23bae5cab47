#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "viewer/bindings.h"
#include "viewer/camera.h"

// The space key shows the frame-rate counter and installs the idle callback, so that frames
// follow one another; a second press removes both. GLUT calls the idle callback only from
// glutMainLoop, so the test runs the real loop and counts the calls. When glutMainLoop returns
// it closes GLUT's session, window included: this must stay the only test of this binary.

namespace {

camera* viewer = nullptr;
int idleCalls = 0;
int callsAtSwitchOff = -1;
bool switchedOff = false;
int waits = 0;

void countingIdle() {
    ++idleCalls;
}

void leaveLoop(int) {
    glutLeaveMainLoop();
}

// Waits for a few idle calls, then presses space again from a timer, as a key event would
// arrive between idle calls. Were the callback still installed, the loop would call it on its
// very next turn, long before the leave timer. Gives up after some seconds without idle calls.
void switchOffOnceCounted(int) {
    if (idleCalls < 3) {
        if (++waits < 3000) {
            glutTimerFunc(1, switchOffOnceCounted, 0);
        } else {
            glutLeaveMainLoop();
        }
        return;
    }
    callsAtSwitchOff = idleCalls;
    EXPECT_EQ(keyCommand(*viewer, ' ', 0), keyResult::redisplay);
    switchedOff = !viewer->seeFps;
    glutTimerFunc(100, leaveLoop, 0);
}

TEST(IdleCallback, SpaceInstallsTheIdleCallbackAndASecondSpaceRemovesIt) {
    viewer = new camera(1024, 512);
    setIdleCallback(countingIdle);
    ASSERT_FALSE(viewer->seeFps);

    EXPECT_EQ(keyCommand(*viewer, ' ', 0), keyResult::redisplay);
    EXPECT_TRUE(viewer->seeFps);
    // Nothing else of the state moves.
    EXPECT_EQ(viewer->incidentTheta, 30.0f);
    EXPECT_EQ(viewer->wireframeMode, 2);
    EXPECT_FALSE(viewer->leftView);

    // Without this option leaving the loop would end the process.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutTimerFunc(0, switchOffOnceCounted, 0);
    glutMainLoop();

    EXPECT_GE(callsAtSwitchOff, 3);
    EXPECT_TRUE(switchedOff);
    EXPECT_EQ(idleCalls, callsAtSwitchOff) << "the idle callback ran after the second space";
}

}  // namespace
