#ifndef LOBESCOPE_GEOM_LOBE_ARRAYS_H
#define LOBESCOPE_GEOM_LOBE_ARRAYS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "brdf/fr_batch.h"
#include "geom/brdf_geom.h"

// The 3D lobe of brdfGeom as shared vertices: the same adaptive subdivision with the same
// decisions, the same triangles in the same order with the same corner values, but every
// distinct corner direction (told apart by the exact bits of its unit vector) is evaluated
// once, and the triangles go to GL from arrays. The subdivision runs one depth at a time, so
// that the new corners of a whole depth are evaluated in one batch.
//
// Nothing outlives one lobe: build fills the arrays afresh from the model, and the solid and the
// wireframe passes of one frame draw the same arrays.
struct lobeArrays {
    std::vector<pVect> directions;  // unit outgoing directions, one per distinct corner
    std::vector<pVect> points;      // the lobe point of each (lobeSubdivision::lobePoint)
    std::vector<uint32_t> corners;  // three indices per triangle, in drawing order
    std::size_t evaluations = 0;    // model values the last build asked for

    std::size_t triangles() const { return corners.size() / 3; }
    void build(brdf& model, const pVect& in, float scale, const brdfGeom::radiusMap* mapping,
               frBatch evaluate);
    // One pass, mode 9 (solid) or 2 (wireframe), with the GL state of brdfGeom::drawIcosaedre
    // around it: the pixels of drawIcosaedre's pass, and the current normal left at the last
    // corner's, as immediate mode leaves it. The wireframe's points are the solid's lifted.
    void gpuDraw(unsigned char mode, const float* wireColour = nullptr);

  private:
    struct node {
        pVect a, b, c;       // the corners as the parent hands them on, before normalising
        uint32_t corner[3];  // their indices in directions
        uint32_t first;      // a split triangle's first child in the next depth
        bool leaf;
    };
    // The index of the corner of direction u, appended when it is new.
    uint32_t cornerOf(const pVect& u);
    void growSlots();
    void drawIndexed(unsigned char mode);
    void emit(std::size_t depth, std::size_t i);

    // Open addressing over the directions' bits: a slot holds a direction's index, or none.
    std::vector<uint32_t> slots_;
    std::vector<std::vector<node>> depths_;  // depths_[k]: the triangles of depth k + 3
    std::vector<float> values_;
    std::vector<pVect> lifted_;
    std::vector<uint32_t> order_;  // the indices of one pass as GL is given them
};

#endif
