#include "viewer/text.h"

#include <GL/glu.h>
#include <GL/glut.h>

#include <cstdio>

#include "viewer/camera.h"

namespace {
textObserver observer = nullptr;
characterDrawer drawCharacter = glutBitmapCharacter;
}  // namespace

void setTextObserver(textObserver o) {
    observer = o;
}

characterDrawer setCharacterDrawer(characterDrawer drawer) {
    const characterDrawer previous = drawCharacter;
    drawCharacter = drawer ? drawer : glutBitmapCharacter;
    return previous;
}

void renderBitmapString(float x, float y, float h, void* font, char* text) {
    glRasterPos2f(x, h - y);
    if (observer) observer(x, h - y, text);
    for (char* c = text; *c != '\0'; ++c) drawCharacter(font, *c);
}

char* formatIncidentAngle(char* buf, std::size_t size, float incidentTheta) {
    std::snprintf(buf, size, "Incident angle : %2.0f", double(incidentTheta));
    return buf;
}

char* formatBrdfScale(char* buf, std::size_t size, float brdfScale) {
    std::snprintf(buf, size, "BRDF scale : %2.2f", double(brdfScale));
    return buf;
}

void fpsStart(fpsCounter& c, int32_t now) {
    c.started = true;
    c.timebase = now - 1;
}

void fpsFrame(fpsCounter& c, int32_t now) {
    c.frame += 1;
    const int32_t elapsed = now - c.timebase;
    if (elapsed > 1000) {
        std::snprintf(c.sTime, sizeof c.sTime, "fps: %4.2f", c.frame * 1000.0 / elapsed);
        c.timebase = now;
        c.frame = 0;
    }
}

void camera::gpuDrawInfo() {
    char text[50];
    glColor3f(0.3f, 0, 0.3f);
    renderBitmapString(10, 10, 35, GLUT_BITMAP_HELVETICA_10,
                       formatIncidentAngle(text, sizeof text, incidentTheta));
    renderBitmapString(10, 10, 20, GLUT_BITMAP_HELVETICA_10,
                       formatBrdfScale(text, sizeof text, brdfScale));
    // The model's own buffer, drawn as it is.
    renderBitmapString(200, 10, 20, GLUT_BITMAP_HELVETICA_10, currentModel->paramValues());
    if (display.anyOn()) {
        char status[700];
        renderBitmapString(10, 10, 50, GLUT_BITMAP_HELVETICA_10,
                           displayStatusText(status, sizeof status, display));
    }
    if (display.notice) {
        const char* line = display.notice();
        if (line && *line) {
            // The bitmap text takes a writable buffer; the line is copied, cut to fit it.
            char notice[512];
            std::snprintf(notice, sizeof notice, "%s", line);
            renderBitmapString(10, 10, 65, GLUT_BITMAP_HELVETICA_10, notice);
        }
    }
}

void camera::displayFps() {
    static fpsCounter counter;
    if (!counter.started) fpsStart(counter, glutGet(GLUT_ELAPSED_TIME));
    glColor3f(0, 0, 0);
    glViewport(0, 0, width, height);
    fpsFrame(counter, glutGet(GLUT_ELAPSED_TIME));

    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);

    // Lighting is on at this point of the frame; with it on, the raster colour would come from
    // the lights and materials instead of the black set above.
    glDisable(GL_LIGHTING);
    renderBitmapString(width / 2 + 20, 10, height - 50, GLUT_BITMAP_HELVETICA_10, counter.sTime);
    glRasterPos2f(0, 0);
    glEnable(GL_LIGHTING);

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
