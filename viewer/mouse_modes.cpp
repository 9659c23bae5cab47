#include "math/pfloat.h"
#include "viewer/camera.h"

// Every move formula is evaluated in double precision from the float field and the integer
// pointer difference and stored as float; the clamps then work on the stored value.

void camera::mouseClick(int x, int y, unsigned char mode) {
    // A press during another drag starts the new mode; the old one's release does not run.
    mouseMode = mode;
    switch (mode) {
        case 1:
            mouseClickRotation(x, y);
            break;
        case 2:
            mouseClickDistance(x, y);
            break;
        case 3:
            mouseClickSrcMove(x, y);
            break;
        case 4:
            mouseClickSrcPow(x, y);
            break;
        case 5:
            mouseClickAzimuth(x, y);
            break;
        default:
            break;
    }
}

void camera::mouseMove(int x, int y) {
    switch (mouseMode) {
        case 1:
            mouseMoveRotation(x, y);
            break;
        case 2:
            mouseMoveDistance(x, y);
            break;
        case 3:
            mouseMoveSrcMove(x, y);
            break;
        case 4:
            mouseMoveSrcPow(x, y);
            break;
        case 5:
            mouseMoveAzimuth(x, y);
            break;
        default:
            break;
    }
}

void camera::mouseRelease(int x, int y) {
    switch (mouseMode) {
        case 1:
            mouseReleaseRotation(x, y);
            break;
        case 2:
            mouseReleaseDistance(x, y);
            break;
        case 3:
            mouseReleaseSrcMove(x, y);
            break;
        case 4:
            mouseReleaseSrcPow(x, y);
            break;
        default:
            break;
    }
    mouseMode = 0;
}

void camera::mouseClickRotation(int x, int y) {
    mouseX = x;
    mouseY = y;
    // The release takes these too, but a second button pressed during the drag switches modes
    // without running it; taken here as well, a later rotation never jumps back to the angles of
    // an earlier press.
    viewRotZRef = viewRotZ;
    viewRotXRef = viewRotX;
}

// Measured from the press point and the angles at the press, so coming back restores them.
void camera::mouseMoveRotation(int x, int y) {
    const int dx = x - mouseX;
    const int dy = y - mouseY;
    viewRotZ = static_cast<float>(viewRotZRef + dx / 2.0);
    viewRotX = static_cast<float>(viewRotXRef + dy / 2.0);
    // Keeps the eye above the surface and short of turning the view over.
    viewRotX = pFloat::min(viewRotX, -1);
    viewRotX = pFloat::max(viewRotX, -150);
}

void camera::mouseReleaseRotation(int, int) {
    viewRotZRef = viewRotZ;
    viewRotXRef = viewRotX;
}

void camera::mouseClickDistance(int x, int y) {
    mouseX = x;
    mouseY = y;
}

void camera::mouseMoveDistance(int x, int y) {
    const int dy = y - mouseY;
    viewDistance = static_cast<float>(viewDistance + dy / -20.0);
    if (viewDistance < 0.5f) viewDistance = 0.5f;
    if (viewDistance > 10) viewDistance = 10;
    mouseX = x;
    mouseY = y;
}

void camera::mouseReleaseDistance(int, int) {
    viewRotZRef = viewRotZ;
    viewRotXRef = viewRotX;
}

void camera::mouseClickSrcMove(int x, int y) {
    mouseX = x;
    mouseY = y;
}

// Narrower than the keys' [0, 90]: the first move pulls 90 to 89 and 0 to 0.000001.
void camera::mouseMoveSrcMove(int x, int y) {
    const int dy = y - mouseY;
    incidentTheta = static_cast<float>(incidentTheta + dy / 5.0);
    incidentTheta = pFloat::max(incidentTheta, 0.000001f);
    incidentTheta = pFloat::min(incidentTheta, 89);
    mouseX = x;
    mouseY = y;
}

void camera::mouseReleaseSrcMove(int, int) {}

void camera::mouseClickSrcPow(int x, int y) {
    mouseX = x;
    mouseY = y;
}

void camera::mouseMoveSrcPow(int x, int y) {
    const int dy = y - mouseY;
    brdfScale = static_cast<float>(brdfScale + dy / -50.0);
    brdfScale = pFloat::max(brdfScale, 1);
    mouseX = x;
    mouseY = y;
}

void camera::mouseReleaseSrcPow(int, int) {}

void camera::mouseClickAzimuth(int x, int y) {
    mouseX = x;
    mouseY = y;
}

// Half a degree a pixel of horizontal motion; the vertical motion is left alone.
void camera::mouseMoveAzimuth(int x, int y) {
    const int dx = x - mouseX;
    incidentPhi = static_cast<float>(incidentPhi + dx / 2.0);
    mouseX = x;
    mouseY = y;
}
