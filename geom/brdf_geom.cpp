#include "geom/brdf_geom.h"

brdfGeom::brdfGeom() : incident() {}

void brdfGeom::drawIcosaedre(brdf* m, const pVect& in, float s, unsigned char mode) {
    model = m;
    incident = in;
    scale = s;
    drawMode = mode;
}

void brdfGeom::drawTrianglesSemiIco(const pVect&, const pVect&, const pVect&) {}

void brdfGeom::drawTriangleSub(const pVect&, const pVect&, const pVect&, int) {}
