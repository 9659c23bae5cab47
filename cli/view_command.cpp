#include <GL/glut.h>
#include <X11/Xlib.h>  // CLI11 stays out of this file: Xlib defines Success as a macro

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/viewer_window.h"
#include "cli/command.h"
#include "cli/model_file_watch.h"
#include "cli/view_options.h"
#include "viewer/allocator.h"
#include "viewer/bindings.h"

namespace {

// freeglut ends the process with its own message when it cannot open the display; asking X
// first gives the one-line message and status of every other failure. Gives the default
// screen's size in pixels.
bool displayOpens(std::string& error, int& screenWidth, int& screenHeight) {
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
    screenWidth = DisplayWidth(display, DefaultScreen(display));
    screenHeight = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return true;
}

// The largest window view opens is the X screen. X itself makes a window of any size up to
// 32767 and GL draws up to GL_MAX_VIEWPORT_DIMS (16384 with Mesa's rasterisers), both above the
// 8192 --size takes; but what lies beyond the screen is never seen, and a window manager shrinks
// such a window to the screen while the frame keeps the layout of the size asked for. So a size
// beyond the screen is refused as usage, and a window that fits is placed where it is seen
// whole: at the viewer's (200, 30) when it fits there, nearer the corner otherwise.
int refuseBeyondScreen(int width, int height, int screenWidth, int screenHeight) {
    if (width <= screenWidth && height <= screenHeight) return exitOk;
    return usageError("--size " + std::to_string(width) + "x" + std::to_string(height) +
                      ": the window must fit on the X screen, " + std::to_string(screenWidth) +
                      "x" + std::to_string(screenHeight) + " pixels");
}

// ---- model files followed while the window is open ----

// Material A's and B's files, when they come from files.
std::vector<std::unique_ptr<modelFileWatch>> watches;

// How often the files are looked at: a change is on screen within this and the time to read
// and check the file (milliseconds), well inside half a second.
constexpr unsigned watchPeriodMs = 100;

void watchTimer(int) {
    bool redraw = false;
    for (auto& w : watches) redraw = w->poll() || redraw;
    if (redraw) glutPostRedisplay();
    glutTimerFunc(watchPeriodMs, watchTimer, 0);
}

// The info block's notice: each followed file's error, else its count of values drawn as 0 in
// the frame just drawn, while the model is shown.
const char* watchNotice() {
    static std::string text;
    text.clear();
    for (const auto& w : watches) {
        std::string line;
        const bool shown =
            w->model() == CAMERA->currentModel || w->model() == CAMERA->display.compare;
        if (!w->error().empty()) {
            line = w->error() + " (the last good model is shown)";
        } else if (shown && w->model()->badValues() > 0) {
            line = w->model()->path() + ": " + std::to_string(w->model()->badValues()) +
                   " values negative, infinite or NaN, drawn as 0";
        }
        if (!line.empty()) text += (text.empty() ? "" : "   ") + line;
    }
    // The block is half the window wide; a longer text is cut rather than run past its edge.
    const std::size_t room = CAMERA->width / 2 > 40 ? (CAMERA->width / 2 - 20) / 5 : 4;
    if (text.size() > room) text = text.substr(0, room - 3) + "...";
    return text.c_str();
}

// Each frame counts its own values drawn as 0. While the environment-lit sphere is short of
// its samples, every frame asks for the next, each taking one more round of them.
void viewFrame() {
    for (auto& w : watches) w->model()->resetBadValues();
    drawScene();
    if (CAMERA->environmentRefining()) glutPostRedisplay();
}

void followModelFiles(const stateArgs& state, const stateViewer& viewer) {
    camera& cam = *viewer;
    if (fileModel* a = viewer.modelFile)
        watches.push_back(
            std::make_unique<modelFileWatch>(*lastGiven(state, "model-file"), cam, a));
    if (fileModel* b = viewer.compareModelFile)
        watches.push_back(
            std::make_unique<modelFileWatch>(*lastGiven(state, "compare-model-file"), cam, b));
    if (watches.empty()) return;
    cam.display.notice = watchNotice;
    glutTimerFunc(watchPeriodMs, watchTimer, 0);
}

class viewCommand : public command {
  public:
    void addOptions(CLI::App& app) override { addViewKeysHelp(app); }

    // The state, then the window's size against the screen, before any file is read.
    int check() override {
        int width = 0, height = 0;
        if (const int status = reportState(checkStateArgs(state, files, &width, &height)))
            return status;
        std::string error;
        int screenWidth = 0, screenHeight = 0;
        // A display that does not open is a failure, reported by run.
        if (!displayOpens(error, screenWidth, screenHeight)) return exitOk;
        return refuseBeyondScreen(width, height, screenWidth, screenHeight);
    }

    int run() override {
        stateStatus status;
        stateViewer cam = newStateViewer(state, files, status);
        if (!cam) return reportState(status);
        std::string error;
        int screenWidth = 0, screenHeight = 0;
        if (!displayOpens(error, screenWidth, screenHeight)) return failure(error);

        // The viewer's own start-up, with the window of the state's size and the state's
        // viewer in place of a new one. GLUT sees no arguments of this program.
        keepFrameMemoryMapped();
        int argc = 1;
        char name[] = "lobescope-cli";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        // The same pixels as the viewer's, drawn from arrays with every value evaluated once.
        const int x = std::min(viewerWindowX, screenWidth - cam->width);
        const int y = std::min(viewerWindowY, screenHeight - cam->height);
        createViewerWindow(cam->width, cam->height, arrayPath, x, y);
        cam->gpuInit();
        // The window's viewer and its models, until the process ends.
        const stateViewer* window = new stateViewer(std::move(cam));
        CAMERA = window->cam.get();
        // C, L and B (weight, log, swap) act in this window; the viewer leaves them unbound.
        setDisplayKeysEnabled(true);
        CAMERA->refineByRounds = true;
        glutDisplayFunc(viewFrame);
        followModelFiles(state, *window);
        glutMainLoop();
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeViewCommand() {
    return std::make_unique<viewCommand>();
}
