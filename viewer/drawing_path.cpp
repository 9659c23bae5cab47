#include "viewer/drawing_path.h"

#include <GL/gl.h>

#include "geom/lobe_arrays.h"
#include "viewer/display.h"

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

drawingPath path = {drawImmediately, frInOrder};

}  // namespace

const drawingPath immediatePath = {drawImmediately, frInOrder};
const drawingPath arrayPath = {drawFromArrays, frOnAllCores};

drawingPath setDrawingPath(const drawingPath& p) {
    const drawingPath previous = path;
    path = p;
    return previous;
}

const drawingPath& currentDrawingPath() {
    return path;
}
