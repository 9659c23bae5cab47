#ifndef LOBESCOPE_TESTS_SUPPORT_START_CAMERA_H
#define LOBESCOPE_TESTS_SUPPORT_START_CAMERA_H

#include "viewer/camera.h"

// Every field a frame reads, except the window size, back at the value the viewer starts with;
// the counter off and the display options off.
inline void resetToStart(camera& c) {
    c.viewRotZ = 0;
    c.viewRotX = -45;
    c.viewDistance = 1.7f;
    c.incidentTheta = 30;
    c.incidentPhi = 180;
    c.brdfScale = 1;
    c.seeFps = false;
    c.wireframeMode = 2;
    c.leftView = false;
    c.planeView = leftHalf::plots;
    c.thetaD = 45;
    c.thetaH = 0;
    c.phiD = 90;
    c.exposure = 0;
    c.sliceAxis = thetaHAxis::sqrtSpacing;
    c.sliceColours = colourMap::grey;
    c.cutPlaneAngle = 0;
    c.cylPlaneAngle = 30;
    c.currentModel = c.phong;
    c.display = displayOptions();
}

// One viewer for the whole test binary, as in the program: its models live until the process
// ends. Every call puts it back to the start state at 1024 x 512. In a binary that draws, the
// first call must come after the window exists.
inline camera& startCamera() {
    static camera* cam = new camera(1024, 512);
    cam->width = 1024;
    cam->height = 512;
    resetToStart(*cam);
    return *cam;
}

#endif
