#ifndef LOBESCOPE_VIEWER_BINDINGS_H
#define LOBESCOPE_VIEWER_BINDINGS_H

#include "viewer/camera.h"

// The key and mouse bindings as plain functions of what GLUT reports: the key or button, the
// modifier bits of glutGetModifiers and the pointer. The GLUT callbacks only read those and
// call these, then request a redisplay.

enum class keyResult { redisplay, quit };

// Runs the command bound to a key (case-sensitive). Escape asks to quit; every other key,
// bound or not, only asks for a redisplay afterwards.
keyResult keyCommand(camera& cam, unsigned char key, int modifiers);

// The display keys, off unless a program turns them on (the viewer never does, so there they
// stay unbound): 'C' cycles the weight, 'L' toggles the log display, 'B' swaps materials A and
// B, 'V' cycles the left half's view (plots, 3d, halfdiff, slice, polar, sphere), '[' and ']' turn
// the light's azimuth by -1 and +1 degree ('{' and '}', or either bracket with Shift, by 15), ','
// and '.' turn the sphere view's environment by -15 and +15 degrees, and a middle-button drag
// turns the light 0.5 degrees a pixel rightwards. The switch holds for the whole
// process, like the keys of one window.
void setDisplayKeysEnabled(bool enabled);
bool displayKeysEnabled();

// The drag mode a button press selects, or 0 when it selects none (the middle button, unless
// the display keys are on).
unsigned char mouseModeFor(int button, int modifiers);

// A press selects a mode (or nothing); a release of any button ends the current drag.
void mouseCommand(camera& cam, int button, int state, int x, int y, int modifiers);

#endif
