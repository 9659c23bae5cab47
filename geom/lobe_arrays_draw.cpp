#include <GL/gl.h>

#include "geom/lobe_arrays.h"

static_assert(sizeof(pVect) == 3 * sizeof(float), "pVect arrays are GL's float triples");

void lobeArrays::gpuDraw(unsigned char mode, const float* wireColour) {
    lobeSubdivision::gpuBeginPass(mode, wireColour);
    if (!corners.empty()) {
        const pVect* p = points.data();
        if (mode == GL_LINE_LOOP) {
            lifted_ = points;
            for (pVect& q : lifted_) q *= lobeSubdivision::wireLift;
            p = lifted_.data();
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, p);
        glNormalPointer(GL_FLOAT, 0, directions.data());
        drawIndexed(mode);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        // After drawing from a normal array the current normal is undefined; immediate mode
        // leaves the last corner's.
        const pVect& last = directions[corners.back()];
        glNormal3f(last.x, last.y, last.z);
    }
    lobeSubdivision::gpuEndPass(mode);
}

// Indexed drawing, so that llvmpipe transforms and lights each distinct corner once. Mesa draws
// a polygon of three corners (a, b, c) as the triangle (b, c, a) and a line loop as its three
// segments; the triangles and segments below are those, which give the same pixels.
void lobeArrays::drawIndexed(unsigned char mode) {
    const std::size_t n = triangles();
    order_.resize(mode == GL_LINE_LOOP ? 6 * n : 3 * n);
    uint32_t* o = order_.data();
    for (std::size_t t = 0; t < n; ++t) {
        const uint32_t a = corners[3 * t], b = corners[3 * t + 1], c = corners[3 * t + 2];
        if (mode == GL_LINE_LOOP) {
            *o++ = a, *o++ = b, *o++ = b, *o++ = c, *o++ = c, *o++ = a;
        } else {
            *o++ = b, *o++ = c, *o++ = a;
        }
    }
    glDrawElements(mode == GL_LINE_LOOP ? GL_LINES : GL_TRIANGLES,
                   static_cast<GLsizei>(order_.size()), GL_UNSIGNED_INT, order_.data());
}
