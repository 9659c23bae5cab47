// Writes a synthesized measured-BRDF file (MERL binary format, see tests/support/merl_writer.h)
// for the end-to-end tests and the README's pictures: nothing is downloaded.
//
//   merl_synth lambert KD_R KD_G KD_B FILE   every bin Kd / pi in each channel
//   merl_synth cook KD FO M FILE             the project's Cook-Torrance at the bin centres in
//                                            every channel; bins whose centre pair lies below
//                                            the surface are unmeasured
//   merl_synth colours KD_R KD_G KD_B FO_R FO_G FO_B M FILE
//                                            Cook-Torrance of one m, Kd and Fo per channel
//   merl_synth tinted FILE                   Cook-Torrance with a colour of its own per channel:
//                                            a broad red lobe, a sharper green one, a mirror-
//                                            like blue one
//   merl_synth bad KIND FILE                 a broken file: short (one byte missing), long (one
//                                            byte more), header (bin counts 180 90 90, the same
//                                            size), empty, nan or inf (one entry)
// Exit status 0 when the file is written, 2 on wrong arguments, 1 when it cannot be written.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "brdf/cook_torrance.h"
#include "support/merl_writer.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: merl_synth lambert KD_R KD_G KD_B FILE | cook KD FO M FILE | colours KD_R "
                 "KD_G KD_B FO_R FO_G FO_B M FILE | tinted FILE | bad "
                 "short|long|header|empty|nan|inf FILE\n");
    return 2;
}

bool number(const char* text, double& v) {
    char* end = nullptr;
    v = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(v);
}

// Each channel's Cook-Torrance at the bin centres; unmeasured below the surface.
merlWriter::stored cookStored(rCook* const models[3]) {
    const pVect n(0, 0, 1);
    return merlWriter::storedFromBrdf([&](int ih, int id, int ip, int c) {
        const merlWriter::dirPair p = merlWriter::pairAt(
            merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id), merlWriter::phiDCentre(ip));
        if (p.in.z < 0 || p.out.z > 0) return -1.0;
        const double v = models[c]->fr(p.in, p.out, n);
        return std::isfinite(v) && v >= 0 ? v : -1.0;
    });
}

std::unique_ptr<rCook> cookOf(double kd, double fo, double m) {
    auto c = std::make_unique<rCook>();
    c->Kd = float(kd);
    c->sqrtFo = float(std::sqrt(fo));
    c->m = float(m);
    return c;
}

std::vector<unsigned char> badBytes(const std::string& kind) {
    merlWriter::stored s =
        merlWriter::storedFromBrdf([](int, int, int, int) { return 0.5 / merlWriter::pi; });
    if (kind == "empty") return {};
    if (kind == "nan") s[2 * merlWriter::bins + 12345] = std::numeric_limits<double>::quiet_NaN();
    if (kind == "inf") s[777] = std::numeric_limits<double>::infinity();
    std::vector<unsigned char> bytes =
        kind == "header" ? merlWriter::fileBytes(s, 180, 90, 90) : merlWriter::fileBytes(s);
    if (kind == "short") bytes.pop_back();
    if (kind == "long") bytes.push_back(0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string kind = argv[1], path = argv[argc - 1];
    std::vector<unsigned char> bytes;
    if (kind == "lambert" && argc == 6) {
        double kd[3];
        for (int c = 0; c < 3; ++c)
            if (!number(argv[2 + c], kd[c])) return usage();
        bytes = merlWriter::fileBytes(merlWriter::storedFromBrdf(
            [&](int, int, int, int c) { return kd[c] / merlWriter::pi; }));
    } else if (kind == "cook" && argc == 6) {
        double kd, fo, m;
        if (!number(argv[2], kd) || !number(argv[3], fo) || !number(argv[4], m)) return usage();
        const std::unique_ptr<rCook> one = cookOf(kd, fo, m);
        rCook* const models[3] = {one.get(), one.get(), one.get()};
        bytes = merlWriter::fileBytes(cookStored(models));
    } else if (kind == "colours" && argc == 10) {
        double v[7];
        for (int k = 0; k < 7; ++k)
            if (!number(argv[2 + k], v[k])) return usage();
        const std::unique_ptr<rCook> r = cookOf(v[0], v[3], v[6]), g = cookOf(v[1], v[4], v[6]),
                                     b = cookOf(v[2], v[5], v[6]);
        rCook* const models[3] = {r.get(), g.get(), b.get()};
        bytes = merlWriter::fileBytes(cookStored(models));
    } else if (kind == "tinted" && argc == 3) {
        const std::unique_ptr<rCook> r = cookOf(0.5, 0.02, 0.5), g = cookOf(0.25, 0.05, 0.25),
                                     b = cookOf(0.1, 0.1, 0.1);
        rCook* const models[3] = {r.get(), g.get(), b.get()};
        bytes = merlWriter::fileBytes(cookStored(models));
    } else if (kind == "bad" && argc == 4) {
        const std::string which = argv[2];
        if (which != "short" && which != "long" && which != "header" && which != "empty" &&
            which != "nan" && which != "inf")
            return usage();
        bytes = badBytes(which);
    } else {
        return usage();
    }
    if (!merlWriter::writeFile(path, bytes)) {
        std::fprintf(stderr, "merl_synth: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
