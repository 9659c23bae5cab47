#ifndef LOBESCOPE_TESTS_SUPPORT_MERL_WRITER_H
#define LOBESCOPE_TESTS_SUPPORT_MERL_WRITER_H

// Synthesized measured-BRDF files for tests and benchmarks, written from the format's
// description independently of the reader: 12 header bytes (three little-endian int32 bin
// counts), then the red, green and blue blocks of little-endian doubles, each indexed
// (ih * 90 + id) * 180 + ip. A stored number times 1/1500, 1.15/1500 or 1.66/1500 is the BRDF
// in 1/sr; a negative one marks a bin not measured.
//
// Bin centres: theta_h = ((ih + 0.5) / 90)^2 pi/2, theta_d = (id + 0.5) / 90 pi/2,
// phi_d = (ip + 0.5) / 180 pi.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "math/pvect.h"

namespace merlWriter {

constexpr double pi = 3.141592653589793;
constexpr int nH = 90, nD = 90, nP = 180;
constexpr std::size_t bins = std::size_t(nH) * nD * nP;
constexpr std::size_t bytes = 12 + 3 * bins * 8;
// Stored number to 1/sr, red, green, blue.
const double toBrdf[3] = {1.0 / 1500, 1.15 / 1500, 1.66 / 1500};

inline std::size_t bin(int ih, int id, int ip) {
    return (std::size_t(ih) * nD + std::size_t(id)) * nP + std::size_t(ip);
}
// Position of a stored number in the data, in doubles from the end of the header.
inline std::size_t position(int c, int ih, int id, int ip) {
    return std::size_t(c) * bins + bin(ih, id, ip);
}

inline double thetaHCentre(int ih) {
    const double s = (ih + 0.5) / nH;
    return s * s * pi / 2;
}
inline double thetaDCentre(int id) {
    return (id + 0.5) / nD * pi / 2;
}
inline double phiDCentre(int ip) {
    return (ip + 0.5) / nP * pi;
}

// The stored numbers of a whole file, in file order.
using stored = std::vector<double>;

// f(ih, id, ip, c) is the stored number itself.
template <class F>
stored storedNumbers(F f) {
    stored s(3 * bins);
    for (int c = 0; c < 3; ++c)
        for (int ih = 0; ih < nH; ++ih)
            for (int id = 0; id < nD; ++id)
                for (int ip = 0; ip < nP; ++ip) s[position(c, ih, id, ip)] = f(ih, id, ip, c);
    return s;
}

// f(ih, id, ip, c) is the BRDF in 1/sr, or negative for a bin not measured.
template <class F>
stored storedFromBrdf(F f) {
    return storedNumbers([&](int ih, int id, int ip, int c) {
        const double v = f(ih, id, ip, c);
        return v < 0 ? -1.0 : v / toBrdf[c];
    });
}

// A table that varies in all three of its angles, channel c: a diffuse base diffuse(c) / pi
// and a lobe of height lobe(c) in theta_h, with a Fresnel-like rise in theta_d and a ripple in
// phi_d.
template <class L, class D>
stored storedVarying(L lobe, D diffuse) {
    return storedFromBrdf([&](int ih, int id, int ip, int c) {
        const double th = thetaHCentre(ih), td = thetaDCentre(id), pd = phiDCentre(ip);
        const double peak = lobe(c) * std::exp(-(th * th) / (0.2 * 0.2));
        const double fresnel = 1 + 2 * std::pow(1 - std::cos(td), 5);
        const double ripple = 1 + 0.4 * std::cos(2 * pd);
        return diffuse(c) / pi + peak * fresnel * ripple;
    });
}

inline void putLittleEndian(std::vector<unsigned char>& out, std::uint64_t bits, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

inline std::vector<unsigned char> fileBytes(const stored& s, std::int32_t h = nH,
                                            std::int32_t d = nD, std::int32_t p = nP) {
    std::vector<unsigned char> out;
    out.reserve(12 + 8 * s.size());
    for (std::int32_t n : {h, d, p}) putLittleEndian(out, std::uint32_t(n), 4);
    for (double v : s) {
        std::uint64_t b;
        std::memcpy(&b, &v, 8);
        putLittleEndian(out, b, 8);
    }
    return out;
}

inline bool writeFile(const std::string& path, const std::vector<unsigned char>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// A fresh directory under $TMPDIR (or /tmp), removed with its contents by the destructor.
class tempDir {
  public:
    tempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lobescope-merl-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~tempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    tempDir(const tempDir&) = delete;
    tempDir& operator=(const tempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The direction pair at the given half and difference angles, turned by phiH about the
// normal: H = (sin thetaH, 0, cosH) turned by phiH, L at (thetaD, phiD) in the frame
// (e1, e2, H) with e1 along increasing theta_h and e2 along increasing phi_h, V the mirror of L
// about H. Formed in double, rounded to float; out is -V as fr wants it.
struct dirPair {
    pVect in, out;
};

inline dirPair pairAt(double thetaH, double thetaD, double phiD, double phiH = 0) {
    const double ch = std::cos(thetaH), sh = std::sin(thetaH);
    const double cp = std::cos(phiH), sp = std::sin(phiH);
    const double H[3] = {sh * cp, sh * sp, ch};
    const double e1[3] = {ch * cp, ch * sp, -sh};
    const double e2[3] = {-sp, cp, 0};
    const double a = std::sin(thetaD) * std::cos(phiD), b = std::sin(thetaD) * std::sin(phiD),
                 c = std::cos(thetaD);
    double L[3], V[3];
    for (int k = 0; k < 3; ++k) {
        L[k] = a * e1[k] + b * e2[k] + c * H[k];
        V[k] = 2 * c * H[k] - L[k];
    }
    return {pVect(float(L[0]), float(L[1]), float(L[2])),
            pVect(float(-V[0]), float(-V[1]), float(-V[2]))};
}

// The angles of a pair by their definition: turn L by -phi_h about the normal and by -theta_h
// about the y axis, so that H becomes the normal; theta_d and phi_d are then the polar angles
// of L. phi_d is folded into [0, pi].
struct angles {
    double thetaH, thetaD, phiD;
};

inline angles anglesOf(const pVect& in, const pVect& out) {
    double L[3] = {in.x, in.y, in.z};
    const double V[3] = {-double(out.x), -double(out.y), -double(out.z)};
    const double nl = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    const double nv = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    double H[3];
    for (int k = 0; k < 3; ++k) {
        L[k] /= nl;
        H[k] = L[k] + V[k] / nv;
    }
    const double nh = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
    for (double& h : H) h /= nh;
    const double thetaH = std::acos(std::fmin(1.0, H[2]));
    const double phiH = std::atan2(H[1], H[0]);
    const double x1 = std::cos(phiH) * L[0] + std::sin(phiH) * L[1];
    const double y1 = -std::sin(phiH) * L[0] + std::cos(phiH) * L[1];
    const double x2 = std::cos(thetaH) * x1 - std::sin(thetaH) * L[2];
    const double z2 = std::sin(thetaH) * x1 + std::cos(thetaH) * L[2];
    double phiD = std::atan2(y1, x2);
    if (phiD < 0) phiD += pi;
    return {thetaH, std::acos(std::fmax(-1.0, std::fmin(1.0, z2))), phiD};
}

// The continuous index coordinates of those angles.
inline void indexCoordinates(const angles& a, double& h, double& d, double& p) {
    h = std::sqrt(a.thetaH / (pi / 2)) * nH;
    d = a.thetaD / (pi / 2) * nD;
    p = a.phiD / pi * nP;
}

}  // namespace merlWriter

#endif
