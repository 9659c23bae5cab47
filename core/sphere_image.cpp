#include "core/sphere_image.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "brdf/fr_batch.h"
#include "brdf/measured.h"
#include "core/plot_directions.h"

bool spherePixel(int i, int j, int side, double& px, double& py) {
    px = 2 * (i + 0.5) / side - 1;
    py = 2 * (j + 0.5) / side - 1;
    return px * px + py * py < 1;
}

sphereFrame sphereFrameAt(double px, double py) {
    const double nz = std::sqrt(std::max(0.0, 1 - px * px - py * py));
    // x - (x . n) n; its length is sqrt(1 - px^2), never 0 inside the disk.
    const double tx = 1 - px * px, ty = -px * py, tz = -px * nz;
    const double len = std::sqrt(tx * tx + ty * ty + tz * tz);
    const double t[3] = {tx / len, ty / len, tz / len};
    const double n[3] = {px, py, nz};
    const double b[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2],
                         n[0] * t[1] - n[1] * t[0]};
    return {pVect(float(n[0]), float(n[1]), float(n[2])),
            pVect(float(t[0]), float(t[1]), float(t[2])),
            pVect(float(b[0]), float(b[1]), float(b[2]))};
}

pVect toLocal(const sphereFrame& f, const pVect& d) {
    return pVect(d.x * f.t.x + d.y * f.t.y + d.z * f.t.z, d.x * f.b.x + d.y * f.b.y + d.z * f.b.z,
                 d.x * f.n.x + d.y * f.n.y + d.z * f.n.z);
}

pVect sphereLightDirection(double incidentDeg, double azimuthDeg) {
    // Exact at quarter turns, so that incidence 0 is the view axis itself.
    double ci, si, ca, sa;
    plotDirections::azimuthCosSin(incidentDeg, ci, si);
    plotDirections::azimuthCosSin(plotDirections::oneTurn(azimuthDeg), ca, sa);
    return pVect(float(si * ca), float(si * sa), float(ci));
}

float spherePointLight::radiance(brdf& model, const sphereFrame& f) const {
    const pVect l = toLocal(f, l_);
    pVect v = toLocal(f, pVect(0, 0, 1));
    if (!(l.z > 0) || !(v.z > 0)) return 0;
    return model.fr(l, -v, pVect(0, 0, 1)) * l.z * E_;
}

int sphereChannels(const brdf& model) {
    return dynamic_cast<const rMeasured*>(&model) ? 3 : 1;
}

namespace {

void channelImage(brdf& model, const sphereLighting& light, int side, float gain, bool allCores,
                  int channel, int channels, std::vector<float>& out) {
    const std::size_t n = std::size_t(side) * side;
    const frChunkJob job = [&](brdf& m, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            double px, py;
            const int i = int(k % side), j = int(k / side);
            float v = 0;
            if (spherePixel(i, j, side, px, py))
                v = light.radiance(m, sphereFrameAt(px, py)) * gain;
            out[k * channels + channel] = v;
        }
    };
    if (allCores)
        forChunksOnAllCores(model, n, job);
    else
        job(model, 0, n);
}

}  // namespace

int sphereRadiance(brdf& model, const sphereLighting& light, int side, float gain, bool allCores,
                   std::vector<float>& out) {
    const int channels = sphereChannels(model);
    out.assign(std::size_t(side) * side * channels, 0.f);
    if (channels == 1) {
        channelImage(model, light, side, gain, allCores, 0, 1, out);
        return 1;
    }
    const auto& measured = static_cast<const rMeasured&>(model);
    // The table outlives this call: the channels share it without owning it.
    const std::shared_ptr<const merlTable> table(&measured.table(), [](const merlTable*) {});
    const merlChannel each[3] = {merlChannel::red, merlChannel::green, merlChannel::blue};
    for (int c = 0; c < 3; ++c) {
        rMeasured channel(table, each[c], measured.lookup());
        channelImage(channel, light, side, gain, allCores, c, 3, out);
    }
    return 3;
}

namespace {

double srgbCurve(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// The curve's inverse at each byte's upper rounding edge (k + 0.5) / 255: a frame maps a quarter
// of a million values, and a search of these 255 edges costs a small part of one pow each.
struct byteEdges {
    double edge[255];
    byteEdges() {
        for (int k = 0; k < 255; ++k) {
            const double s = (k + 0.5) / 255;
            edge[k] = s <= 12.92 * 0.0031308 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            // Where the inverse rounds, the curve itself decides which side the edge lies on.
            while (srgbCurve(edge[k]) * 255 < k + 0.5) edge[k] = std::nextafter(edge[k], 2.0);
            while (srgbCurve(std::nextafter(edge[k], -1.0)) * 255 >= k + 0.5)
                edge[k] = std::nextafter(edge[k], -1.0);
        }
    }
};

}  // namespace

std::uint8_t srgbByte(float linear) {
    static const byteEdges edges;
    double v = linear;
    if (!(v > 0)) v = 0;  // NaN too
    if (v > 1) v = 1;
    // The byte lround(curve(v) * 255) gives: the number of edges at or below v.
    return static_cast<std::uint8_t>(std::upper_bound(edges.edge, edges.edge + 255, v) -
                                     edges.edge);
}
