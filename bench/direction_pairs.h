#ifndef LOBESCOPE_BENCH_DIRECTION_PAIRS_H
#define LOBESCOPE_BENCH_DIRECTION_PAIRS_H

#include <vector>

#include "math/pfloat.h"
#include "math/pvect.h"

// The pairs the model benchmarks evaluate: the light from 0 to 89 degrees in the plane of
// azimuth 180, views over the upper hemisphere, so the mix of mirror, retro and off-plane pairs
// that a frame evaluates. in points to the light, out away from the surface (brdf/brdf.h).
struct dirPair {
    pVect in, out;
};

inline const std::vector<dirPair>& benchPairs() {
    static const std::vector<dirPair> all = [] {
        std::vector<dirPair> v;
        const pVect origin(0, 0, 0);
        for (int ti : {0, 15, 30, 45, 60, 75, 89}) {
            pVect L;
            L.setSphereVertex(pFloat::degRad(float(ti)), pFloat::degRad(180), origin, 1);
            for (int to = 0; to < 90; to += 8) {
                for (int po = 0; po < 360; po += 30) {
                    pVect V;
                    V.setSphereVertex(pFloat::degRad(float(to)), pFloat::degRad(float(po)), origin,
                                      1);
                    v.push_back({L, -V});
                }
            }
        }
        return v;
    }();
    return all;
}

#endif
