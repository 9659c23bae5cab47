#ifndef LOBESCOPE_VIEWER_DRAWING_PATH_H
#define LOBESCOPE_VIEWER_DRAWING_PATH_H

#include <cstddef>

#include "brdf/fr_batch.h"
#include "geom/brdf_geom.h"

struct diskCell;  // core/plot_directions.h

// How a frame does its dearest work: drawing the 3D lobe and evaluating the samples of the plots
// and the disk. The frame code asks for a lobe and for samples and does not know how they are
// made; the program that makes the GL context chooses, as it chooses the frame end and the
// character drawer. Every path gives the same pixels.

// One lobe of the 3D view: a model under a light, its solid pass, its wireframe pass or both
// (solid first), the wireframe in wireColour (null: black).
struct lobeRequest {
    brdf* model;
    pVect incident;
    float scale;
    const brdfGeom::radiusMap* mapping;  // null: the radius is fr * scale
    bool solid, wire;
    const float* wireColour;
};

struct drawingPath {
    // Draws one lobe. geom is the camera's, for a path that draws through it.
    void (*lobe)(brdfGeom& geom, const lobeRequest& request);
    // Evaluates the samples of the plots and the disk, and the lobe's corners where the lobe
    // drawing asks for them in batches.
    frBatch values;
    // Draws the disk's cells, at the point size set: a point at each cell's centre (px, py),
    // its grey the cell's value (GL clamps it to [0, 1]), in order; the current colour is left
    // at the last cell's grey.
    void (*diskCells)(const diskCell* cells, const float* values, std::size_t count);
};

// The viewer's: every lobe triangle its own immediate-mode primitive, evaluated afresh in each
// pass (brdfGeom::drawIcosaedre), the samples evaluated in order on the frame's thread, and
// each disk cell its own glVertex.
extern const drawingPath immediatePath;
// The companion's: each distinct lobe corner evaluated once per lobe and on all cores, the
// triangles drawn from arrays (geom/lobe_arrays.h), both passes from the same vertices; the
// samples on all cores (frOnAllCores); the disk's cells one glDrawArrays of points.
extern const drawingPath arrayPath;

// The path frames are drawn with: immediatePath until a program sets another. Returns the
// previous one.
drawingPath setDrawingPath(const drawingPath& path);
const drawingPath& currentDrawingPath();

#endif
