/*
 * Sets up the GLUT window, then its callbacks, which GLUT attaches to the current window.
 */
#include "app/viewer_window.h"

#include <GL/glut.h>

#include "app/callbacks.h"

int createViewerWindow(int width, int height, const drawingPath& path, int x, int y) {
    // These three settings apply to windows created afterwards, so they must precede
    // glutCreateWindow.
    glutInitWindowSize(width, height);
    glutInitWindowPosition(x, y);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    WINDESC = glutCreateWindow("Lobescope");

    glutDisplayFunc(drawScene);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(keyboardSpecial);
    glutMouseFunc(mouseClick);
    glutMotionFunc(mouseMove);

    setIdleCallback(idle);
    setDrawingPath(path);
    return WINDESC;
}
