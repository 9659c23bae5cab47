#include "brdf/measured.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "brdf/half_difference.h"

namespace {

constexpr double halfPi = brdfConst::pi / 2;
// Below the horizon by more than rounding: a unit vector formed from a polar angle of 90
// degrees in float has |z| under 1e-7.
constexpr double horizonSlack = 1e-6;
constexpr double lumWeight[3] = {0.2126, 0.7152, 0.0722};

using halfDiff::dot;
using halfDiff::vec3;

inline vec3 toDouble(const pVect& v) {
    return {v.x, v.y, v.z};
}

// The continuous index coordinates of the pair: the truncated ones are the bins.
struct indexCoords {
    double h, d, p;
};

// The angles of brdf/half_difference.h as continuous bin indices. Its polynomial atan2 keeps
// libm out of fr: std::atan2's three calls were some 40% of fr, and without them fr takes about
// 1.1 times Cook-Torrance's rather than 1.5 times (bench/measured_bench.cpp).
indexCoords halfDifference(const vec3& L, const vec3& V, const vec3& n) {
    const halfDiff::angles a = halfDiff::of(L, V, n);
    return {std::sqrt(a.thetaH / halfPi) * merl::thetaHBins, a.thetaD / halfPi * merl::thetaDBins,
            a.phiD / brdfConst::pi * merl::phiDBins};
}

// The truncated index held inside [0, n - 1]; NaN gives 0.
inline int truncated(double x, int n) {
    if (!(x > 0)) return 0;
    if (!(x < n)) return n - 1;
    return static_cast<int>(x);
}

// The two bins whose centres enclose coordinate x, and the weight f of the second.
struct span {
    int i0, i1;
    double f;
};

// Held at the edge bins beyond the outermost centres.
inline span clampedSpan(double x, int n) {
    double u = x - 0.5;
    if (!(u > 0)) u = 0;
    if (u > n - 1) u = n - 1;
    const int i0 = static_cast<int>(u);
    return {i0, i0 < n - 1 ? i0 + 1 : i0, u - i0};
}

// Periodic: below the first centre the span runs from the last bin to the first.
inline span wrappedSpan(double x, int n) {
    double u = x - 0.5;
    if (!(u > -0.5)) u = -0.5;
    if (u > n - 0.5) u = n - 0.5;
    // floor(u) for u >= -0.5 without the call std::floor is without SSE4.1.
    const int i = u < 0 ? -1 : static_cast<int>(u);
    return {i < 0 ? n - 1 : i, i + 1 < n ? i + 1 : i + 1 - n, u - i};
}

inline double measuredOrZero(float v) {
    return v >= 0 ? double(v) : 0.0;
}

}  // namespace

bool parseMerlChannel(const std::string& word, merlChannel& channel) {
    const char* const words[] = {"lum", "r", "g", "b"};
    const merlChannel channels[] = {merlChannel::lum, merlChannel::red, merlChannel::green,
                                    merlChannel::blue};
    for (int i = 0; i < 4; ++i) {
        if (word == words[i]) {
            channel = channels[i];
            return true;
        }
    }
    return false;
}

bool parseMerlLookup(const std::string& word, merlLookup& lookup) {
    if (word == "linear") {
        lookup = merlLookup::linear;
    } else if (word == "nearest") {
        lookup = merlLookup::nearest;
    } else {
        return false;
    }
    return true;
}

const char* merlChannelWord(merlChannel channel) {
    switch (channel) {
        case merlChannel::red:
            return "r";
        case merlChannel::green:
            return "g";
        case merlChannel::blue:
            return "b";
        default:
            return "lum";
    }
}

const char* merlLookupWord(merlLookup lookup) {
    return lookup == merlLookup::nearest ? "nearest" : "linear";
}

rMeasured::rMeasured(std::shared_ptr<const merlTable> table, merlChannel channel, merlLookup lookup)
    : table_(std::move(table)), values_(table_->values.data()), channel_(channel), lookup_(lookup) {
    paramText[0] = '\0';
    if (channel_ == merlChannel::lum) {
        // The luminance of each bin, once: unmeasured where any channel is, so that a lookup
        // whose neighbours are all measured here reads one table instead of three.
        lum_.resize(merl::binCount);
        for (std::size_t b = 0; b < merl::binCount; ++b) {
            const float* v = values_ + 3 * b;
            lum_[b] = v[0] < 0 || v[1] < 0 || v[2] < 0
                          ? merl::unmeasured
                          : static_cast<float>(lumWeight[0] * v[0] + lumWeight[1] * v[1] +
                                               lumWeight[2] * v[2]);
        }
        chosen_ = lum_.data();
        stride_ = 1;
    } else {
        chosen_ = values_ + (channel_ == merlChannel::red     ? 0
                             : channel_ == merlChannel::green ? 1
                                                              : 2);
        stride_ = 3;
    }
}

