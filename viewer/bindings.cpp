#include "viewer/bindings.h"

#include <GL/glut.h>

#include <cstdlib>

namespace {
// X turns Ctrl+3 (and Ctrl+[) into the Escape character and Ctrl+2, Ctrl+4 ... Ctrl+8 into other
// control characters; only Ctrl+1 and Ctrl+9 arrive as digits. So that a digit held with Ctrl
// does one thing a user can predict, nothing, and Ctrl+3 does not end the program, a key held
// with Ctrl neither quits nor steps a parameter. Escape alone still quits.
bool ignoredWithCtrl(unsigned char key, int modifiers) {
    return (modifiers & GLUT_ACTIVE_CTRL) && (key == 27 || (key >= '1' && key <= '9'));
}

bool displayKeys = false;

// True when the key is a display key and display keys are on; the command has then run.
// X sends Shift+[ and Shift+] as { and } on a US layout, and as [ and ] with Shift held on
// layouts that keep the bracket: both turn by 15 degrees.
bool displayKeyCommand(camera& cam, unsigned char key, int modifiers) {
    if (!displayKeys) return false;
    const float turn = (modifiers & GLUT_ACTIVE_SHIFT) ? 15.0f : 1.0f;
    switch (key) {
        case '[':
            cam.changeAzimuth(-turn);
            return true;
        case ']':
            cam.changeAzimuth(turn);
            return true;
        case '{':
            cam.changeAzimuth(-15);
            return true;
        case '}':
            cam.changeAzimuth(15);
            return true;
        case ',':
            cam.changeEnvRotate(-15);
            return true;
        case '.':
            cam.changeEnvRotate(15);
            return true;
        case 'C':
            cam.cycleWeight();
            return true;
        case 'L':
            cam.toggleLog();
            return true;
        case 'B':
            cam.swapMaterials();
            return true;
        case 'V':
            cam.cycleLeftView();
            return true;
        default:
            return false;
    }
}
}  // namespace

void setDisplayKeysEnabled(bool enabled) {
    displayKeys = enabled;
}

bool displayKeysEnabled() {
    return displayKeys;
}

keyResult keyCommand(camera& cam, unsigned char key, int modifiers) {
    if (ignoredWithCtrl(key, modifiers)) return keyResult::redisplay;
    if (displayKeyCommand(cam, key, modifiers)) return keyResult::redisplay;
    switch (key) {
        case 27:
            return keyResult::quit;
        case ' ':
            cam.toggleSeeFps();
            break;
        case '+':
            cam.changeIncidentAngle(1);
            break;
        case '=':
            cam.changeIncidentAngle(-1);
            break;
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            const char digit[2] = {static_cast<char>(key), '\0'};
            const float step = (modifiers & GLUT_ACTIVE_ALT) ? -0.01f : 0.01f;
            cam.brdfParam(std::atoi(digit), step);
            break;
        }
        case 'a':
            cam.changeCylPlaneAngle(-1);
            break;
        case 'z':
            cam.changeCylPlaneAngle(1);
            break;
        case 'q':
            cam.changeCutPlaneAngle(-1);
            break;
        case 's':
            cam.changeCutPlaneAngle(1);
            break;
        case 'w':
            cam.changeModel();
            break;
        case 'x':
            cam.toggleLeftView();
            break;
        case 'f':
            cam.toggleWireframe();
            break;
        default:
            break;
    }
    return keyResult::redisplay;
}

unsigned char mouseModeFor(int button, int modifiers) {
    const bool shift = modifiers & GLUT_ACTIVE_SHIFT;
    const bool ctrl = modifiers & GLUT_ACTIVE_CTRL;
    switch (button) {
        case GLUT_LEFT_BUTTON:
            return shift ? 2 : ctrl ? 3 : 1;
        case GLUT_RIGHT_BUTTON:
            return shift ? 4 : 3;
        case GLUT_MIDDLE_BUTTON:
            // The light's azimuth, where the display keys are on.
            return displayKeys ? 5 : 0;
        default:
            return 0;
    }
}

void mouseCommand(camera& cam, int button, int state, int x, int y, int modifiers) {
    if (state == GLUT_UP) {
        cam.mouseRelease(x, y);
        return;
    }
    const unsigned char mode = mouseModeFor(button, modifiers);
    if (mode != 0) cam.mouseClick(x, y, mode);
}
