#include <GL/glu.h>
#include <GL/glut.h>

#include "math/pfloat.h"
#include "viewer/camera.h"
#include "viewer/drawing_path.h"
#include "viewer/sampling.h"

namespace {
frameEnd endFrame = glutSwapBuffers;
}  // namespace

frameEnd setFrameEnd(frameEnd end) {
    const frameEnd previous = endFrame;
    endFrame = end ? end : glutSwapBuffers;
    return previous;
}

void camera::gpuInit() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Square aspect: the 3D view has the 512 x 512 left half to itself.
    gluPerspective(fovY, 1, 0.1, 10);
    glClearColor(1, 1, 1, 1);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal lets later 2D drawing in the plane z = 0 cover what lies under it.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    const GLfloat ambient0[] = {0.1f, 0.1f, 0.1f, 1};
    const GLfloat diffuse0[] = {0.3f, 0.3f, 0.3f, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    glEnable(GL_LIGHT0);
    const GLfloat ambient1[] = {0, 0, 0, 1};
    const GLfloat diffuse1[] = {1.2f, 1.2f, 1.2f, 1};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHTING);

    // Blending itself is switched on by the solid lobe, the first time it is drawn.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_MODELVIEW);
}

void camera::gpuDrawScene() {
    overflowRecord::clear();
    gpuBeginView();
    const int halfW = width / 2;
    const int halfH = height / 2;
    // The one place the left half's view is chosen.
    switch (leftHalfView()) {
        case leftHalf::lobe3d: {
            glViewport(0, 0, halfW, height);
            gpuLighting();
            gpuDrawSquare();
            gpuDrawInOutDirections();
            const pVect d = lobeIncidentDirection(*this);
            const displayRadius radius(display);
            const brdfGeom::radiusMap* mapping = display.mapsValues() ? &radius : nullptr;
            const drawingPath& path = currentDrawingPath();
            // B's wireframe first: A's translucent solid then shows it through, where one lobe
            // lies inside the other. A's wireframe comes after its solid so that it lies on it.
            if (display.compare)
                path.lobe(geom,
                          {display.compare, d, brdfScale, mapping, false, true, compareColour});
            path.lobe(geom, {currentModel, d, brdfScale, mapping, wireframeMode != 0,
                             wireframeMode % 2 == 0, nullptr});
            break;
        }
        case leftHalf::halfDiff:
            gpuDrawHalfDiffPlots();
            break;
        case leftHalf::slice:
            glViewport(0, 0, halfW, height);
            gpuBeginView2D();
            gpuDrawSlice();
            gpuEndView2D();
            break;
        case leftHalf::polar:
            glViewport(0, 0, halfW, height);
            gpuBeginView2D();
            gpuDrawPolarPlot();
            gpuEndView2D();
            break;
        case leftHalf::sphere:
            glViewport(0, 0, halfW, height);
            gpuBeginView2D();
            gpuDrawSphere();
            gpuEndView2D();
            break;
        case leftHalf::plots:
        default:
            glViewport(0, halfH, halfW, halfH);
            gpuBeginView2D();
            gpuDrawBrdfCutPlane();
            gpuEndView2D();
            glViewport(0, 0, halfW, halfH);
            gpuBeginView2D();
            gpuDrawBrdfCylinderPlane();
            gpuEndView2D();
            break;
    }
    glViewport(halfW, 0, halfW, height);
    gpuBeginView2D();
    gpuDrawBrdfAreaDisk();
    gpuDrawInfo();
    gpuEndView2D();
    gpuEndView();
}

void camera::gpuBeginView() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // Turned about the normal, tilted, pushed away from the eye, then shifted slightly left
    // and down so that the lobe over the long side of the surface sits in the middle.
    glTranslatef(-0.1f, -0.15f, 0);
    glTranslatef(0, 0, -viewDistance);
    glRotatef(viewRotX, 1, 0, 0);
    glRotatef(viewRotZ, 0, 0, 1);
}

void camera::gpuEndView() {
    if (seeFps) displayFps();
    endFrame();
}

void camera::gpuBeginView2D() {
    glDisable(GL_LIGHTING);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The same panel units in every panel, whatever its pixel size: x over half the window,
    // y over its full height.
    gluOrtho2D(0, width / 2, 0, height);
    glMatrixMode(GL_MODELVIEW);
}

void camera::gpuEndView2D() {
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
}

void camera::gpuLighting() {
    pVect p;
    p.setSphereVertex(pFloat::degRad(incidentTheta), pFloat::degRad(incidentPhi), pVect(0, 0, 0),
                      1.5f);
    // w = 0: a directional light shining from the incident direction.
    const GLfloat position0[] = {p.x, p.y, p.z, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, position0);
    const GLfloat position1[] = {0, 0, 5, 1};
    glLightfv(GL_LIGHT1, GL_POSITION, position1);
}

void camera::gpuDrawSquare() {
    const GLfloat diffuse[] = {0.2f, 0.2f, 0.2f, 1};
    const GLfloat specular[] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 0);
    // Just under the plane z = 0 in which the direction lines start; counter-clockwise seen
    // from above, so the surface shows only from above. It reaches further toward +x, the side
    // to which light from azimuth 180 is mirrored.
    glBegin(GL_POLYGON);
    glNormal3f(0, 0, 1);
    glVertex3f(-0.3f, -0.5f, -0.01f);
    glNormal3f(0, 0, 1);
    glVertex3f(1.7f, -0.5f, -0.01f);
    glNormal3f(0, 0, 1);
    glVertex3f(1.7f, 0.5f, -0.01f);
    glNormal3f(0, 0, 1);
    glVertex3f(-0.3f, 0.5f, -0.01f);
    glEnd();
}

void camera::gpuDrawInOutDirections() {
    glDisable(GL_LIGHTING);
    pVect p;
    p.setSphereVertex(pFloat::degRad(incidentTheta), pFloat::degRad(incidentPhi), pVect(0, 0, 0),
                      1);
    glLineWidth(3);
    glColor3f(1, 1, 0);
    glBegin(GL_LINE_LOOP);
    glVertex3f(0, 0, 0);
    glVertex3f(p.x, p.y, p.z);
    glEnd();
    // The mirror direction: the light turned half a revolution about the normal.
    p.x = -p.x;
    p.y = -p.y;
    glColor3f(1, 0, 0);
    glBegin(GL_LINE_LOOP);
    glVertex3f(0, 0, 0);
    glVertex3f(p.x, p.y, p.z);
    glEnd();
    glLineWidth(1);
    glEnable(GL_LIGHTING);
}
