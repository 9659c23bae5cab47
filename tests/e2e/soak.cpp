// A soak of the real viewer: starts it under the current X display and sends it thousands of
// random but reproducible input events through the XTEST extension, as a user's keyboard and
// mouse would: keys bound and unbound, Alt-digits, the frame-rate counter on and off, and drags
// of every button with every modifier. Then checks that the viewer is alive, that its resident
// memory did not grow beyond a small bound between the first and the last thousand events, and
// that Escape ends it with status 0.
//
// Usage: soak PATH_TO_LOBESCOPE [EVENTS] [SEED]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

Display* dpy = nullptr;
pid_t viewer = -1;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "FAIL: %s\n", why.c_str());
    if (viewer > 0) kill(viewer, SIGKILL);
    std::exit(1);
}

bool alive() {
    return viewer > 0 && waitpid(viewer, nullptr, WNOHANG) == 0;
}

long residentKb() {
    std::ifstream status("/proc/" + std::to_string(viewer) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    fail("no VmRSS for the viewer");
}

Window findWindow(Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = findWindow(children[i], title);
        if (children) XFree(children);
    }
    return found;
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct pointerArea {
    int x0, y0;  // the window's top left corner on the screen
};

void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, CurrentTime);
}

void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
}

void moveTo(const pointerArea& a, int x, int y) {
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), a.x0 + x, a.y0 + y, CurrentTime);
}

// One random event: a key (with Shift now and then, for the upper-case letters that do
// nothing), an Alt-digit, the frame-rate counter's space, or a drag.
void randomEvent(std::mt19937& rng, const pointerArea& a) {
    static const KeySym keys[] = {XK_plus, XK_equal, XK_1, XK_2, XK_3, XK_4,   XK_5, XK_6,
                                  XK_7,    XK_8,     XK_9, XK_0, XK_a, XK_z,   XK_q, XK_s,
                                  XK_w,    XK_x,     XK_f, XK_b, XK_k, XK_Left};
    static const KeySym digits[] = {XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_7, XK_8, XK_9};
    std::uniform_int_distribution<int> percent(0, 99), px(10, 1013), py(10, 501);
    const int kind = percent(rng);
    if (kind < 55) {
        const KeySym k = keys[rng() % (sizeof keys / sizeof keys[0])];
        const bool shift = percent(rng) < 10;
        if (shift) key(XK_Shift_L, true);
        tap(k);
        if (shift) key(XK_Shift_L, false);
    } else if (kind < 70) {
        key(XK_Alt_L, true);
        tap(digits[rng() % 9]);
        key(XK_Alt_L, false);
    } else if (kind < 72) {
        tap(XK_space);
    } else {
        // Every button with every mix of Shift, Ctrl and Alt held at the press.
        const unsigned button = 1 + rng() % 3;
        const int mods = rng() % 8;
        moveTo(a, px(rng), py(rng));
        if (mods & 1) key(XK_Shift_L, true);
        if (mods & 2) key(XK_Control_L, true);
        if (mods & 4) key(XK_Alt_L, true);
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        const int moves = 1 + rng() % 5;
        for (int m = 0; m < moves; ++m) moveTo(a, px(rng), py(rng));
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
        if (mods & 4) key(XK_Alt_L, false);
        if (mods & 2) key(XK_Control_L, false);
        if (mods & 1) key(XK_Shift_L, false);
        // Keys go to the window under the pointer when there is no window manager.
        moveTo(a, 300, 250);
    }
    XSync(dpy, False);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak PATH_TO_LOBESCOPE [EVENTS] [SEED]\n");
        return 2;
    }
    const int events = argc > 2 ? std::atoi(argv[2]) : 4000;
    const unsigned seed = argc > 3 ? unsigned(std::atoi(argv[3])) : 20261222u;
    dpy = XOpenDisplay(nullptr);
    if (!dpy) fail("no X display");
    int ev, err, major, minor;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) fail("the X server has no XTEST");
    if (findWindow(DefaultRootWindow(dpy), "Lobescope")) fail("another Lobescope window is open");

    viewer = fork();
    if (viewer == 0) {
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    Window win = 0;
    for (int i = 0; i < 200 && !win; ++i, pause(50)) {
        if (!alive()) fail("the viewer did not start");
        win = findWindow(DefaultRootWindow(dpy), "Lobescope");
    }
    if (!win) fail("no window titled Lobescope within 10 s");
    pause(500);
    pointerArea area{0, 0};
    Window child;
    XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &area.x0, &area.y0, &child);
    moveTo(area, 300, 250);

    std::mt19937 rng(seed);
    long firstKb = 0;
    for (int i = 1; i <= events; ++i) {
        randomEvent(rng, area);
        pause(1);
        if (i % 250 == 0 && !alive()) fail("the viewer died by event " + std::to_string(i));
        if (i == 1000) {
            pause(300);
            firstKb = residentKb();
        }
    }
    pause(300);
    if (!alive()) fail("the viewer died during the events");
    const long lastKb = residentKb();
    std::printf(
        "%d events, seed %u: resident memory %ld kB after the first thousand, %ld kB "
        "after the last\n",
        events, seed, firstKb, lastKb);
    // The driver compiles shader variants for new state early on; after that, memory must
    // stay put. A leak of one small allocation per event would pass 3000 events over this.
    const long boundKb = 8 * 1024;
    if (lastKb - firstKb > boundKb) {
        fail("resident memory grew by " + std::to_string(lastKb - firstKb) + " kB");
    }

    moveTo(area, 300, 250);
    tap(XK_Escape);
    XSync(dpy, False);
    int status = 0;
    for (int i = 0; i < 100; ++i, pause(50)) {
        const pid_t done = waitpid(viewer, &status, WNOHANG);
        if (done == viewer) {
            viewer = -1;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                fail("Escape did not end it with 0");
            std::printf("Escape ended the viewer with status 0\n");
            return 0;
        }
    }
    fail("the viewer did not end within 5 s of Escape");
}
