#ifndef LOBESCOPE_TESTS_SUPPORT_PLAIN_WINDOW_H
#define LOBESCOPE_TESTS_SUPPORT_PLAIN_WINDOW_H

#include <GL/freeglut.h>

// After glutInit: a window with the viewer's title and buffers (double-buffered RGB with depth)
// but none of its input callbacks, for tests and benchmarks that draw the frames themselves.
// It is mapped before this returns, so that pixels read back are the window's, and its context
// is current. Returns the window's GLUT id.
inline int openPlainWindow(int width, int height, int x = 200, int y = 30) {
    glutInitWindowSize(width, height);
    glutInitWindowPosition(x, y);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    const int window = glutCreateWindow("Lobescope");
    glutDisplayFunc([] {});
    for (int i = 0; i < 20; ++i) glutMainLoopEvent();
    return window;
}

#endif
