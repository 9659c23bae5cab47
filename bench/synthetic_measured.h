#ifndef LOBESCOPE_BENCH_SYNTHETIC_MEASURED_H
#define LOBESCOPE_BENCH_SYNTHETIC_MEASURED_H

// A full-size measured-BRDF file for the benchmarks: Cook-Torrance (its default parameters) at
// the bin centres, a little redder in green and blue so that the channels differ, and the two
// most grazing theta_d bins unmeasured as in real measurements.

#include <vector>

#include "brdf/cook_torrance.h"
#include "support/merl_writer.h"

inline std::vector<unsigned char> cookTorranceMerlBytes() {
    rCook cook;
    const pVect n(0, 0, 1);
    const merlWriter::stored s = merlWriter::storedFromBrdf([&](int ih, int id, int ip, int c) {
        if (id >= 88) return -1.0;
        const merlWriter::dirPair p = merlWriter::pairAt(
            merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id), merlWriter::phiDCentre(ip));
        if (p.in.z < 0 || p.out.z > 0) return -1.0;
        return double(cook.fr(p.in, p.out, n)) * (1 - 0.1 * c);
    });
    return merlWriter::fileBytes(s);
}

#endif
