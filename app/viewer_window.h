#ifndef LOBESCOPE_APP_VIEWER_WINDOW_H
#define LOBESCOPE_APP_VIEWER_WINDOW_H

#include "viewer/drawing_path.h"

// After glutInit: creates the viewer's window (title "Lobescope", at (200, 30), double-buffered
// RGB with depth) of the given size, installs the GLUT callbacks of app/callbacks.h, hands the
// idle callback to the viewer and sets the drawing path its frames take (the viewer's own
// immediate mode unless a program asks for another). Returns the window's GLUT id. The window's
// context is current afterwards: the viewer's GL state is set after this call (camera's
// constructor, or gpuInit), and CAMERA is set before the main loop starts.
int createViewerWindow(int width, int height, const drawingPath& path = immediatePath);

#endif
