#include "geom/brdf_geom.h"

#include <GL/gl.h>

#include <cmath>

#include "math/pfloat.h"

namespace {

// The solid lobe's material: a translucent orange with a tight highlight.
const GLfloat solidDiffuse[4] = {0.7f, 0.5f, 0.2f, 0.7f};
const GLfloat solidSpecular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
const GLfloat solidShininess = 100.0f;

// A lobe triangle is small enough when its longest edge is under sqrt(0.001), about 0.03.
const double smallEdgeSquared = 0.001;

// The midpoint of the arc from p to q on the unit sphere.
inline pVect sphereMidpoint(const pVect& p, const pVect& q) {
    pVect m = (p + q) / 2.0f;
    m.normalize();
    return m;
}

// Splits one face into four and keeps the children above the equator. Only b and c can lie
// below it. A corner exactly on the equator counts as above.
void splitHalfFace(const pVect& a, const pVect& b, const pVect& c,
                   const lobeSubdivision::visit& triangle) {
    const pVect mbc = sphereMidpoint(b, c);
    const pVect mac = sphereMidpoint(a, c);
    const pVect mab = sphereMidpoint(a, b);
    triangle(a, mab, mac);
    if (b.z < 0 && c.z < 0) return;
    triangle(mac, mab, mbc);
    triangle(mac, mbc, c);
    if (b.z < 0) return;
    triangle(mab, b, mbc);
}

}  // namespace

namespace lobeSubdivision {

// Pushes the wireframe just off the solid surface drawn in the same frame, so the depth test
// (less-or-equal) lets the lines win over the faces they outline.
const float wireLift = 1.002f;

void forEachFirstTriangle(const visit& triangle) {
    // Polar angles of the two rings: the upper one in double rounded to float, the lower one
    // its mirror formed in double from that float. The azimuth step is pi/5 as a float and its
    // multiples are float products, each rounded once.
    const float tU = static_cast<float>(std::acos(1.0 / std::sqrt(5.0)));
    const float tL = static_cast<float>(brdfConst::pi - double(tU));
    const float step = static_cast<float>(brdfConst::pi / 5.0);
    const pVect T(0.0f, 0.0f);
    const pVect U[5] = {pVect(tU, step * 0.0f), pVect(tU, step * 2.0f), pVect(tU, step * 4.0f),
                        pVect(tU, step * 6.0f), pVect(tU, step * 8.0f)};
    const pVect L[5] = {pVect(tL, step * 1.0f), pVect(tL, step * 3.0f), pVect(tL, step * 5.0f),
                        pVect(tL, step * 7.0f), pVect(tL, step * 9.0f)};

    // The five faces round the top, then the band faces pointing down, then those pointing
    // up; each counter-clockwise seen from outside. The five faces round the bottom lie wholly
    // below the equator and are left out.
    for (int i = 0; i < 5; ++i) splitHalfFace(T, U[i], U[(i + 1) % 5], triangle);
    for (int i = 0; i < 5; ++i) splitHalfFace(U[i], L[i], U[(i + 1) % 5], triangle);
    for (int i = 0; i < 5; ++i) splitHalfFace(U[(i + 1) % 5], L[i], L[(i + 1) % 5], triangle);
}

void quarter(const pVect& a, const pVect& b, const pVect& c, pVect (&children)[4][3]) {
    const pVect mbc = sphereMidpoint(b, c);
    const pVect mac = sphereMidpoint(a, c);
    const pVect mab = sphereMidpoint(a, b);
    const pVect k[4][3] = {{a, mab, mac}, {mac, mab, mbc}, {mac, mbc, c}, {mab, b, mbc}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) children[i][j] = k[i][j];
}

bool finished(const pVect& pa, const pVect& pb, const pVect& pc, int depth) {
    const float m = pFloat::max((pb - pa).sqrNorm(), (pc - pa).sqrNorm(), (pc - pb).sqrNorm());
    // In double, against the double threshold. A NaN edge fails the test and keeps splitting
    // down to the depth limit.
    return depth > 2 && (depth > 5 || double(m) < smallEdgeSquared);
}

pVect lobePoint(const pVect& u, float fr, const pVect& in, float scale,
                const brdfGeom::radiusMap* mapping) {
    if (mapping == nullptr) return u * fr * scale;
    return u * mapping->radius(fr, in, u, scale);
}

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

brdfGeom::brdfGeom() : incident(), sink(nullptr), mapping(nullptr) {}

void brdfGeom::drawIcosaedre(brdf* m, const pVect& in, float s, unsigned char mode,
                             const float* wireColour) {
    model = m;
    incident = in;
    scale = s;
    drawMode = mode;
    lobeSubdivision::gpuBeginPass(drawMode, wireColour);
    splitFaces();
    lobeSubdivision::gpuEndPass(drawMode);
}

void brdfGeom::walkIcosaedre(brdf* m, const pVect& in, float s, triangleSink& out) {
    model = m;
    incident = in;
    scale = s;
    drawMode = GL_POLYGON;
    sink = &out;
    splitFaces();
    sink = nullptr;
}

void brdfGeom::splitFaces() {
    lobeSubdivision::forEachFirstTriangle(
        [this](const pVect& a, const pVect& b, const pVect& c) { drawTriangleSub(a, b, c, 1); });
}

void brdfGeom::drawTrianglesSemiIco(const pVect& a, const pVect& b, const pVect& c) {
    splitHalfFace(a, b, c, [this](const pVect& a, const pVect& b, const pVect& c) {
        drawTriangleSub(a, b, c, 1);
    });
}

// One spherical triangle: its image on the lobe is drawn when it is small or deep enough,
// otherwise split into four.
void brdfGeom::drawTriangleSub(const pVect& a, const pVect& b, const pVect& c, int depth) {
    const pVect normal(0.0f, 0.0f, 1.0f);
    pVect ua(a), ub(b), uc(c);
    ua.normalize();
    ub.normalize();
    uc.normalize();
    // The lobe point lies along the outgoing direction at the scaled BRDF value; the model
    // wants the outgoing direction reversed.
    using lobeSubdivision::lobePoint;
    pVect pa = lobePoint(ua, model->fr(incident, -ua, normal), incident, scale, mapping);
    pVect pb = lobePoint(ub, model->fr(incident, -ub, normal), incident, scale, mapping);
    pVect pc = lobePoint(uc, model->fr(incident, -uc, normal), incident, scale, mapping);

    if (lobeSubdivision::finished(pa, pb, pc, depth)) {
        if (drawMode == GL_LINE_LOOP) {
            pa *= lobeSubdivision::wireLift;
            pb *= lobeSubdivision::wireLift;
            pc *= lobeSubdivision::wireLift;
        }
        if (sink) {
            const pVect u[3] = {ua, ub, uc};
            const pVect p[3] = {pa, pb, pc};
            sink->triangle(u, p);
            return;
        }
        // The normal is the direction on the sphere, not the lobe's own: the lobe is lit like
        // a sphere, its brightness showing the direction only.
        glBegin(drawMode);
        glNormal3f(ua.x, ua.y, ua.z);
        glVertex3f(pa.x, pa.y, pa.z);
        glNormal3f(ub.x, ub.y, ub.z);
        glVertex3f(pb.x, pb.y, pb.z);
        glNormal3f(uc.x, uc.y, uc.z);
        glVertex3f(pc.x, pc.y, pc.z);
        glEnd();
        return;
    }

    pVect children[4][3];
    lobeSubdivision::quarter(a, b, c, children);
    for (const auto& k : children) drawTriangleSub(k[0], k[1], k[2], depth + 1);
}
