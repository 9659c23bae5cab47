/*
 * Builds a latitude-longitude environment light from a built-in sky, a constant or a picture file,
 * and answers radiance lookups and importance-sampled draws from it. loadEnvironment picks the
 * source, the readers turn a picture into rows of three floats, and made() turns bad texels into
 * an error message before the constructor, which throws on them, sees them. The constructor builds
 * one cumulative table over rows and one per row over columns. sample() inverts these, and pdf()
 * gives the same density for a given direction. Tables are kept unrotated; the rotation enters
 * only where directions and map coordinates are converted.
 */
#include "analysis/environment_map.h"

#include <ImfArray.h>
#include <ImfRgbaFile.h>
#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// The first index k in [0, n) with cdf[k + 1] > x (cdf rising from 0 to 1, n + 1 entries): the
// bin x falls in. Bins of zero width are never chosen.
int findBin(const double* cdf, int n, double x) {
    // The search starts at cdf[1], so its offset is the bin number itself. With cdf 0, 0.25, 0.25,
    // 1 and x = 0.25, the first entry above x is cdf[3], which gives bin 2 and passes over the
    // empty bin 1.
    const double* p = std::upper_bound(cdf + 1, cdf + n + 1, x);
    int k = static_cast<int>(p - (cdf + 1));
    // For x = 1 no entry is greater and k would be n, one past the last bin.
    return std::min(k, n - 1);
}

// Only s is folded to lower case, so tail must be given in lower case: "SKY.HDR" matches ".hdr".
bool endsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

environmentLoad failed(std::string message) {
    environmentLoad r;
    r.error = std::move(message);
    return r;
}

// The shared last step of both picture readers. It repeats the constructor's conditions so that a
// bad picture comes back as a message with its path instead of an exception.
environmentLoad made(int w, int h, std::vector<float> texels, double rotateDeg,
                     const std::string& path) {
    for (float v : texels)
        if (!std::isfinite(v) || v < 0)
            return failed(path +
                          ": a texel is negative or not a finite number; radiance must be "
                          ">= 0");
    if (w < 2 || h < 1)
        return failed(path + ": the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                      "; an environment map needs at least 2 x 1 texels");
    environmentLoad r;
    r.map = std::make_shared<environmentMap>(w, h, std::move(texels), rotateDeg);
    return r;
}

// stb_image reads through these so that a picture whose data stops short is told from a whole
// one: stb asks for more bytes only when it needs them, and takes a short file's missing bytes as
// zeros without saying so. Past the end it is fed 0xff bytes instead: on zeros its run-length
// decoder reads runs of length 0 forever, while 0xff makes every run long, so that it either
// fills the picture or finds the run too long, and returns.
struct hdrSource {
    FILE* file;
    bool pastEnd = false;
};
int hdrRead(void* user, char* data, int size) {
    auto* s = static_cast<hdrSource*>(user);
    const std::size_t n = std::fread(data, 1, std::size_t(size), s->file);
    // A short read is passed on as it is; filler starts only at the next request, which gets no
    // bytes at all. So pastEnd is set only when the decoder really asked for data beyond the end.
    if (n > 0 || size <= 0) return static_cast<int>(n);
    s->pastEnd = true;
    std::memset(data, 0xff, std::size_t(size));
    return size;
}
void hdrSkip(void* user, int n) {
    std::fseek(static_cast<hdrSource*>(user)->file, n, SEEK_CUR);
}
int hdrEof(void* user) {
    return std::feof(static_cast<hdrSource*>(user)->file);
}

environmentLoad readHdr(const std::string& path, double rotateDeg) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return failed(path + ": cannot open: " + std::strerror(errno));
    // The header check puts the file position back where it was, so the decoder below still starts
    // at the header.
    if (!stbi_is_hdr_from_file(f)) {
        std::fclose(f);
        return failed(path + ": not a Radiance picture (no #?RADIANCE or #?RGBE header)");
    }
    hdrSource source{f};
    const stbi_io_callbacks io{hdrRead, hdrSkip, hdrEof};
    int w = 0, h = 0, channels = 0;
    // The final 3 asks for three floats a texel whatever the file holds; channels receives the
    // file's own count and is not used.
    float* data = stbi_loadf_from_callbacks(&io, &source, &w, &h, &channels, 3);
    std::fclose(f);
    // If the data ran out, the decoder's own reason would describe the 0xff filler, so the short
    // file is reported instead.
    if (!data)
        return failed(
            path + ": unreadable Radiance picture: " +
            (source.pastEnd ? "the file ends before its pixel data does" : stbi_failure_reason()));
    std::vector<float> texels(data, data + std::size_t(w) * h * 3);
    stbi_image_free(data);
    // The decoder can succeed on filler bytes, and the texels past the end are then made up, so
    // the picture is refused even though data was returned.
    if (source.pastEnd)
        return failed(path + ": unreadable Radiance picture: the pixel data ends before " +
                      std::to_string(w) + " x " + std::to_string(h) + " texels");
    return made(w, h, std::move(texels), rotateDeg, path);
}

