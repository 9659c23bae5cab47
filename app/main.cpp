#include <GL/glut.h>

#include "app/callbacks.h"
#include "app/viewer_window.h"
#include "viewer/allocator.h"

int main(int argc, char** argv) {
    keepFrameMemoryMapped();
    glutInit(&argc, argv);
    createViewerWindow(1024, 512);
    // After the window exists: the constructor sets GL state in the window's context.
    CAMERA = new camera(1024, 512);

    glutMainLoop();
    return 0;
}
