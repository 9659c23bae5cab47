#include "geom/brdf_geom.h"

#include <cmath>

#include "math/pfloat.h"

// The lobe's subdivision and its walk to a sink, without GL: the GL drawing (brdf_geom_draw.cpp)
// is a sink of these very triangles, so that a walk and a drawing split the same way.

namespace {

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

}  // namespace lobeSubdivision

brdfGeom::brdfGeom() : incident(), sink(nullptr), mapping(nullptr) {}

void brdfGeom::walkIcosaedre(brdf* m, const pVect& in, float s, triangleSink& out) {
    model = m;
    incident = in;
    scale = s;
    drawMode = lobeSubdivision::solidMode;
    sink = &out;
    splitFaces();
    sink = nullptr;
}

void brdfGeom::splitFaces() {
    lobeSubdivision::forEachFirstTriangle(
        [this](const pVect& a, const pVect& b, const pVect& c) { splitTriangle(a, b, c, 1); });
}

void brdfGeom::splitHalf(const pVect& a, const pVect& b, const pVect& c) {
    splitHalfFace(a, b, c, [this](const pVect& a, const pVect& b, const pVect& c) {
        splitTriangle(a, b, c, 1);
    });
}

// One spherical triangle: its image on the lobe goes to the sink when it is small or deep
// enough, otherwise it is split into four.
void brdfGeom::splitTriangle(const pVect& a, const pVect& b, const pVect& c, int depth) {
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
        if (drawMode == lobeSubdivision::wireMode) {
            pa *= lobeSubdivision::wireLift;
            pb *= lobeSubdivision::wireLift;
            pc *= lobeSubdivision::wireLift;
        }
        const pVect u[3] = {ua, ub, uc};
        const pVect p[3] = {pa, pb, pc};
        sink->triangle(u, p);
        return;
    }

    pVect children[4][3];
    lobeSubdivision::quarter(a, b, c, children);
    for (const auto& k : children) splitTriangle(k[0], k[1], k[2], depth + 1);
}