environmentLoad readExr(const std::string& path, double rotateDeg) {
    {
        // Opened once only to get the system's reason, such as a missing file, into the message;
        // the library opens the path again itself.
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return failed(path + ": cannot open: " + std::strerror(errno));
        std::fclose(f);
    }
    try {
        Imf::RgbaInputFile file(path.c_str());
        const Imath::Box2i dw = file.dataWindow();
        const int w = dw.max.x - dw.min.x + 1, h = dw.max.y - dw.min.y + 1;
        if (w < 2 || h < 1)
            return failed(path + ": the picture is " + std::to_string(w) + " x " +
                          std::to_string(h) + "; an environment map needs at least 2 x 1 texels");
        Imf::Array2D<Imf::Rgba> pixels(h, w);
        // The library finds pixel (x, y) at base + x + y * w in the file's own coordinates, and
        // the data window need not start at 0. With its corner at (10, 5) and w = 100, the base
        // lies 510 pixels before the array, so that pixel (10, 5) lands on pixels[0][0].
        file.setFrameBuffer(&pixels[0][0] - dw.min.x - std::ptrdiff_t(dw.min.y) * w, 1, w);
        file.readPixels(dw.min.y, dw.max.y);
        std::vector<float> texels(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Imf::Rgba& p = pixels[y][x];
                float* t = &texels[(std::size_t(y) * w + x) * 3];
                t[0] = p.r;
                t[1] = p.g;
                t[2] = p.b;
            }
        return made(w, h, std::move(texels), rotateDeg, path);
    } catch (const std::exception& e) {
        // The library's messages can run over lines; the first says what is wrong.
        std::string what = e.what();
        const std::size_t nl = what.find('\n');
        if (nl != std::string::npos) what.resize(nl);
        return failed(path + ": unreadable OpenEXR picture: " + what);
    }
}

}  // namespace

environmentMap::environmentMap(int width, int height, std::vector<float> rgbTexels,
                               double rotateDeg)
    : width_(width), height_(height), rotateDeg_(rotateDeg) {
    if (width < 2 || height < 1)
        throw std::invalid_argument("environment map: at least 2 x 1 texels");
    if (rgbTexels.size() != std::size_t(width) * height * 3)
        throw std::invalid_argument("environment map: three floats a texel");
    for (float v : rgbTexels)
        if (!std::isfinite(v) || v < 0)
            throw std::invalid_argument("environment map: radiance must be finite and >= 0");
    if (!std::isfinite(rotateDeg))
        throw std::invalid_argument("environment map: the rotation must be finite");
    // Each texel's weight is its luminance times sin theta of its centre: proportional to the
    // power it sends, so the draws go where the light comes from.
    std::vector<double> prob(std::size_t(width) * height), rows(height + 1, 0.0),
        cols(std::size_t(width + 1) * height, 0.0);
    double total = 0;
    for (int i = 0; i < height; ++i) {
        const double s = std::sin((i + 0.5) * pi / height);
        // Each row owns width + 1 entries of cols, the first staying 0, so that the differences of
        // neighbours are the column probabilities.
        double* c = &cols[std::size_t(i) * (width + 1)];
        double row = 0;
        for (int j = 0; j < width; ++j) {
            const float* t = &rgbTexels[(std::size_t(i) * width + j) * 3];
            const double wgt = luminance({t[0], t[1], t[2]}) * s;
            prob[std::size_t(i) * width + j] = wgt;
            row += wgt;
            c[j + 1] = row;
        }
        // A black row would give 0 / 0, so it gets evenly spaced entries. sample() does not reach
        // it through numbers in [0, 1), because its bin in the row table has zero width.
        for (int j = 1; j <= width; ++j) c[j] = row > 0 ? c[j] / row : double(j) / width;
        c[width] = 1;
        total += row;
        rows[i + 1] = total;
    }
    // For an all-black map the tables stay unnormalised; sample() and pdf() test total_ before
    // they read them.
    if (total > 0) {
        for (int i = 1; i <= height; ++i) rows[i] /= total;
        rows[height] = 1;
        for (double& p : prob) p /= total;
    }
    total_ = total;
    // The tables are shared and constant, so a copy of the map, as rotated() makes, costs no texel
    // data and can't change another map's light.
    texels_ = std::make_shared<const std::vector<float>>(std::move(rgbTexels));
    rowCdf_ = std::make_shared<const std::vector<double>>(std::move(rows));
    colCdf_ = std::make_shared<const std::vector<double>>(std::move(cols));
    texelProb_ = std::make_shared<const std::vector<double>>(std::move(prob));
}

