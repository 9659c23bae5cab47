#include <GL/gl.h>

#include "geom/brdf_geom.h"

// The GL half of brdfGeom: the passes' state and the immediate-mode triangles. The subdivision
// itself is GL-free (brdf_geom.cpp); drawing is a walk whose sink is GL.

static_assert(lobeSubdivision::solidMode == GL_POLYGON, "the solid pass is drawn as polygons");
static_assert(lobeSubdivision::wireMode == GL_LINE_LOOP, "the wireframe is drawn as line loops");

namespace {

// The solid lobe's material: a translucent orange with a tight highlight.
const GLfloat solidDiffuse[4] = {0.7f, 0.5f, 0.2f, 0.7f};
const GLfloat solidSpecular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
const GLfloat solidShininess = 100.0f;

// Every finished triangle as its own immediate-mode primitive of the drawing's mode.
class immediateTriangles : public brdfGeom::triangleSink {
  public:
    explicit immediateTriangles(unsigned char m) : mode(m) {}
    void triangle(const pVect u[3], const pVect p[3]) override {
        // The normal is the direction on the sphere, not the lobe's own: the lobe is lit like
        // a sphere, its brightness showing the direction only.
        glBegin(mode);
        for (int k = 0; k < 3; ++k) {
            glNormal3f(u[k].x, u[k].y, u[k].z);
            glVertex3f(p[k].x, p[k].y, p[k].z);
        }
        glEnd();
    }

  private:
    unsigned char mode;
};

// Draws with GL for the time of one call unless a sink is already set, which then keeps the
// triangles, as the header promises.
class drawingScope {
  public:
    explicit drawingScope(brdfGeom& g) : geom(g), was(g.sink), gl(g.drawMode) {
        if (geom.sink == nullptr) geom.sink = &gl;
    }
    ~drawingScope() { geom.sink = was; }
    drawingScope(const drawingScope&) = delete;
    drawingScope& operator=(const drawingScope&) = delete;

  private:
    brdfGeom& geom;
    brdfGeom::triangleSink* was;
    immediateTriangles gl;
};

}  // namespace

namespace lobeSubdivision {

void gpuBeginPass(unsigned char mode, const float* wireColour) {
    if (mode == GL_POLYGON) {
        // Blending stays on afterwards: the blend function is fixed at start-up and later
        // frames rely on it being enabled once the solid lobe has been drawn.
        glEnable(GL_BLEND);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, solidDiffuse);
        glMaterialfv(GL_FRONT, GL_SPECULAR, solidSpecular);
        glMaterialf(GL_FRONT, GL_SHININESS, solidShininess);
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHTING);
        if (wireColour != nullptr) {
            glColor3f(wireColour[0], wireColour[1], wireColour[2]);
        } else {
            glColor3f(0.0f, 0.0f, 0.0f);
        }
    }
}

void gpuEndPass(unsigned char mode) {
    if (mode == GL_LINE_LOOP) glEnable(GL_LIGHTING);
}

}  // namespace lobeSubdivision

void brdfGeom::drawIcosaedre(brdf* m, const pVect& in, float s, unsigned char mode,
                             const float* wireColour) {
    model = m;
    incident = in;
    scale = s;
    drawMode = mode;
    lobeSubdivision::gpuBeginPass(drawMode, wireColour);
    {
        drawingScope gl(*this);
        splitFaces();
    }
    lobeSubdivision::gpuEndPass(drawMode);
}

void brdfGeom::drawTrianglesSemiIco(const pVect& a, const pVect& b, const pVect& c) {
    drawingScope gl(*this);
    splitHalf(a, b, c);
}

void brdfGeom::drawTriangleSub(const pVect& a, const pVect& b, const pVect& c, int depth) {
    drawingScope gl(*this);
    splitTriangle(a, b, c, depth);
}
