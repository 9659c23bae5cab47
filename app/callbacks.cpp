/*
 * Passes GLUT events to the viewer through the shared CAMERA, which must be set before the main
 * loop starts, as no callback checks it for null.
 */
#include "app/callbacks.h"

#include <GL/glut.h>

#include <cstdlib>

#include "viewer/bindings.h"

int WINDESC = 0;
camera* CAMERA = nullptr;

void drawScene() {
    CAMERA->gpuDrawScene();
}

void keyboard(unsigned char key, int, int) {
    if (keyCommand(*CAMERA, key, glutGetModifiers()) == keyResult::quit) {
        glutDestroyWindow(WINDESC);
        // Ends the process from inside the callback, since glutMainLoop does not normally return
        // to main.
        std::exit(0);
    }
    glutPostRedisplay();
}

void keyboardSpecial(int, int, int) {
    glutPostRedisplay();
}

void mouseClick(int button, int state, int x, int y) {
    mouseCommand(*CAMERA, button, state, x, y, glutGetModifiers());
    glutPostRedisplay();
}

void mouseMove(int x, int y) {
    CAMERA->mouseMove(x, y);
    glutPostRedisplay();
}

void idle() {
    glutPostRedisplay();
}