environmentMap environmentMap::rotated(double rotateDeg) const {
    if (!std::isfinite(rotateDeg))
        throw std::invalid_argument("environment map: the rotation must be finite");
    environmentMap m = *this;
    m.rotateDeg_ = rotateDeg;
    return m;
}

rgb environmentMap::texel(int column, int row) const {
    const float* t = &(*texels_)[(std::size_t(row) * width_ + column) * 3];
    return {t[0], t[1], t[2]};
}

double environmentMap::texelSolidAngle(int row) const {
    // The solid angle is taken at the row's centre: the step in phi times the step in theta times
    // sin(theta) there.
    return (twoPi / width_) * (pi / height_) * std::sin((row + 0.5) * pi / height_);
}

// Takes a unit vector, with theta measured from +y and phi from -z toward +x. Unrotated, -z falls
// on u = 0.5, the middle of the picture. The clamp keeps acos defined when rounding takes d[1]
// slightly past 1.
void environmentMap::coordinates(const double d[3], double& u, double& v) const {
    const double theta = std::acos(std::clamp(d[1], -1.0, 1.0));
    const double phi = std::atan2(d[0], -d[2]) - rotateDeg_ * (pi / 180);
    u = phi / twoPi + 0.5;
    // Wraps u after the rotation, however many turns it has: -0.25 becomes 0.75.
    u -= std::floor(u);
    v = theta / pi;
}

rgb environmentMap::radiance(const double d[3]) const {
    double u, v;
    coordinates(d, u, v);
    // v is 1 straight down, and u can round up to 1, so both indices are held to the last texel.
    const int j = std::min(int(u * width_), width_ - 1),
              i = std::min(int(v * height_), height_ - 1);
    return texel(j, i);
}

// The inverse of coordinates() at the texel's centre, so the rotation is added here and subtracted
// there. At 90 degrees, the middle of the picture (phi = 0) turns from -z to +x.
void environmentMap::texelDirection(int column, int row, double d[3]) const {
    const double theta = (row + 0.5) * pi / height_;
    const double phi = ((column + 0.5) / width_ - 0.5) * twoPi + rotateDeg_ * (pi / 180);
    d[0] = std::sin(theta) * std::sin(phi);
    d[1] = std::cos(theta);
    d[2] = -std::sin(theta) * std::cos(phi);
}

// Expects u1 and u2 in [0, 1). A black map has nothing to draw from and returns a pdf of 0, which
// the caller must test before dividing by it.
environmentDraw environmentMap::sample(double u1, double u2) const {
    environmentDraw r{{0, 0, 0}, 0, {}};
    if (total_ <= 0) return r;
    // Row from the marginal, column from the row's conditional, each number reused within its
    // bin for the position inside the texel, so a draw takes two numbers only.
    const double* rows = rowCdf_->data();
    const int i = findBin(rows, height_, u1);
    const double fv = (u1 - rows[i]) / (rows[i + 1] - rows[i]);
    const double* cols = &(*colCdf_)[std::size_t(i) * (width_ + 1)];
    const int j = findBin(cols, width_, u2);
    // With column entries 0, 0.25, 0.25, 1 and u2 = 0.625, j is 2 and fu = 0.375 / 0.75 = 0.5, the
    // middle of that column.
    const double fu = (u2 - cols[j]) / (cols[j + 1] - cols[j]);
    const double v = (i + std::clamp(fv, 0.0, 1.0)) / height_;
    const double u = (j + std::clamp(fu, 0.0, 1.0)) / width_;
    const double theta = v * pi, phi = (u - 0.5) * twoPi + rotateDeg_ * (pi / 180);
    const double s = std::sin(theta);
    r.dir[0] = s * std::sin(phi);
    r.dir[1] = std::cos(theta);
    r.dir[2] = -s * std::cos(phi);
    // Converts the texel's probability to a density per solid angle. It uses sin(theta) of the
    // drawn direction, not of the texel's centre, because the position is uniform in u and v
    // within the texel.
    const double jacobian = (twoPi / width_) * (pi / height_) * s;
    const double p = (*texelProb_)[std::size_t(i) * width_ + j];
    r.pdf = jacobian > 0 ? p / jacobian : 0;
    r.radiance = texel(j, i);
    return r;
}