// The chosen channel (or the luminance) of three looked up each on its own.
float rMeasured::combined(const double rgb[3]) const {
    switch (channel_) {
        case merlChannel::red:
            return static_cast<float>(rgb[0]);
        case merlChannel::green:
            return static_cast<float>(rgb[1]);
        case merlChannel::blue:
            return static_cast<float>(rgb[2]);
        default:
            return static_cast<float>(lumWeight[0] * rgb[0] + lumWeight[1] * rgb[1] +
                                      lumWeight[2] * rgb[2]);
    }
}

float rMeasured::nearest(std::size_t bin) const {
    const float v = chosen_[stride_ * bin];
    if (v >= 0) return v;
    double rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = measuredOrZero(values_[3 * bin + c]);
    return combined(rgb);
}

namespace {

// The eight neighbours' offsets in bins, in the order of the bits (h, d, p) of their number.
struct neighbours {
    std::size_t bin[8];
    double fh, fd, fp;
};

inline neighbours neighboursOf(const indexCoords& x) {
    const span h = clampedSpan(x.h, merl::thetaHBins);
    const span d = clampedSpan(x.d, merl::thetaDBins);
    const span p = wrappedSpan(x.p, merl::phiDBins);
    neighbours n;
    for (int k = 0; k < 8; ++k)
        n.bin[k] = merl::binIndex(k & 4 ? h.i1 : h.i0, k & 2 ? d.i1 : d.i0, k & 1 ? p.i1 : p.i0);
    n.fh = h.f;
    n.fd = d.f;
    n.fp = p.f;
    return n;
}

inline double weightOf(const neighbours& n, int k) {
    return (k & 4 ? n.fh : 1 - n.fh) * (k & 2 ? n.fd : 1 - n.fd) * (k & 1 ? n.fp : 1 - n.fp);
}

inline double lerp(double a, double b, double f) {
    return a + (b - a) * f;
}

}  // namespace

float rMeasured::linear(double h, double d, double p) const {
    const neighbours n = neighboursOf({h, d, p});
    double v[8];
    bool all = true;
    for (int k = 0; k < 8; ++k) {
        v[k] = chosen_[stride_ * n.bin[k]];
        all = all && v[k] >= 0;
    }
    if (all) {
        const double d0 = lerp(lerp(v[0], v[1], n.fp), lerp(v[2], v[3], n.fp), n.fd);
        const double d1 = lerp(lerp(v[4], v[5], n.fp), lerp(v[6], v[7], n.fp), n.fd);
        return static_cast<float>(lerp(d0, d1, n.fh));
    }
    // Weighted sums over the eight neighbours, channel by channel; an unmeasured value adds
    // neither to the sum nor to the weights.
    double sum[3] = {0, 0, 0}, weight[3] = {0, 0, 0};
    for (int k = 0; k < 8; ++k) {
        const double w = weightOf(n, k);
        const float* b = values_ + 3 * n.bin[k];
        for (int c = 0; c < 3; ++c) {
            const double m = b[c] >= 0 ? w : 0.0;
            sum[c] += m * double(b[c]);
            weight[c] += m;
        }
    }
    double rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = weight[c] > 0 ? sum[c] / weight[c] : 0.0;
    return combined(rgb);
}

float rMeasured::fr(pVect in, pVect out, pVect normal) {
    const vec3 L = toDouble(in);
    const vec3 V = {-double(out.x), -double(out.y), -double(out.z)};
    const vec3 n = toDouble(normal);
    if (dot(L, n) < -horizonSlack || dot(V, n) < -horizonSlack) return 0;
    const indexCoords x = halfDifference(L, V, n);
    return indexAt(x.h, x.d, x.p);
}

float rMeasured::indexAt(double h, double d, double p) const {
    if (lookup_ == merlLookup::nearest)
        return nearest(merl::binIndex(truncated(h, merl::thetaHBins),
                                      truncated(d, merl::thetaDBins),
                                      truncated(p, merl::phiDBins)));
    return linear(h, d, p);
}

