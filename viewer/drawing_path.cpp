#include "viewer/drawing_path.h"

#include <GL/gl.h>

#include <vector>

#include "geom/lobe_arrays.h"
#include "viewer/display.h"
#include "viewer/sampling.h"

namespace {

void drawImmediately(brdfGeom& geom, const lobeRequest& r) {
    geom.mapping = r.mapping;
    if (r.solid) geom.drawIcosaedre(r.model, r.incident, r.scale, GL_POLYGON);
    if (r.wire) geom.drawIcosaedre(r.model, r.incident, r.scale, GL_LINE_LOOP, r.wireColour);
    geom.mapping = nullptr;
}

void drawFromArrays(brdfGeom&, const lobeRequest& r) {
    // Kept so that a frame reuses its memory; every lobe fills it afresh.
    static lobeArrays lobe;
    lobe.build(*r.model, r.incident, r.scale, r.mapping, currentDrawingPath().values);
    for (const pVect& p : lobe.points) {
        const float xyz[3] = {p.x, p.y, p.z};
        overflowRecord::note(xyz, 3);
    }
    if (r.solid) lobe.gpuDraw(GL_POLYGON);
    if (r.wire) lobe.gpuDraw(GL_LINE_LOOP, r.wireColour);
}

void cellsImmediately(const diskCell* cells, const float* values, std::size_t count) {
    glBegin(GL_POINTS);
    for (std::size_t k = 0; k < count; ++k) {
        glColor3f(values[k], values[k], values[k]);
        glVertex2f(cells[k].px, cells[k].py);
    }
    glEnd();
}

void cellsFromArrays(const diskCell* cells, const float* values, std::size_t count) {
    if (count == 0) return;
    // Kept so that a frame allocates nothing once the window size is known.
    static std::vector<float> greys;
    greys.resize(3 * count);
    for (std::size_t k = 0; k < count; ++k)
        greys[3 * k] = greys[3 * k + 1] = greys[3 * k + 2] = values[k];
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // The centres straight from the cells, which hold more than them.
    glVertexPointer(2, GL_FLOAT, sizeof(diskCell), &cells[0].px);
    glColorPointer(3, GL_FLOAT, 0, greys.data());
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // A colour array leaves the current colour undefined; immediate mode leaves the last one.
    glColor3f(values[count - 1], values[count - 1], values[count - 1]);
}

drawingPath path = {drawImmediately, frInOrder, cellsImmediately};

}  // namespace

const drawingPath immediatePath = {drawImmediately, frInOrder, cellsImmediately};
const drawingPath arrayPath = {drawFromArrays, frOnAllCores, cellsFromArrays};

drawingPath setDrawingPath(const drawingPath& p) {
    const drawingPath previous = path;
    path = p;
    return previous;
}

const drawingPath& currentDrawingPath() {
    return path;
}
