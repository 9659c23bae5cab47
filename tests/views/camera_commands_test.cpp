#include <gtest/gtest.h>

#include <cstring>

#include "viewer/bindings.h"
#include "viewer/camera.h"

// The viewer state at start-up and the key commands that change it. Without a GL context the
// constructor's GL calls do nothing, so cameras are made here without a window. The space key
// switches the GLUT idle callback and is tested in the window tests instead.

namespace {

void press(camera& cam, unsigned char key, int times = 1) {
    for (int i = 0; i < times; ++i) keyCommand(cam, key, 0);
}

TEST(CameraState, StartsWithTheFixedInitialValues) {
    camera cam(1024, 512);
    EXPECT_EQ(cam.viewRotZ, 0.0f);
    EXPECT_EQ(cam.viewRotX, -45.0f);
    EXPECT_EQ(cam.viewDistance, 1.7f);
    EXPECT_EQ(cam.fovY, 45.0f);
    EXPECT_EQ(cam.width, 1024);
    EXPECT_EQ(cam.height, 512);
    EXPECT_EQ(cam.incidentTheta, 30.0f);
    EXPECT_EQ(cam.incidentPhi, 180.0f);
    EXPECT_EQ(cam.brdfScale, 1.0f);
    // The first Rotation drag starts from the initial angles.
    EXPECT_EQ(cam.viewRotZRef, 0.0f);
    EXPECT_EQ(cam.viewRotXRef, -45.0f);
    EXPECT_EQ(cam.mouseMode, 0);
    EXPECT_FALSE(cam.seeFps);
    EXPECT_EQ(cam.wireframeMode, 2);
    EXPECT_FALSE(cam.leftView);
    EXPECT_EQ(cam.cutPlaneAngle, 0.0f);
    EXPECT_EQ(cam.cylPlaneAngle, 30.0f);
}

TEST(CameraState, OwnsFourDistinctModelsAndShowsPhong) {
    camera cam(1024, 512);
    ASSERT_NE(cam.lambert, nullptr);
    ASSERT_NE(cam.phong, nullptr);
    ASSERT_NE(cam.cook, nullptr);
    ASSERT_NE(cam.orenNayar, nullptr);
    EXPECT_EQ(cam.currentModel, static_cast<brdf*>(cam.phong));
    EXPECT_EQ(std::strncmp(cam.currentModel->paramValues(), "Phong", 5), 0);
    const void* models[] = {cam.lambert, cam.phong, cam.cook, cam.orenNayar};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(models[i], models[j]) << i << " " << j;
    // Each camera makes its own models.
    camera other(1024, 512);
    EXPECT_NE(other.phong, cam.phong);
}

TEST(CameraState, KeepsTheSizeItWasMadeWith) {
    camera cam(800, 600);
    EXPECT_EQ(cam.width, 800);
    EXPECT_EQ(cam.height, 600);
}

TEST(CameraCommands, IncidentAngleKeysStepOneDegreeWithin0To90) {
    camera cam(1024, 512);
    press(cam, '+');
    EXPECT_EQ(cam.incidentTheta, 31.0f);
    press(cam, '=');
    EXPECT_EQ(cam.incidentTheta, 30.0f);
    press(cam, '+', 60);
    EXPECT_EQ(cam.incidentTheta, 90.0f);
    press(cam, '+');
    EXPECT_EQ(cam.incidentTheta, 90.0f);
    press(cam, '=', 90);
    EXPECT_EQ(cam.incidentTheta, 0.0f);
    press(cam, '=');
    EXPECT_EQ(cam.incidentTheta, 0.0f);
    // A drag may leave a fraction; the key still clamps the sum: 89.5 + 1 stops at 90.
    cam.incidentTheta = 89.5f;
    press(cam, '+');
    EXPECT_EQ(cam.incidentTheta, 90.0f);
    EXPECT_EQ(cam.incidentPhi, 180.0f);
}

TEST(CameraCommands, CylinderPlaneKeysStayWithin1To90) {
    camera cam(1024, 512);
    press(cam, 'a', 29);  // 30 - 29
    EXPECT_EQ(cam.cylPlaneAngle, 1.0f);
    press(cam, 'a');
    EXPECT_EQ(cam.cylPlaneAngle, 1.0f);
    press(cam, 'z');
    EXPECT_EQ(cam.cylPlaneAngle, 2.0f);
    press(cam, 'z', 88);
    EXPECT_EQ(cam.cylPlaneAngle, 90.0f);
    press(cam, 'z');
    EXPECT_EQ(cam.cylPlaneAngle, 90.0f);
}

TEST(CameraCommands, CutPlaneKeysStayWithinPlusMinus90) {
    camera cam(1024, 512);
    press(cam, 's');
    EXPECT_EQ(cam.cutPlaneAngle, 1.0f);
    press(cam, 's', 89);
    EXPECT_EQ(cam.cutPlaneAngle, 90.0f);
    press(cam, 's');
    EXPECT_EQ(cam.cutPlaneAngle, 90.0f);
    press(cam, 'q', 180);
    EXPECT_EQ(cam.cutPlaneAngle, -90.0f);
    press(cam, 'q');
    EXPECT_EQ(cam.cutPlaneAngle, -90.0f);
}

// Results below 0.5 in magnitude snap to exactly 0; 0.5 itself is kept.
TEST(CameraCommands, CutPlaneSnapsSmallResultsToExactlyZero) {
    struct Case {
        float start, step, want;
    } cases[] = {
        {1.3f, -1, 0},         // 0.3 left by the q key
        {-1.4f, 1, 0},         // -0.4 left by the s key
        {0.6f, -0.4f, 0},      // 0.2
        {0, 0.49f, 0},         // a step this small never leaves 0
        {1.5f, -1, 0.5f},      // exactly 0.5: not below, kept
        {-1.5f, 1, -0.5f},     // likewise on the negative side
        {0.3f, -1, 0.3f - 1},  // -0.7: kept as the float sum
        {89.7f, 1, 90},        // clamped after the snap
        {-89.7f, -1, -90},     //
    };
    for (const Case& k : cases) {
        camera cam(1024, 512);
        cam.cutPlaneAngle = k.start;
        cam.changeCutPlaneAngle(k.step);
        EXPECT_EQ(cam.cutPlaneAngle, k.want) << k.start << " + " << k.step;
    }
}

TEST(CameraCommands, ModelCyclesPhongCookOrenNayarLambert) {
    camera cam(1024, 512);
    EXPECT_TRUE(cam.addedModels.empty());
    const brdf* expected[] = {cam.cook, cam.orenNayar, cam.lambert, cam.phong, cam.cook};
    for (const brdf* want : expected) {
        press(cam, 'w');
        EXPECT_EQ(cam.currentModel, want);
    }
}

// A program's added models follow Oren-Nayar in the order added, and the cycle starts over at
// Lambert after the last, also when the cycle starts on one of them.
TEST(CameraCommands, AddedModelsJoinTheCycleAfterOrenNayar) {
    camera cam(1024, 512);
    rLambert first, second;
    cam.addedModels = {&first, &second};
    const brdf* expected[] = {cam.cook, cam.orenNayar, &first, &second, cam.lambert, cam.phong};
    for (const brdf* want : expected) {
        press(cam, 'w');
        EXPECT_EQ(cam.currentModel, want);
    }
    cam.currentModel = &first;
    press(cam, 'w');
    EXPECT_EQ(cam.currentModel, &second);
    press(cam, 'w');
    EXPECT_EQ(cam.currentModel, cam.lambert);
}

TEST(CameraCommands, WireframeModeCycles0To1To2) {
    camera cam(1024, 512);
    const int expected[] = {0, 1, 2, 0};
    for (int want : expected) {
        press(cam, 'f');
        EXPECT_EQ(cam.wireframeMode, want);
    }
}

TEST(CameraCommands, LeftViewToggles) {
    camera cam(1024, 512);
    press(cam, 'x');
    EXPECT_TRUE(cam.leftView);
    press(cam, 'x');
    EXPECT_FALSE(cam.leftView);
}

// V's cycle goes through every view and round; x from any 2D view goes to the 3D one and from
// it back to the cut and cylinder plots, as in the viewer.
TEST(CameraCommands, TheLeftViewCyclesAndXKeepsPlotsAnd3D) {
    camera cam(1024, 512);
    const leftHalf cycle[] = {leftHalf::lobe3d, leftHalf::halfDiff, leftHalf::slice,
                              leftHalf::polar,  leftHalf::sphere,   leftHalf::plots,
                              leftHalf::lobe3d};
    for (const leftHalf want : cycle) {
        cam.cycleLeftView();
        EXPECT_EQ(cam.leftHalfView(), want);
        EXPECT_EQ(cam.leftView, want == leftHalf::lobe3d);
    }
    for (const leftHalf from :
         {leftHalf::halfDiff, leftHalf::slice, leftHalf::polar, leftHalf::sphere}) {
        cam.leftView = false;
        cam.planeView = from;
        press(cam, 'x');
        EXPECT_EQ(cam.leftHalfView(), leftHalf::lobe3d) << choiceWords::view(from);
        press(cam, 'x');
        EXPECT_EQ(cam.leftHalfView(), leftHalf::plots) << choiceWords::view(from);
    }
}

// brdfParam hands the number on unchecked: Lambert's one parameter answers to any number.
TEST(CameraCommands, ParamNumbersReachTheModelUnchecked) {
    camera cam(1024, 512);
    cam.currentModel = cam.lambert;
    cam.brdfParam(7, 0.01f);
    EXPECT_EQ(cam.lambert->Kd, 0.6f + 0.01f);
    // The other models were not touched.
    EXPECT_EQ(cam.phong->Kd, 0.6f);
    EXPECT_EQ(cam.orenNayar->Kd, 0.6f);
}

}  // namespace
