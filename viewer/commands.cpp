/*
 * Holds the viewer's start state and the commands that step, cycle or toggle it. Both constructors
 * fill in the same state, and one of them then sets up GL. The commands change state without
 * drawing anything, so their effect shows once a frame is redrawn. toggleSeeFps also reaches into
 * GLUT: it switches the idle callback, using the pointer that setIdleCallback stored earlier.
 */
#include <GL/glut.h>

#include "math/pfloat.h"
#include "viewer/camera.h"

namespace {
void (*installedIdle)() = nullptr;
}

// Only stores the pointer: an idle callback already installed stays until toggleSeeFps is next
// called.
void setIdleCallback(void (*idle)()) {
    installedIdle = idle;
}

// The delegated constructor finishes first, so the state is complete when gpuInit runs.
camera::camera(unsigned short w, unsigned short h) : camera(w, h, withoutGpu()) {
    gpuInit();
}

camera::camera(unsigned short w, unsigned short h, withoutGpu) : geom() {
    lambert = new rLambert();
    phong = new rPhong();
    cook = new rCook();
    orenNayar = new rOrenNayar();
    currentModel = phong;

    viewRotZ = 0;
    viewRotX = -45;
    viewDistance = 1.7f;
    fovY = 45;
    width = w;
    height = h;
    incidentTheta = 30;
    incidentPhi = 180;
    brdfScale = 1;
    mouseX = 0;
    mouseY = 0;
    viewRotZRef = viewRotZ;
    viewRotXRef = viewRotX;
    mouseMode = 0;
    seeFps = false;
    wireframeMode = 2;
    leftView = false;
    planeView = leftHalf::plots;
    const viewState start;
    thetaD = start.thetaD;
    thetaH = start.thetaH;
    phiD = start.phiD;
    sliceAxis = start.sliceAxis;
    sliceColours = start.colours;
    cutPlaneAngle = 0;
    cylPlaneAngle = 30;
}

void camera::changeIncidentAngle(int step) {
    incidentTheta += step;
    incidentTheta = pFloat::max(pFloat::min(incidentTheta, 90), 0);
}

void camera::changeAzimuth(float step) {
    incidentPhi += step;
}

void camera::changeEnvRotate(float step) {
    envRotate += step;
}

// From zero, a step smaller than 0.5 is snapped straight back, so it takes at least that much to
// leave the plane of incidence.
void camera::changeCutPlaneAngle(float step) {
    cutPlaneAngle += step;
    // Snaps the plane of incidence exactly, whatever float residue the steps left.
    if (pFloat::abs(cutPlaneAngle) < 0.5f) cutPlaneAngle = 0;
    cutPlaneAngle = pFloat::max(pFloat::min(cutPlaneAngle, 90), -90);
}

void camera::changeCylPlaneAngle(float step) {
    cylPlaneAngle += step;
    cylPlaneAngle = pFloat::max(pFloat::min(cylPlaneAngle, 90), 1);
}

// The model decides what a parameter number it does not have means.
void camera::brdfParam(int index, float step) {
    currentModel->changeParam(index, step);
}

// Finds the current model by address and moves to the next, the modulo closing the ring: with two
// added models count is 6, so index 5 goes on to (5 + 1) % 6 = 0, lambert.
void camera::changeModel() {
    brdf* const own[] = {lambert, phong, cook, orenNayar};
    const std::size_t count = 4 + addedModels.size();
    const auto at = [&](std::size_t i) { return i < 4 ? own[i] : addedModels[i - 4]; };
    for (std::size_t i = 0; i < count; ++i) {
        if (currentModel == at(i)) {
            currentModel = at((i + 1) % count);
            return;
        }
    }
}

void camera::toggleLeftView() {
    // Leaving the 3D view resets planeView, so going from the polar plot to 3D and back ends at
    // the plots.
    if (leftView) planeView = leftHalf::plots;
    leftView = !leftView;
}

void camera::cycleLeftView() {
    switch (leftHalfView()) {
        case leftHalf::plots:
            leftView = true;
            return;
        case leftHalf::lobe3d:
            // leftHalfView ignores planeView while leftView is on, so both fields have to change
            // here; the cases below run with leftView already off.
            leftView = false;
            planeView = leftHalf::halfDiff;
            return;
        case leftHalf::halfDiff:
            planeView = leftHalf::slice;
            return;
        case leftHalf::slice:
            planeView = leftHalf::polar;
            return;
        case leftHalf::polar:
            planeView = leftHalf::sphere;
            return;
        case leftHalf::sphere:
        default:
            planeView = leftHalf::plots;
            return;
    }
}

void camera::toggleWireframe() {
    wireframeMode = static_cast<uint8_t>((wireframeMode + 1) % 3);
}

void camera::toggleSeeFps() {
    seeFps = !seeFps;
    // While the counter shows, frames follow one another without waiting for events.
    glutIdleFunc(seeFps ? installedIdle : nullptr);
}

void camera::cycleWeight() {
    switch (display.weight) {
        case valueWeight::none:
            display.weight = valueWeight::cosOut;
            break;
        case valueWeight::cosOut:
            display.weight = valueWeight::cosIn;
            break;
        case valueWeight::cosIn:
        default:
            display.weight = valueWeight::none;
            break;
    }
}

void camera::toggleLog() {
    display.log = !display.log;
}

// The current material may then be one outside the model cycle (a measured one, say): the
// cycle key leaves such a model in place, and the digit keys reach its own parameters.
void camera::swapMaterials() {
    if (display.compare == nullptr) return;
    // Only pointers trade places, so each model keeps its own parameter values. The check above
    // keeps currentModel from becoming null.
    brdf* const a = currentModel;
    currentModel = display.compare;
    display.compare = a;
    const char* const label = display.currentLabel;
    display.currentLabel = display.compareLabel;
    display.compareLabel = label;
}
