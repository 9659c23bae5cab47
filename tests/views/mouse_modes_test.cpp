#include <GL/glut.h>
#include <gtest/gtest.h>

#include "viewer/bindings.h"
#include "viewer/camera.h"

// The four drag modes: press, move and release, their clamps and the pointer record. Window y
// grows downwards, so a positive dy is a drag down. Reference values come from the move
// formulas: the sum is formed in double from the float field and the pixel difference, then
// stored as float.

namespace {

enum : unsigned char { none = 0, rotation = 1, distance = 2, srcMove = 3, srcPow = 4 };

TEST(DragModes, PressRecordsThePointerForEveryMode) {
    for (unsigned char mode : {rotation, distance, srcMove, srcPow}) {
        camera cam(1024, 512);
        cam.mouseClick(-5, 700, mode);
        EXPECT_EQ(cam.mouseMode, mode);
        EXPECT_EQ(cam.mouseX, -5);
        EXPECT_EQ(cam.mouseY, 700);
    }
    // A number outside 1 to 4 becomes the mode but has no press operation to run.
    camera cam(1024, 512);
    cam.mouseClick(40, 50, 7);
    EXPECT_EQ(cam.mouseMode, 7);
    EXPECT_EQ(cam.mouseX, 0);
    EXPECT_EQ(cam.mouseY, 0);
    cam.mouseRelease(40, 50);
    EXPECT_EQ(cam.mouseMode, 0);
}

TEST(DragModes, MotionWithoutAModeChangesNothing) {
    for (unsigned char mode : {0, 9}) {
        camera cam(1024, 512);
        cam.mouseMode = mode;
        cam.mouseMove(300, -200);
        EXPECT_EQ(cam.viewRotZ, 0.0f);
        EXPECT_EQ(cam.viewRotX, -45.0f);
        EXPECT_EQ(cam.viewDistance, 1.7f);
        EXPECT_EQ(cam.incidentTheta, 30.0f);
        EXPECT_EQ(cam.brdfScale, 1.0f);
        EXPECT_EQ(cam.mouseX, 0);
        EXPECT_EQ(cam.mouseY, 0);
        EXPECT_EQ(cam.mouseMode, mode);
    }
}

// Rotation measures every move from the press point and the angles at the press.
TEST(DragModes, RotationTurnsHalfADegreePerPixelFromThePress) {
    camera cam(1024, 512);
    cam.mouseClick(100, 200, rotation);
    cam.mouseMove(120, 200);
    EXPECT_EQ(cam.viewRotZ, 10.0f);
    EXPECT_EQ(cam.viewRotX, -45.0f);
    cam.mouseMove(101, 201);  // odd pixels give half degrees, not a truncated quotient
    EXPECT_EQ(cam.viewRotZ, 0.5f);
    EXPECT_EQ(cam.viewRotX, -44.5f);
    cam.mouseMove(-1900, 180);  // unbounded about the normal
    EXPECT_EQ(cam.viewRotZ, -1000.0f);
    EXPECT_EQ(cam.viewRotX, -55.0f);
    // The pointer record stays at the press point.
    EXPECT_EQ(cam.mouseX, 100);
    EXPECT_EQ(cam.mouseY, 200);
    cam.mouseMove(100, 200);
    EXPECT_EQ(cam.viewRotZ, 0.0f);
    EXPECT_EQ(cam.viewRotX, -45.0f);
}

TEST(DragModes, RotationTiltStaysWithinMinus150ToMinus1) {
    camera cam(1024, 512);
    cam.mouseClick(0, 0, rotation);
    cam.mouseMove(0, 100);  // -45 + 50 asks for 5
    EXPECT_EQ(cam.viewRotX, -1.0f);
    cam.mouseMove(0, -300);  // -45 - 150 asks for -195
    EXPECT_EQ(cam.viewRotX, -150.0f);
    // The clamps do not stick: back at the press point the tilt is the press tilt again.
    cam.mouseMove(0, 0);
    EXPECT_EQ(cam.viewRotX, -45.0f);
}

TEST(DragModes, RotationReleaseSetsTheStartOfTheNextDrag) {
    camera cam(1024, 512);
    cam.mouseClick(0, 0, rotation);
    cam.mouseMove(20, 100);
    // The release point plays no part: the angles of the last move are kept.
    cam.mouseRelease(500, 500);
    EXPECT_EQ(cam.mouseMode, 0);
    EXPECT_EQ(cam.viewRotZRef, 10.0f);
    EXPECT_EQ(cam.viewRotXRef, -1.0f);
    EXPECT_EQ(cam.viewRotZ, 10.0f);
    EXPECT_EQ(cam.viewRotX, -1.0f);
    cam.mouseClick(300, 300, rotation);
    cam.mouseMove(302, 290);
    EXPECT_EQ(cam.viewRotZ, 11.0f);
    EXPECT_EQ(cam.viewRotX, -6.0f);
}

// A second press starts its mode at once and the interrupted Rotation never runs its release;
// the next Rotation press still starts from the view as it is, so the view does not jump back to
// the angles of the interrupted drag's press.
TEST(DragModes, APressDuringADragSkipsTheOldRelease) {
    camera cam(1024, 512);
    cam.mouseClick(0, 0, rotation);
    cam.mouseMove(20, 10);
    ASSERT_EQ(cam.viewRotZ, 10.0f);
    ASSERT_EQ(cam.viewRotX, -40.0f);
    cam.mouseClick(20, 10, srcMove);
    EXPECT_EQ(cam.mouseMode, srcMove);
    EXPECT_EQ(cam.viewRotZRef, 0.0f);
    EXPECT_EQ(cam.viewRotXRef, -45.0f);
    cam.mouseMove(20, 15);  // now moves the light, not the view
    EXPECT_EQ(cam.incidentTheta, 31.0f);
    EXPECT_EQ(cam.viewRotZ, 10.0f);
    cam.mouseRelease(20, 15);
    EXPECT_EQ(cam.viewRotZRef, 0.0f);
    EXPECT_EQ(cam.viewRotXRef, -45.0f);
    cam.mouseClick(50, 50, rotation);
    EXPECT_EQ(cam.viewRotZRef, 10.0f);
    EXPECT_EQ(cam.viewRotXRef, -40.0f);
    cam.mouseMove(52, 50);
    EXPECT_EQ(cam.viewRotZ, 11.0f);
    EXPECT_EQ(cam.viewRotX, -40.0f);
}

// The same through the bindings: left drag, right press and release while the left is held,
// left release, then a new left drag of 2 pixels turns the view by 1 degree from where it was.
TEST(DragModes, RotationAfterASecondButtonContinuesFromTheView) {
    camera cam(1024, 512);
    mouseCommand(cam, GLUT_LEFT_BUTTON, GLUT_DOWN, 100, 100, 0);
    cam.mouseMove(140, 120);
    mouseCommand(cam, GLUT_RIGHT_BUTTON, GLUT_DOWN, 140, 120, 0);
    mouseCommand(cam, GLUT_RIGHT_BUTTON, GLUT_UP, 140, 120, 0);
    mouseCommand(cam, GLUT_LEFT_BUTTON, GLUT_UP, 140, 120, 0);
    ASSERT_EQ(cam.viewRotZ, 20.0f);
    ASSERT_EQ(cam.viewRotX, -35.0f);
    mouseCommand(cam, GLUT_LEFT_BUTTON, GLUT_DOWN, 300, 300, 0);
    cam.mouseMove(302, 300);
    EXPECT_EQ(cam.viewRotZ, 21.0f);
    EXPECT_EQ(cam.viewRotX, -35.0f);
}

TEST(DragModes, PressDuringARotationRecordsThePointerAfresh) {
    camera cam(1024, 512);
    cam.mouseClick(0, 0, rotation);
    cam.mouseMove(30, 30);
    cam.mouseClick(30, 30, distance);
    EXPECT_EQ(cam.mouseX, 30);
    EXPECT_EQ(cam.mouseY, 30);
    cam.mouseMove(30, 50);  // 20 down from the new press, not 50 from the old one
    EXPECT_EQ(cam.viewDistance, static_cast<float>(double(1.7f) - 1.0));
}

TEST(DragModes, DistanceMovesByAFiftiethPerPixelWithin0_5To10) {
    camera cam(1024, 512);
    cam.mouseClick(0, 100, distance);
    cam.mouseMove(0, 120);
    // 1.7f is 1.70000005 in double; less 1 that is 0.70000005, one float above 0.7f.
    EXPECT_EQ(cam.viewDistance, static_cast<float>(double(1.7f) - 1.0));
    EXPECT_EQ(cam.mouseY, 120);
    cam.mouseMove(0, 130);  // asks for 0.2
    EXPECT_EQ(cam.viewDistance, 0.5f);
    cam.mouseMove(0, -70);  // 200 up from the record: asks for 10.5
    EXPECT_EQ(cam.viewDistance, 10.0f);
    EXPECT_EQ(cam.mouseX, 0);
    EXPECT_EQ(cam.mouseY, -70);
    // Horizontal motion does not count.
    cam.mouseMove(400, -70);
    EXPECT_EQ(cam.viewDistance, 10.0f);
    EXPECT_EQ(cam.mouseX, 400);
}

// The sum is formed in double: 1.70000005 + 6.2 rounds to 7.9f, where the float sum of 1.7f
// and 6.2f would round to the float below it.
TEST(DragModes, DistanceSumIsFormedInDouble) {
    camera cam(1024, 512);
    cam.mouseClick(0, 200, distance);
    cam.mouseMove(0, 76);  // 124 up
    EXPECT_EQ(cam.viewDistance, 7.9f);
    EXPECT_NE(cam.viewDistance, 1.7f + 6.2f);
}

TEST(DragModes, DistanceReleaseCopiesTheViewAnglesIntoTheRefs) {
    camera cam(1024, 512);
    cam.viewRotZ = 33;
    cam.viewRotX = -60;
    cam.mouseClick(0, 0, distance);
    cam.mouseRelease(0, 0);
    EXPECT_EQ(cam.mouseMode, 0);
    EXPECT_EQ(cam.viewRotZRef, 33.0f);
    EXPECT_EQ(cam.viewRotXRef, -60.0f);
}

TEST(DragModes, SrcMoveTiltsTheLightAFifthOfADegreePerPixel) {
    camera cam(1024, 512);
    cam.mouseClick(10, 10, srcMove);
    cam.mouseMove(500, 10);  // horizontal only
    EXPECT_EQ(cam.incidentTheta, 30.0f);
    cam.mouseMove(500, 15);
    EXPECT_EQ(cam.incidentTheta, 31.0f);
    EXPECT_EQ(cam.mouseX, 500);
    EXPECT_EQ(cam.mouseY, 15);
    cam.mouseMove(500, 16);  // a fifth, not a truncated quotient
    EXPECT_EQ(cam.incidentTheta, static_cast<float>(31.0 + 0.2));
    cam.mouseMove(500, 1000);
    EXPECT_EQ(cam.incidentTheta, 89.0f);
    cam.mouseMove(500, -1000);
    EXPECT_EQ(cam.incidentTheta, 0.000001f);
    EXPECT_EQ(cam.incidentPhi, 180.0f);
}

// The keys reach 0 and 90, the drag only [0.000001, 89]: its first move pulls the angle in,
// even with no vertical motion.
TEST(DragModes, SrcMoveFirstMovePullsKeyEdgesIntoItsRange) {
    struct Case {
        float start, want;
    } cases[] = {{90, 89}, {0, 0.000001f}};
    for (const Case& k : cases) {
        camera cam(1024, 512);
        cam.incidentTheta = k.start;
        cam.mouseClick(10, 10, srcMove);
        cam.mouseMove(10, 10);
        EXPECT_EQ(cam.incidentTheta, k.want) << k.start;
    }
}

// 4 - 2.6 in double rounds to 1.4f; in float 4 - 2.6f would give the float above it.
TEST(DragModes, SrcMoveSumIsFormedInDouble) {
    camera cam(1024, 512);
    cam.incidentTheta = 4;
    cam.mouseClick(0, 100, srcMove);
    cam.mouseMove(0, 87);  // 13 up
    EXPECT_EQ(cam.incidentTheta, 1.4f);
    EXPECT_NE(cam.incidentTheta, 4.0f - 2.6f);
}

TEST(DragModes, SrcPowRaisesTheScaleAFiftiethPerPixelUpAndStopsAt1) {
    camera cam(1024, 512);
    cam.mouseClick(0, 100, srcPow);
    cam.mouseMove(0, 50);
    EXPECT_EQ(cam.brdfScale, 2.0f);
    EXPECT_EQ(cam.mouseY, 50);
    cam.mouseMove(0, 51);
    EXPECT_EQ(cam.brdfScale, static_cast<float>(2.0 - 0.02));
    cam.mouseMove(0, 600);
    EXPECT_EQ(cam.brdfScale, 1.0f);
    cam.mouseMove(0, 610);
    EXPECT_EQ(cam.brdfScale, 1.0f);
    cam.mouseMove(300, 610);  // horizontal only
    EXPECT_EQ(cam.brdfScale, 1.0f);
}

// 7 + 5.94 in double rounds to 12.94f; the float sum 7 + 5.94f would give the float above.
TEST(DragModes, SrcPowSumIsFormedInDouble) {
    camera cam(1024, 512);
    cam.mouseClick(0, 0, srcPow);
    cam.mouseMove(0, -300);  // 1 + 6
    cam.mouseMove(0, -597);  // 297 up
    EXPECT_EQ(cam.brdfScale, 12.94f);
    EXPECT_NE(cam.brdfScale, 7.0f + 5.94f);
}

// Only Rotation and Distance copy the view angles on release.
TEST(DragModes, SrcMoveAndSrcPowReleasesLeaveTheRefs) {
    for (unsigned char mode : {srcMove, srcPow}) {
        camera cam(1024, 512);
        cam.viewRotZ = 33;
        cam.viewRotX = -60;
        cam.mouseClick(0, 0, mode);
        cam.mouseMove(0, 10);
        cam.mouseRelease(0, 10);
        EXPECT_EQ(cam.mouseMode, 0);
        EXPECT_EQ(cam.viewRotZRef, 0.0f) << int(mode);
        EXPECT_EQ(cam.viewRotXRef, -45.0f) << int(mode);
    }
}

}  // namespace
