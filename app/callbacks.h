#ifndef LOBESCOPE_APP_CALLBACKS_H
#define LOBESCOPE_APP_CALLBACKS_H

#include "viewer/camera.h"

extern int WINDESC;
extern camera* CAMERA;

// The GLUT callbacks. Each reads what only GLUT knows (key, modifiers, pointer), makes one
// call on the viewer and requests a redisplay.
void drawScene();
void keyboard(unsigned char key, int x, int y);
void keyboardSpecial(int key, int x, int y);
void mouseClick(int button, int state, int x, int y);
void mouseMove(int x, int y);
void idle();

#endif
