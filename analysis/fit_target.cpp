// The bins a fit compares on: their centre pairs, their cells' measures and the target's values.

#include <cmath>
#include <stdexcept>

#include "analysis/fit.h"
#include "brdf/merl_tabulate.h"
#include "math/stop_token.h"

namespace {

constexpr double pi = brdfConst::pi;
constexpr const double* lumWeight = fitLumWeights;

double thetaHEdge(int ih) {
    const double u = double(ih) / merl::thetaHBins;
    return pi / 2 * u * u;
}

double thetaDEdge(int id) {
    return double(id) / merl::thetaDBins * (pi / 2);
}

// The sines and cosines merlBinCentre takes of a bin's three angles, each worked out once for
// its row of bins rather than once a bin (a million sines and cosines of each, a fifth of a
// quick fit's time): the same operations on the same values, so the same pairs to the bit.
struct centreAngles {
    double cosH[merl::thetaHBins], sinH[merl::thetaHBins];
    double cosD[merl::thetaDBins], sinD[merl::thetaDBins];
    double cosP[merl::phiDBins], sinP[merl::phiDBins];
    centreAngles() {
        for (int ih = 0; ih < merl::thetaHBins; ++ih) {
            const double s = (ih + 0.5) / merl::thetaHBins;
            const double thetaH = s * s * (pi / 2);
            cosH[ih] = std::cos(thetaH);
            sinH[ih] = std::sin(thetaH);
        }
        for (int id = 0; id < merl::thetaDBins; ++id) {
            const double thetaD = (id + 0.5) / merl::thetaDBins * (pi / 2);
            cosD[id] = std::cos(thetaD);
            sinD[id] = std::sin(thetaD);
        }
        for (int ip = 0; ip < merl::phiDBins; ++ip) {
            const double phiD = (ip + 0.5) / merl::phiDBins * pi;
            cosP[ip] = std::cos(phiD);
            sinP[ip] = std::sin(phiD);
        }
    }
    // merlBinCentre(ih, id, ip).
    merlCentrePair pair(int ih, int id, int ip) const {
        const double ch = cosH[ih], sh = sinH[ih];
        const double H[3] = {sh, 0, ch}, e1[3] = {ch, 0, -sh}, e2[3] = {0, 1, 0};
        const double a = sinD[id] * cosP[ip], b = sinD[id] * sinP[ip];
        const double c = cosD[id];
        merlCentrePair p;
        for (int k = 0; k < 3; ++k) {
            p.L[k] = a * e1[k] + b * e2[k] + c * H[k];
            p.V[k] = 2 * c * H[k] - p.L[k];
        }
        return p;
    }
};

// Calls use(bin, pair) for every bin whose centre pair lies above the surface, in bin order;
// no further row of bins once the caller is to stop (math/stop_token.h).
template <class Use>
void forEachBinAbove(Use use) {
    static const centreAngles angles;
    for (int ih = 0; ih < merl::thetaHBins && !stopRequested(); ++ih)
        for (int id = 0; id < merl::thetaDBins; ++id) {
            const float weight = static_cast<float>(fitCellMeasure(ih, id));
            for (int ip = 0; ip < merl::phiDBins; ++ip) {
                const merlCentrePair p = angles.pair(ih, id, ip);
                if (p.belowSurface()) continue;
                fitBin b;
                b.in = pVect(float(p.L[0]), float(p.L[1]), float(p.L[2]));
                b.out = pVect(float(-p.V[0]), float(-p.V[1]), float(-p.V[2]));
                b.weight = weight;
                b.target = 0;
                use(merl::binIndex(ih, id, ip), b);
            }
        }
}

}  // namespace

const char* fitMetricWord(fitMetric metric) {
    return metric == fitMetric::log ? "log" : "cos";
}

bool parseFitMetric(const std::string& word, fitMetric& metric) {
    for (fitMetric m : {fitMetric::cos, fitMetric::log}) {
        if (word == fitMetricWord(m)) {
            metric = m;
            return true;
        }
    }
    return false;
}

double fitCellMeasure(int ih, int id) {
    // 4 cos(theta_d) sin(theta_h) sin(theta_d): the theta_h and theta_d factors integrate to
    // cos(theta_h) and sin^2(theta_d) / 2 differences; phi_d's cell is pi / 180 wide.
    const double h = std::cos(thetaHEdge(ih)) - std::cos(thetaHEdge(ih + 1));
    const double s0 = std::sin(thetaDEdge(id)), s1 = std::sin(thetaDEdge(id + 1));
    const double d = (s1 * s1 - s0 * s0) / 2;
    const double phiD = pi / merl::phiDBins;
    return 4 * h * d * phiD * (2 * pi) * 2;
}

fitTarget fitTarget::fromTable(const merlTable& table, merlChannel channel) {
    fitTarget t;
    // Room for every bin at once and the rest given back: grown by doubling, a million bins
    // would leave room for two.
    t.bins_.reserve(merl::binCount);
    const float* v = table.values.data();
    forEachBinAbove([&](std::size_t bin, fitBin b) {
        const float* rgb = v + 3 * bin;
        switch (channel) {
            case merlChannel::red:
            case merlChannel::green:
            case merlChannel::blue:
                b.target = rgb[int(channel) - int(merlChannel::red)];
                break;
            case merlChannel::lum:
                if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0) return;
                b.target = static_cast<float>(lumWeight[0] * rgb[0] + lumWeight[1] * rgb[1] +
                                              lumWeight[2] * rgb[2]);
                break;
        }
        if (b.target < 0) return;  // not measured
        t.bins_.push_back(b);
    });
    t.bins_.shrink_to_fit();
    return t;
}

namespace {

// d turned by the angle whose cosine and sine are c and s about the normal, in double.
pVect turned(const pVect& d, double c, double s) {
    return pVect(static_cast<float>(c * d.x - s * d.y), static_cast<float>(s * d.x + c * d.y), d.z);
}

}  // namespace

fitTarget fitTarget::fromModel(brdf& model, float azimuthDeg) {
    if (!std::isfinite(azimuthDeg))
        throw std::invalid_argument("the light's azimuth must be a finite number of degrees");
    fitTarget t;
    const pVect normal(0, 0, 1);
    // The turn in double from the azimuth's remainder, so that 180 + 360 k is no turn at all
    // and the pairs stay the table's own bit for bit.
    const double turn = std::fmod(double(azimuthDeg) - 180, 360) * (pi / 180);
    const bool turning = turn != 0;
    const double c = std::cos(turn), s = std::sin(turn);
    t.bins_.reserve(merl::binCount);
    forEachBinAbove([&](std::size_t, fitBin b) {
        if (turning) {
            b.in = turned(b.in, c, s);
            b.out = turned(b.out, c, s);
        }
        b.target = model.fr(b.in, b.out, normal);
        // A value no measurement could hold is no target either.
        if (std::isfinite(b.target) && b.target >= 0) t.bins_.push_back(b);
    });
    t.bins_.shrink_to_fit();
    return t;
}
