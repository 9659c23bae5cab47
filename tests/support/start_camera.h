#ifndef LOBESCOPE_TESTS_SUPPORT_START_CAMERA_H
#define LOBESCOPE_TESTS_SUPPORT_START_CAMERA_H

#include "viewer/camera.h"

// One viewer for the whole test binary, as in the program: its models live until the process
// ends. Every call puts the fields the plots read back to their start values. In a binary that
// draws, the first call must come after the window exists.
inline camera& startCamera() {
    static camera* cam = new camera(1024, 512);
    cam->width = 1024;
    cam->height = 512;
    cam->incidentTheta = 30;
    cam->incidentPhi = 180;
    cam->brdfScale = 1;
    cam->cutPlaneAngle = 0;
    cam->cylPlaneAngle = 30;
    cam->currentModel = cam->phong;
    cam->display = displayOptions();
    return *cam;
}

#endif
