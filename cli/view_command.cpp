#include <GL/glut.h>
#include <X11/Xlib.h>  // CLI11 stays out of this file: Xlib defines Success as a macro

#include <cstdlib>

#include "app/callbacks.h"
#include "app/viewer_window.h"
#include "cli/command.h"
#include "viewer/allocator.h"
#include "viewer/bindings.h"

namespace {

// freeglut ends the process with its own message when it cannot open the display; asking X
// first gives the one-line message and status of every other failure.
bool displayOpens(std::string& error) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        error = "view needs an X display, and DISPLAY is not set";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "view cannot open the X display '" + std::string(name) + "'";
        return false;
    }
    XCloseDisplay(display);
    return true;
}

class viewCommand : public command {
  public:
    void addOptions(CLI::App&) override {}

    int run() override {
        std::string error;
        camera* cam = newStateViewer(state, error);
        if (!cam) return stateError(error);
        if (!displayOpens(error)) return failure(error);

        // The viewer's own start-up, with the window of the state's size and the state's
        // viewer in place of a new one. GLUT sees no arguments of this program.
        keepFrameMemoryMapped();
        int argc = 1;
        char name[] = "lobescope-cli";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        // The same pixels as the viewer's, drawn from arrays with every value evaluated once.
        createViewerWindow(cam->width, cam->height, arrayPath);
        cam->gpuInit();
        CAMERA = cam;
        // C, L and B (weight, log, swap) act in this window; the viewer leaves them unbound.
        setDisplayKeysEnabled(true);
        glutMainLoop();
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeViewCommand() {
    return std::make_unique<viewCommand>();
}