double environmentMap::pdf(const double d[3]) const {
    if (total_ <= 0) return 0;
    double u, v;
    coordinates(d, u, v);
    const int j = std::min(int(u * width_), width_ - 1),
              i = std::min(int(v * height_), height_ - 1);
    // This is sin(theta) from d[1] = cos(theta), so the density agrees with the one sample()
    // returns for the same direction, up to rounding.
    const double s = std::sqrt(std::fmax(0.0, 1 - d[1] * d[1]));
    const double jacobian = (twoPi / width_) * (pi / height_) * s;
    return jacobian > 0 ? (*texelProb_)[std::size_t(i) * width_ + j] / jacobian : 0;
}

environmentMap defaultEnvironment(int width, int height, double rotateDeg) {
    // The sun stands 35 degrees above the horizon, 30 degrees from -z toward +x, with an angular
    // radius of 2.5 degrees.
    const double sunE = 35 * pi / 180, sunPhi = 30 * pi / 180, sunRadius = 2.5 * pi / 180;
    const double sun[3] = {std::cos(sunE) * std::sin(sunPhi), std::sin(sunE),
                           -std::cos(sunE) * std::cos(sunPhi)};
    const double cosSun = std::cos(sunRadius);
    std::vector<float> t(std::size_t(width) * height * 3);
    // A black map that serves only for its texelDirection(). It is unrotated so that the sun is
    // painted at a fixed place in the picture, and rotateDeg then turns sky and sun together.
    const environmentMap unrotated(width, height, std::vector<float>(t.size(), 0.f));
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            double d[3];
            unrotated.texelDirection(j, i, d);
            const double e = pi / 2 - (i + 0.5) * pi / height, se = std::sin(e);
            double c[3];
            if (e >= 0) {
                // k is 0 at the zenith and 1 at the horizon, blending from z to hz. The fourth
                // power keeps the pale band low: at 30 degrees up k = 0.5^4 = 0.0625, so red is
                // 0.25 + 0.65 * 0.0625 = 0.29.
                const double k = std::pow(1 - se, 4), z[3] = {0.25, 0.45, 1.0},
                             hz[3] = {0.9, 0.95, 1.0};
                for (int q = 0; q < 3; ++q) c[q] = z[q] + (hz[q] - z[q]) * k;
            } else {
                // The ground is at full brightness just below the horizon and falls to half
                // straight down.
                const double k = 0.5 + 0.5 * std::pow(1 - std::fabs(se), 2),
                             g[3] = {0.25, 0.2, 0.15};
                for (int q = 0; q < 3; ++q) c[q] = g[q] * k;
            }
            // A texel belongs to the sun when its centre lies within the radius, so the disc is
            // made of whole texels. The sun's radiance is added to the sky's.
            if (d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2] > cosSun) {
                c[0] += 5000;
                c[1] += 4600;
                c[2] += 4000;
            }
            float* o = &t[(std::size_t(i) * width + j) * 3];
            for (int q = 0; q < 3; ++q) o[q] = static_cast<float>(c[q]);
        }
    return environmentMap(width, height, std::move(t), rotateDeg);
}

environmentLoad loadEnvironment(const std::string& source, double rotateDeg) {
    // Checked before any source is read, because the constructor throws on such a rotation while
    // this function reports errors in its result.
    if (!std::isfinite(rotateDeg))
        return failed("environment rotation: not a finite number of degrees");
    if (source == "default") {
        environmentLoad r;
        r.map = std::make_shared<environmentMap>(defaultEnvironment(512, 256, rotateDeg));
        return r;
    }
    if (source.rfind("constant:", 0) == 0) {
        const std::string word = source.substr(9);
        char* end = nullptr;
        errno = 0;
        const double L = std::strtod(word.c_str(), &end);
        // An empty word needs its own test, since strtod leaves end at the terminator and returns
        // 0 for it. The test on end refuses trailing text such as "1.5x", and the upper bound,
        // just below the largest float, keeps the cast to float finite.
        if (word.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(L) || L < 0 ||
            L > 3.4e38)
            return failed("environment '" + source +
                          "': the constant radiance must be a finite number >= 0");
        environmentLoad r;
        // Rows fine enough that the draws, weighed by sin theta, are nearly uniform on the sphere.
        r.map = std::make_shared<environmentMap>(
            64, 32, std::vector<float>(64 * 32 * 3, static_cast<float>(L)), rotateDeg);
        return r;
    }
    if (endsWith(source, ".hdr") || endsWith(source, ".pic")) return readHdr(source, rotateDeg);
    if (endsWith(source, ".exr")) return readExr(source, rotateDeg);
    return failed("environment '" + source +
                  "': not one of default, constant:L, a .hdr or a .exr file");
}