// linear's values, with the theta_d span found once for the row and the eight neighbours read
// from two rows of the table; where one of them is not measured, linear itself.
void rMeasured::indexRow(double d, const double* h, const double* p, int n, float* out) const {
    if (lookup_ != merlLookup::linear) {
        for (int k = 0; k < n; ++k) out[k] = indexAt(h[k], d, p[k]);
        return;
    }
    const span sd = clampedSpan(d, merl::thetaDBins);
    const std::size_t hStride = std::size_t(merl::thetaDBins) * merl::phiDBins;
    const float* d0 = chosen_ + stride_ * merl::binIndex(0, sd.i0, 0);
    const float* d1 = chosen_ + stride_ * merl::binIndex(0, sd.i1, 0);
    for (int k = 0; k < n; ++k) {
        const span sh = clampedSpan(h[k], merl::thetaHBins);
        const span sp = wrappedSpan(p[k], merl::phiDBins);
        const std::size_t h0 = sh.i0 * hStride, h1 = sh.i1 * hStride;
        const std::size_t p0 = std::size_t(sp.i0), p1 = std::size_t(sp.i1);
        // In linear's order: the bits (h, d, p) of the neighbour's number.
        const double v[8] = {d0[stride_ * (h0 + p0)], d0[stride_ * (h0 + p1)],
                             d1[stride_ * (h0 + p0)], d1[stride_ * (h0 + p1)],
                             d0[stride_ * (h1 + p0)], d0[stride_ * (h1 + p1)],
                             d1[stride_ * (h1 + p0)], d1[stride_ * (h1 + p1)]};
        bool all = true;
        for (double x : v) all = all && x >= 0;
        if (!all) {
            out[k] = linear(h[k], d, p[k]);
            continue;
        }
        const double e0 = lerp(lerp(v[0], v[1], sp.f), lerp(v[2], v[3], sp.f), sd.f);
        const double e1 = lerp(lerp(v[4], v[5], sp.f), lerp(v[6], v[7], sp.f), sd.f);
        out[k] = static_cast<float>(lerp(e0, e1, sh.f));
    }
}

double rMeasured::measuredShare(pVect in, pVect out, pVect normal) const {
    const vec3 L = toDouble(in);
    const vec3 V = {-double(out.x), -double(out.y), -double(out.z)};
    const vec3 n = toDouble(normal);
    if (dot(L, n) < -horizonSlack || dot(V, n) < -horizonSlack) return 0;
    const indexCoords x = halfDifference(L, V, n);
    if (lookup_ == merlLookup::nearest) {
        const std::size_t bin =
            merl::binIndex(truncated(x.h, merl::thetaHBins), truncated(x.d, merl::thetaDBins),
                           truncated(x.p, merl::phiDBins));
        return chosen_[stride_ * bin] >= 0 ? 1.0 : 0.0;
    }
    const neighbours nb = neighboursOf(x);
    double share = 0;
    int measured = 0;
    for (int k = 0; k < 8; ++k) {
        if (chosen_[stride_ * nb.bin[k]] < 0) continue;
        share += weightOf(nb, k);
        ++measured;
    }
    // The eight weights sum to 1 up to rounding: all measured reads exactly 1.
    if (measured == 8) return 1;
    return share > 1 ? 1.0 : share;
}

double rMeasured::unmeasuredBinShare() const {
    std::size_t missing = 0;
    for (std::size_t b = 0; b < merl::binCount; ++b) missing += chosen_[stride_ * b] < 0;
    return double(missing) / double(merl::binCount);
}

int rMeasured::nbParam() {
    return 0;
}

void rMeasured::resetParam(int) {}

void rMeasured::changeParam(int, float) {}

char* rMeasured::paramValues() {
    const char* word = merlChannelWord(channel_);
    const std::string& name = table_->name;
    const std::size_t room = paramChars - 3 - std::strlen(word);  // less " : " and the channel
    if (name.size() <= room) {
        std::snprintf(paramText, sizeof paramText, "%s : %s", name.c_str(), word);
        return paramText;
    }
    std::size_t keep = room - 3;
    // Cut before a character, not inside one: UTF-8 continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    std::snprintf(paramText, sizeof paramText, "%.*s... : %s", static_cast<int>(keep), name.c_str(),
                  word);
    return paramText;
}

// A table states no lobe (it may hold any), only its cells, whose centres the linear lookup
// makes into kinks and whose edges the nearest one makes into jumps. Nor does it state a
// symmetry about the plane of incidence: phi_d and pi - phi_d are different bins.
lobeShape rMeasured::lobe() const {
    lobeShape s;
    s.cellEdges = lookup_ == merlLookup::nearest;
    s.thetaHCells = merl::thetaHBins;
    s.thetaDCells = merl::thetaDBins;
    s.phiDCells = merl::phiDBins;
    return s;
}
