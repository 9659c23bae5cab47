#ifndef LOBESCOPE_APP_VIEWER_WINDOW_H
#define LOBESCOPE_APP_VIEWER_WINDOW_H

#include "viewer/drawing_path.h"

// The viewer's window's place on the screen, its upper-left corner in pixels.
constexpr int viewerWindowX = 200;
constexpr int viewerWindowY = 30;

// After glutInit: creates the viewer's window (title "Lobescope", at (x, y), double-buffered
// RGB with depth) of the given size, installs the GLUT callbacks of app/callbacks.h, hands the
// idle callback to the viewer and sets the drawing path its frames take (the viewer's own
// immediate mode unless a program asks for another). Returns the window's GLUT id. The window's
// context is current afterwards: the viewer's GL state is set after this call (camera's
// constructor, or gpuInit), and CAMERA is set before the main loop starts.
int createViewerWindow(int width, int height, const drawingPath& path = immediatePath,
                       int x = viewerWindowX, int y = viewerWindowY);

#endif
