#ifndef LOBESCOPE_VIEWER_STATE_CAMERA_H
#define LOBESCOPE_VIEWER_STATE_CAMERA_H

#include <memory>
#include <vector>

#include "core/session.h"
#include "core/state.h"
#include "viewer/camera.h"

// A core view state (core/state.h) as the viewer's state holder, the camera, made without any
// GL call (camera::withoutGpu): the one way a program that holds a state as a value gets a
// picture or a window of it.
//
// Material A of one of the viewer's own four models is shown through the camera's own instance
// of it (set to the material's parameters), so that the cycle and the parameter keys act on it
// as in the viewer; any other material is a new instance joined to the cycle after the four.
// Material B is an instance of its own. The holder owns every instance, the camera's four
// included, and frees them with it. With autoScale the scale is worked out (core/views.h) in
// ses.
struct stateCamera {
    std::unique_ptr<camera> cam;
    std::vector<std::unique_ptr<brdf>> owned;  // the instances beyond the camera's own four

    stateCamera() = default;
    stateCamera(stateCamera&&) = default;
    stateCamera& operator=(stateCamera&&) = default;
    ~stateCamera();
};
stateCamera cameraOf(const viewState& s, session& ses);

// The view fields of s, all but its materials, set on cam as cameraOf sets them; the scale is
// s.scale whatever autoScale says. The environment is s.envMap as loaded (loadEnvironmentOf).
void setCameraView(const viewState& s, camera& cam);

// The legend's label of a measured material, shown before its (empty) parameter line.
extern const char* const measuredMaterialLabel;

#endif
