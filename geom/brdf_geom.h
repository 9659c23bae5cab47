#ifndef LOBESCOPE_GEOM_BRDF_GEOM_H
#define LOBESCOPE_GEOM_BRDF_GEOM_H

#include <functional>

#include "brdf/brdf.h"
#include "math/pvect.h"

// Draws the 3D lobe of a model: the surface at distance fr(incident, -u, n) * scale from the
// origin in every outgoing direction u of the upper hemisphere, for one incident direction.
// The upper half of an icosahedron is split adaptively, on the size of the lobe triangle and
// not of the sphere triangle, between depth 3 and depth 6: 640 to 40,960 triangles. Every
// finished triangle is its own immediate-mode primitive; nothing is kept between drawings.
//
// drawMode is the GL primitive: 9 (GL_POLYGON) for the lit, translucent solid lobe, which
// leaves lighting and blending on; 2 (GL_LINE_LOOP) for the black wireframe, lifted by 0.2 %
// to lie on the solid one, which switches lighting back on after itself. Any other primitive
// is drawn unlit in black and leaves lighting off.
//
// The four fields are the parameters of one drawing: drawIcosaedre overwrites them, and the
// two splitting steps read them while it runs. With a sink set, the splitting steps hand each
// finished triangle to it instead of to GL.
//
// The subdivision and walkIcosaedre need no GL (brdf_geom.cpp); the drawing functions do
// (brdf_geom_draw.cpp) and hand the same triangles to GL.
class brdfGeom {
  public:
    // Receives the finished triangles of a walk in drawing order, each counter-clockwise seen
    // from outside: u holds the unit outgoing directions of the corners, which are also the
    // normals GL is given, and p the lobe points, u[k] * fr(incident, -u[k], n) * scale.
    class triangleSink {
      public:
        virtual void triangle(const pVect u[3], const pVect p[3]) = 0;
        virtual ~triangleSink() {}
    };

    // What the lobe's distance from the origin is made of, when it is not fr * scale: the
    // radius along the unit outgoing direction u for fr = fr(incident, -u, n) and the drawing's
    // scale (a weighted or logarithmic display, say). Returns a distance in lobe units.
    class radiusMap {
      public:
        virtual float radius(float fr, const pVect& in, const pVect& u, float scale) const = 0;
        virtual ~radiusMap() {}
    };

    brdf* model;
    pVect incident;
    unsigned char drawMode;
    float scale;
    triangleSink* sink;        // null while drawing
    const radiusMap* mapping;  // null: the lobe point is u * fr * scale, as it always was

    brdfGeom();
    ~brdfGeom() {}

    // wireColour, when given, is the RGB of the wireframe and of any other unlit primitive in
    // place of black.
    void drawIcosaedre(brdf* m, const pVect& in, float s, unsigned char mode,
                       const float* wireColour = nullptr);
    // The solid lobe's triangles, the very ones drawIcosaedre draws with mode 9 (GL_POLYGON),
    // handed to the sink without any GL call.
    void walkIcosaedre(brdf* m, const pVect& in, float s, triangleSink& out);
    void drawTrianglesSemiIco(const pVect& a, const pVect& b, const pVect& c);
    void drawTriangleSub(const pVect& a, const pVect& b, const pVect& c, int depth);

  private:
    // The walk behind every public splitting step: each finished triangle goes to the sink,
    // which must be set.
    void splitFaces();
    void splitHalf(const pVect& a, const pVect& b, const pVect& c);
    void splitTriangle(const pVect& a, const pVect& b, const pVect& c, int depth);
};

// What every way of drawing the lobe shares: the faces it starts from, how a triangle splits and
// when it is finished, and the GL state of the solid and the wireframe passes. A lobe drawn in
// another way (from arrays, say) with these makes the very triangles of drawIcosaedre.
namespace lobeSubdivision {
using visit = std::function<void(const pVect& a, const pVect& b, const pVect& c)>;
// The triangles of depth 1 in drawing order: the faces of the upper half of the icosahedron,
// each split into four, less the children wholly below the equator.
void forEachFirstTriangle(const visit& triangle);
// The four children of a triangle of the sphere, in drawing order: (a, ab, ac), (ac, ab, bc),
// (ac, bc, c), (ab, b, bc), ab being the arc's midpoint of a and b.
void quarter(const pVect& a, const pVect& b, const pVect& c, pVect (&children)[4][3]);
// Whether the lobe triangle (pa, pb, pc) at this depth is drawn as it is rather than split.
// Depths 1 and 2 always split, depth 6 never does; a NaN edge keeps splitting.
bool finished(const pVect& pa, const pVect& pb, const pVect& pc, int depth);
// The lobe point along unit direction u for the value fr: u * fr * scale, or u times the
// mapping's radius when there is one. The same float steps in every drawing.
pVect lobePoint(const pVect& u, float fr, const pVect& in, float scale,
                const brdfGeom::radiusMap* mapping);
// The wireframe's lift off the solid surface: every wireframe point is the lobe point times it.
extern const float wireLift;
// The two passes' drawing modes, GL_POLYGON and GL_LINE_LOOP, for code that has no GL header.
constexpr unsigned char solidMode = 9;
constexpr unsigned char wireMode = 2;
// The GL state around one pass of mode 9 (solid) or 2 (wireframe), as drawIcosaedre documents.
void gpuBeginPass(unsigned char mode, const float* wireColour);
void gpuEndPass(unsigned char mode);
}  // namespace lobeSubdivision

#endif
