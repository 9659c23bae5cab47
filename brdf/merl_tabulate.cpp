/*
 * Turns a reflectance model into the bytes of a MERL file in two passes. The first runs in
 * parallel: it maps each flat bin index to the centre pair of directions, asks the model for its
 * value there and keeps it in a shared array. The second is serial: it walks the bins in file
 * order, checks each value and writes it three times, once per colour block. A separate helper
 * explains in words why a model counts as anisotropic.
 */
#include "brdf/merl_tabulate.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "brdf/fr_batch.h"
#include "brdf/merl_file.h"
#include "brdf/params.h"

namespace {

constexpr double halfPi = brdfConst::pi / 2;

void putLittleEndian(unsigned char* out, std::uint64_t bits, int bytes) {
    // Shifting, not copying memory, fixes the byte order whatever the host's: 180 in 4 bytes gives
    // B4 00 00 00.
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

void putDouble(unsigned char* out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putLittleEndian(out, bits, 8);
}

std::string degrees(double radians) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", radians * 180 / brdfConst::pi);
    return text;
}

}  // namespace

merlCentrePair merlBinCentre(int ih, int id, int ip) {
    const double s = (ih + 0.5) / merl::thetaHBins;
    // Squaring undoes the square root in the reader's theta_h index, so bins crowd toward the
    // normal: ih = 0 is centred at 0.0028 degrees, ih = 89 at 89.0.
    const double thetaH = s * s * halfPi;
    const double thetaD = (id + 0.5) / merl::thetaDBins * halfPi;
    const double phiD = (ip + 0.5) / merl::phiDBins * brdfConst::pi;
    const double ch = std::cos(thetaH), sh = std::sin(thetaH);
    const double H[3] = {sh, 0, ch}, e1[3] = {ch, 0, -sh}, e2[3] = {0, 1, 0};
    const double a = std::sin(thetaD) * std::cos(phiD), b = std::sin(thetaD) * std::sin(phiD);
    const double c = std::cos(thetaD);
    merlCentrePair p;
    for (int k = 0; k < 3; ++k) {
        p.L[k] = a * e1[k] + b * e2[k] + c * H[k];
        // c is already L.H, because a, b and c are L's coordinates in an orthonormal frame whose
        // third axis is H.
        p.V[k] = 2 * c * H[k] - p.L[k];
    }
    return p;
}

namespace {

// fr at the centre pair p, or its mean over azimuths turns of the pair about the normal.
double binValue(brdf& model, const merlCentrePair& p, int azimuths) {
    const pVect normal(0, 0, 1);
    if (azimuths == 1) {
        const pVect L(float(p.L[0]), float(p.L[1]), float(p.L[2]));
        // fr takes the ray travelling toward the surface, hence the negated V.
        const pVect ray(float(-p.V[0]), float(-p.V[1]), float(-p.V[2]));
        return model.fr(L, ray, normal);
    }
    double sum = 0;
    for (int k = 0; k < azimuths; ++k) {
        // L and V turn together, so theta_h, theta_d and phi_d stay those of the bin and only
        // phi_h changes. With azimuths = 4 the turns are 0, 90, 180 and 270 degrees.
        const double phi = 2 * brdfConst::pi * k / azimuths, c = std::cos(phi), s = std::sin(phi);
        const pVect L(float(c * p.L[0] - s * p.L[1]), float(s * p.L[0] + c * p.L[1]),
                      float(p.L[2]));
        const pVect ray(float(-(c * p.V[0] - s * p.V[1])), float(-(s * p.V[0] + c * p.V[1])),
                        float(-p.V[2]));
        sum += model.fr(L, ray, normal);
    }
    return sum / azimuths;
}

}  // namespace

std::vector<unsigned char> tabulateMerl(brdf& model, std::string& error, int azimuths) {
    // Every bin's value first, on all the cores the model allows (each value is the model's own
    // for its pair alone, so the sharing out changes none), then the file in bin order.
    std::vector<double> values(merl::binCount, -1);
    forChunksOnAllCores(model, merl::binCount, [&](brdf& m, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // The inverse of merl::binIndex: i = 16385 gives ih = 1, id = 91 % 90 = 1 and ip = 5.
            const int ih = int(i / (merl::thetaDBins * merl::phiDBins));
            const int id = int(i / merl::phiDBins % merl::thetaDBins);
            const int ip = int(i % merl::phiDBins);
            const merlCentrePair p = merlBinCentre(ih, id, ip);
            if (!p.belowSurface()) values[i] = binValue(m, p, azimuths);
        }
    });

    std::vector<unsigned char> bytes(merl::fileBytes);
    putLittleEndian(&bytes[0], merl::thetaHBins, 4);
    putLittleEndian(&bytes[4], merl::thetaDBins, 4);
    putLittleEndian(&bytes[8], merl::phiDBins, 4);
    unsigned char* data = bytes.data() + merl::headerBytes;
    const std::size_t block = merl::binCount * sizeof(double);
    for (int ih = 0; ih < merl::thetaHBins; ++ih) {
        for (int id = 0; id < merl::thetaDBins; ++id) {
            for (int ip = 0; ip < merl::phiDBins; ++ip) {
                const merlCentrePair p = merlBinCentre(ih, id, ip);
                const std::size_t at = merl::binIndex(ih, id, ip) * sizeof(double);
                // Must come before the value check: these bins still hold the initial -1, which
                // would be reported as a model error.
                if (p.belowSurface()) {
                    for (int c = 0; c < 3; ++c) putDouble(data + c * block + at, -1);
                    continue;
                }
                const double fr =
                    values[(std::size_t(ih) * merl::thetaDBins + id) * merl::phiDBins + ip];
                // The negated comparison also catches NaN. Checking here, in bin order, makes the
                // reported bin the first bad one however the work was shared out.
                if (!(fr >= 0) || !std::isfinite(fr)) {
                    error = "the model gives " + std::to_string(fr) + " at bin (" +
                            std::to_string(ih) + ", " + std::to_string(id) + ", " +
                            std::to_string(ip) + ") (theta_h " +
                            degrees(std::pow((ih + 0.5) / merl::thetaHBins, 2) * halfPi) +
                            " deg), which a measured file cannot hold";
                    return {};
                }
                // An fr of 0.3 is stored as 450, 391.3 and 271.1.
                for (int c = 0; c < 3; ++c)
                    putDouble(data + c * block + at, fr / merl::channelScale[c]);
            }
        }
    }
    return bytes;
}

std::string anisotropyReason(const brdf& model) {
    const modelParams* decl = model.params();
    if (!decl) return "the model is anisotropic";
    for (const modelParams::group& g : decl->groups) {
        // Indices in a group point into decl->params, and a group needs at least one. The first
        // member that differs from the group's first is named.
        const paramDecl& first = decl->params[g.params[0]];
        for (std::size_t k = 1; k < g.params.size(); ++k) {
            const paramDecl& other = decl->params[g.params[k]];
            if (first.get(model) != other.get(model))
                return decl->name + " with " + first.name + " != " + other.name + " is anisotropic";
        }
    }
    for (const paramDecl& p : decl->params)
        if (p.anisotropy && p.get(model) != 0)
            return decl->name + " with " + p.name + " > 0 is anisotropic";
    // Reached when no parameter value accounts for it. The function doesn't test isotropy itself,
    // so an isotropic model would get this answer too.
    return decl->name + " does not declare isotropic";
}
