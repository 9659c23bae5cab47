#include "viewer/text.h"

#include <GL/glu.h>
#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "viewer/camera.h"

namespace {
textObserver observer = nullptr;
characterDrawer drawCharacter = glutBitmapCharacter;
characterMeasure measureCharacter = glutBitmapWidth;
}  // namespace

characterMeasure setCharacterMeasure(characterMeasure measure) {
    const characterMeasure previous = measureCharacter;
    measureCharacter = measure ? measure : glutBitmapWidth;
    return previous;
}

int textWidth(void* font, const char* text) {
    int w = 0;
    for (const char* c = text; *c != '\0'; ++c) w += measureCharacter(font, *c);
    return w;
}

namespace {

// Ends the line that starts at line with as much of text as fits beside "...", then "..."
// after the last character that is not a space; characters already on the line give way when
// "..." would not fit after them.
void cutLine(const char* text, void* font, int width, int used, const char* line, char*& dst,
             const char* end) {
    const int dots = textWidth(font, "...");
    for (const char* c = text; *c != '\0' && dst < end; ++c) {
        const int w = measureCharacter(font, *c);
        if (used + w + dots > width) break;
        *dst++ = *c;
        used += w;
    }
    while (dst > line && (used + dots > width || dst[-1] == ' '))
        used -= measureCharacter(font, *--dst);
    if (used + dots > width) return;
    for (const char* d = "..."; *d != '\0'; ++d) *dst++ = *d;
}

}  // namespace

void wrapText(const char* text, void* font, int width, int lineCount, wrappedText& out) {
    static const char gap[] = "   ";
    const int gapWidth = textWidth(font, gap);
    lineCount = lineCount < 1                       ? 1
                : lineCount > wrappedText::maxLines ? wrappedText::maxLines
                                                    : lineCount;
    // Room is kept for "..." and the line ends.
    const char* const end = out.buffer + sizeof out.buffer - 4 - wrappedText::maxLines;
    char* dst = out.buffer;
    out.lines[0] = dst;
    out.count = 1;
    int used = 0;
    const char* src = text;
    while (*src != '\0') {
        const char* found = std::strstr(src, gap);
        const char* pieceEnd = found ? found : src + std::strlen(src);
        int pieceWidth = 0;
        for (const char* c = src; c < pieceEnd; ++c) pieceWidth += measureCharacter(font, *c);
        const bool empty = dst == out.lines[out.count - 1];
        const int needed = (empty ? 0 : gapWidth) + pieceWidth;
        if (!empty && used + needed > width && out.count < lineCount) {
            *dst++ = '\0';
            out.lines[out.count++] = dst;
            used = 0;
            continue;
        }
        if (used + needed > width || dst + (pieceEnd - src) + 3 > end) {
            // Nothing more fits: the gap before this value and the rest, cut.
            cutLine(empty ? src : src - 3, font, width, used, out.lines[out.count - 1], dst, end);
            break;
        }
        if (!empty)
            for (const char* g = gap; *g != '\0'; ++g) *dst++ = *g;
        for (const char* c = src; c < pieceEnd; ++c) *dst++ = *c;
        used += needed;
        src = found ? found + 3 : pieceEnd;
    }
    *dst = '\0';
}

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

char* formatAzimuth(char* buf, std::size_t size, float azimuth) {
    std::snprintf(buf, size, "Azimuth : %.0f", double(azimuth));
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

namespace {

// The information block's lines: baselines 15 pixels apart, the first 10 above the panel's
// foot; renderBitmapString places a text 10 below the reference height it is given.
float infoLineReference(int line) {
    return static_cast<float>(20 + 15 * line);
}

// How many lines of the block lie wholly below the disk (at least one): the disk's rim, at
// 2 sin(45 degrees) quarter panel widths from its centre, is where they must stop.
int infoLinesBelowDisk(int W, int H) {
    const double rimBottom = H / 2 - 0.5 * W * std::sin(brdfConst::pi / 4);
    const int lines = static_cast<int>(std::floor((rimBottom - 20) / 15)) + 1;
    return lines < 1 ? 1 : lines;
}

}  // namespace

// The viewer's four models draw their parameter line as it is. Any other model's line (the
// companion's further models have up to eight parameters) is wrapped from x = 200 to the
// panel's right edge onto at most three lines of the block, fewer where the disk leaves less
// room, and the display status goes on the first line above them.
void camera::gpuDrawInfo() {
    char text[50];
    glColor3f(0.3f, 0, 0.3f);
    renderBitmapString(10, 10, 35, GLUT_BITMAP_HELVETICA_10,
                       formatIncidentAngle(text, sizeof text, incidentTheta));
    renderBitmapString(10, 10, 20, GLUT_BITMAP_HELVETICA_10,
                       formatBrdfScale(text, sizeof text, brdfScale));
    // Beside the incident angle, only once the light has left the viewer's azimuth of 180, so
    // that a frame at the start azimuth is the viewer's own.
    if (incidentPhi != 180)
        renderBitmapString(110, 10, 35, GLUT_BITMAP_HELVETICA_10,
                           formatAzimuth(text, sizeof text, incidentPhi));
    // The left half's name where it is one of the further views, which the viewer never shows.
    const leftHalf view = leftHalfView();
    if (view != leftHalf::plots && view != leftHalf::lobe3d) {
        std::snprintf(text, sizeof text, "View : %s", choiceWords::view(view));
        renderBitmapString(110, 10, 20, GLUT_BITMAP_HELVETICA_10, text);
    }
    const int W = width / 2;
    const int room = infoLinesBelowDisk(W, height);
    int statusLine = 2;
    wrappedText lines;
    if (currentModel == lambert || currentModel == phong || currentModel == cook ||
        currentModel == orenNayar) {
        // The model's own buffer, drawn as it is.
        renderBitmapString(200, 10, 20, GLUT_BITMAP_HELVETICA_10, currentModel->paramValues());
    } else {
        const int most = room - (display.anyOn() ? 1 : 0);
        wrapText(currentModel->paramValues(), GLUT_BITMAP_HELVETICA_10, W - 200 - 4,
                 most < 1   ? 1
                 : most > 3 ? 3
                            : most,
                 lines);
        // Read from the top: the first line highest, the last beside the scale.
        for (int k = 0; k < lines.count; ++k)
            renderBitmapString(200, 10, infoLineReference(lines.count - 1 - k),
                               GLUT_BITMAP_HELVETICA_10, lines.lines[k]);
        if (lines.count > statusLine) statusLine = lines.count;
    }
    if (display.anyOn()) {
        char status[700];
        wrapText(displayStatusText(status, sizeof status, display), GLUT_BITMAP_HELVETICA_10,
                 W - 10 - 4, 1, lines);
        renderBitmapString(10, 10, infoLineReference(statusLine), GLUT_BITMAP_HELVETICA_10,
                           lines.lines[0]);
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
    if (display.markOverflow && overflowRecord::any()) {
        char mark[64];
        std::snprintf(mark, sizeof mark, "%s", overflowMark);
        // Red, above the other lines, where it is seen at once.
        glColor3f(1, 0, 0);
        renderBitmapString(10, 10, 80, GLUT_BITMAP_HELVETICA_10, mark);
        glColor3f(0.3f, 0, 0.3f);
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
