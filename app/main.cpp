#include <GL/glut.h>

#include "app/callbacks.h"
#include "viewer/allocator.h"

int main(int argc, char** argv) {
    keepFrameMemoryMapped();
    glutInit(&argc, argv);
    glutInitWindowSize(1024, 512);
    glutInitWindowPosition(200, 30);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    WINDESC = glutCreateWindow("Lobescope");

    glutDisplayFunc(drawScene);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(keyboardSpecial);
    glutMouseFunc(mouseClick);
    glutMotionFunc(mouseMove);

    setIdleCallback(idle);
    // After the window exists: the constructor sets GL state in the window's context.
    CAMERA = new camera(1024, 512);

    glutMainLoop();
    return 0;
}
