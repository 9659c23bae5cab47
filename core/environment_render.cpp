/*
 * Estimates by Monte Carlo the light that surface points reflect from an environment map, and
 * turns the estimates into sphere pictures. The accumulator keeps each pixel's sums of values and
 * of squares; addSamples shares the pixels among threads, addPixel adds the draws, and at()
 * derives mean and standard error from the sums whenever asked. The sphere class builds its frames
 * once, feeds them to an accumulator and scatters the estimates back to image positions by pixel
 * index. Random numbers depend on the seed, pixel id and sample number, so the running sample
 * count must carry on from round to round.
 */
#include "core/environment_render.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "brdf/fr_batch.h"
#include "brdf/measured.h"
#include "core/sphere_image.h"
#include "math/counter_random.h"

namespace {

using counterRandom::golden;
using counterRandom::mix;
using counterRandom::unitOf;

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The MIS weight of a draw of density p beside the other strategy's density q there.
double misWeight(misHeuristic h, double p, double q) {
    // At one direction the weights of the two strategies add up to 1, which keeps their sum
    // unbiased. For p = 3 and q = 1 the balance weight is 3/4 and the power weight 9/10.
    if (h == misHeuristic::power) {
        p *= p;
        q *= q;
    }
    return p / (p + q);
}

}  // namespace

// The members are initialised in their declared order, so sums_ is sized from the member frames_,
// already filled; the parameter frames has been moved from by then.
environmentAccumulator::environmentAccumulator(const material& m,
                                               std::shared_ptr<const environmentMap> map,
                                               std::vector<surfaceFrame> frames,
                                               environmentOptions options,
                                               std::vector<std::uint64_t> pixelIds)
    : material_(m),
      map_(std::move(map)),
      frames_(std::move(frames)),
      ids_(std::move(pixelIds)),
      options_(options),
      sums_(frames_.size()) {
    if (!map_) throw std::invalid_argument("environment: no map");
    if (!ids_.empty() && ids_.size() != frames_.size())
        throw std::invalid_argument("environment: one pixel id a frame");
    if (ids_.empty())
        for (std::size_t i = 0; i < frames_.size(); ++i) ids_.push_back(i);
    // Left null when the material is not to be sampled, which makes addPixel fall back on cosine_.
    if (options_.sampleMaterial) sampler_ = material_.sampler();
    // A measured table's colour: its three channels, from the same shared table.
    if (const auto* measured = dynamic_cast<const rMeasured*>(&material_.model())) {
        std::shared_ptr<const merlTable> table = material_.table();
        // A wrapped instance: the table it reads, which the material's copy of the instance keeps
        // alive as long as this accumulator.
        if (!table) table = std::shared_ptr<const merlTable>(table, &measured->table());
        // A pointer aliased from an empty one owns nothing but is not null, so a wrapped instance
        // passes this test as well.
        if (table) {
            for (merlChannel c : {merlChannel::red, merlChannel::green, merlChannel::blue})
                channels_.push_back(std::make_unique<rMeasured>(table, c, measured->lookup()));
        }
    }
}

// Adds iterations first to first + count - 1 to one pixel. channels holds three models, or one
// followed by nulls for a scalar fr. Only sums_[pixel] is written, so threads working on separate
// pixels need no lock.
void environmentAccumulator::addPixel(brdf* const channels[3], std::size_t pixel, std::size_t first,
                                      std::size_t count) {
    const surfaceFrame& f = frames_[pixel];
    const double b[3] = {f.n[1] * f.t[2] - f.n[2] * f.t[1], f.n[2] * f.t[0] - f.n[0] * f.t[2],
                         f.n[0] * f.t[1] - f.n[1] * f.t[0]};
    // The viewer's direction in the local frame (t, b, n), in which the sampler and fr work.
    const double vl[3] = {dot(f.v, f.t), dot(f.v, b), dot(f.v, f.n)};
    sums& acc = sums_[pixel];
    if (vl[2] <= 0) return;  // seen from below: black, with no spread
    const brdfSampler& sampler = sampler_ ? *sampler_ : cosine_;
    const environmentMap& map = *map_;
    const bool useMap = options_.sampleMap && map.samplable();
    const int nChannels = channels[1] ? 3 : 1;
    const pVect out(float(-vl[0]), float(-vl[1]), float(-vl[2])), normal(0, 0, 1);
    const std::uint64_t key = mix(options_.seed * golden + mix(ids_[pixel] + 1));

    // fr cos L at local light direction l (l.z > 0), world direction w, into c.
    auto integrand = [&](const double l[3], const rgb& L, double c[3]) {
        const pVect in{float(l[0]), float(l[1]), float(l[2])};
        double fr[3];
        for (int k = 0; k < nChannels; ++k) fr[k] = channels[k]->fr(in, out, normal);
        if (nChannels == 1) fr[1] = fr[2] = fr[0];
        c[0] = fr[0] * L.r * l[2];
        c[1] = fr[1] * L.g * l[2];
        c[2] = fr[2] * L.b * l[2];
    };
    for (std::size_t s = first; s < first + count; ++s) {
        double u[4];
        // Sample s uses counters 4s + 1 to 4s + 4, so s = 2 takes 9 to 12 whichever round it falls
        // in. All four are drawn even when the map is not sampled, which keeps the material's
        // draws the same with or without it.
        for (int k = 0; k < 4; ++k) u[k] = unitOf(mix(key + (4 * s + k + 1) * golden));
        double x[3] = {0, 0, 0};
        // The material's draw.
        const directionDraw d = sampler.sample(vl, u[0], u[1]);
        // A draw below the surface or without a usable density adds nothing, but the iteration
        // still counts in the mean's divisor; leaving it out of the count would bias the estimate
        // upward.
        if (d.wo[2] > 0 && d.pdf > 0 && std::isfinite(d.pdf)) {
            const double* l = d.wo;
            const double w[3] = {l[0] * f.t[0] + l[1] * b[0] + l[2] * f.n[0],
                                 l[0] * f.t[1] + l[1] * b[1] + l[2] * f.n[1],
                                 l[0] * f.t[2] + l[1] * b[2] + l[2] * f.n[2]};
            const double weight = useMap ? misWeight(options_.heuristic, d.pdf, map.pdf(w)) : 1;
            double c[3];
            integrand(l, map.radiance(w), c);
            // With the balance weight this comes to c / (p + q): for c = 2, p = 3 and q = 1, 2 *
            // 0.75 / 3 = 0.5. A direction that the material rarely draws but the map often does
            // therefore cannot blow up the sum.
            for (int k = 0; k < 3; ++k) x[k] += c[k] * weight / d.pdf;
        }
        // The map's draw.
        if (useMap) {
            const environmentDraw e = map.sample(u[2], u[3]);
            const double l[3] = {dot(e.dir, f.t), dot(e.dir, b), dot(e.dir, f.n)};
            if (e.pdf > 0 && l[2] > 0) {
                // The densities change places here: the map's is the draw's own, and the
                // material's is asked for at the same light direction and the same viewer.
                const double weight = misWeight(options_.heuristic, e.pdf, sampler.pdf(vl, l));
                double c[3];
                integrand(l, e.radiance, c);
                for (int k = 0; k < 3; ++k) x[k] += c[k] * weight / e.pdf;
            }
        }
        // Both draws are added into x before squaring, because the variance is that of whole
        // iterations; squaring each draw by itself would give a wrong error.
        for (int k = 0; k < 3; ++k) {
            acc.s[k] += x[k];
            acc.ss[k] += x[k] * x[k];
        }
    }
}

// An empty round, or one without frames, still advances the count, so samples() reports what was
// asked for.
void environmentAccumulator::addSamples(std::size_t samples) {
    if (samples == 0 || frames_.empty()) {
        samples_ += samples;
        return;
    }
    const std::size_t first = samples_;
    if (!channels_.empty()) {
        brdf* const c[3] = {channels_[0].get(), channels_[1].get(), channels_[2].get()};
        // The three channel models are shared by the threads, so the instance handed to each chunk
        // is ignored; the scalar branch below uses its chunk's own argument instead.
        forChunksOnAllCores(*channels_[0], frames_.size(),
                            [&](brdf&, std::size_t begin, std::size_t end) {
                                for (std::size_t p = begin; p < end; ++p)
                                    addPixel(c, p, first, samples);
                            });
    } else {
        material_.evaluate([&](brdf& model) {
            forChunksOnAllCores(model, frames_.size(),
                                [&](brdf& m, std::size_t begin, std::size_t end) {
                                    brdf* const c[3] = {&m, nullptr, nullptr};
                                    for (std::size_t p = begin; p < end; ++p)
                                        addPixel(c, p, first, samples);
                                });
        });
    }
    samples_ += samples;
}

// The sample variance comes from the sums alone. Iterations of 1 and 3 give s = 4, ss = 10 and
// mean 2, hence variance (10 - 4 * 2) / 1 = 2 and error sqrt(2 / 2) = 1. The clamp at 0 absorbs
// rounding when the values are nearly equal. A single sample has error 0, which means no estimate
// of it rather than an exact result.
pixelEstimate environmentAccumulator::at(std::size_t pixel) const {
    pixelEstimate e;
    e.samples = samples_;
    if (samples_ == 0) return e;
    const sums& a = sums_[pixel];
    const double n = double(samples_);
    double mean[3], err[3];
    for (int k = 0; k < 3; ++k) {
        mean[k] = a.s[k] / n;
        const double var =
            samples_ > 1 ? std::fmax(0.0, (a.ss[k] - a.s[k] * mean[k]) / (n - 1)) : 0;
        err[k] = std::sqrt(var / n);
    }
    e.mean = {mean[0], mean[1], mean[2]};
    e.error = {err[0], err[1], err[2]};
    return e;
}

std::vector<pixelEstimate> environmentAccumulator::estimates() const {
    std::vector<pixelEstimate> r(frames_.size());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = at(i);
    return r;
}

sphereFrames sphereViewFrames(int side) {
    sphereFrames r;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            double px, py;
            if (!spherePixel(i, j, side, px, py)) continue;
            // sphereFrameAt's frame in double: x - (x . n) n, never 0 inside the disk.
            surfaceFrame f;
            f.n[0] = px;
            f.n[1] = py;
            f.n[2] = std::sqrt(std::fmax(0.0, 1 - px * px - py * py));
            // The image's x axis less its part along n. At px = 0.6, py = 0 the normal is (0.6, 0,
            // 0.8), t is (0.64, 0, -0.48) with length 0.8, and the unit tangent is (0.8, 0, -0.6).
            const double t[3] = {1 - px * px, -px * py, -px * f.n[2]};
            const double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            for (int k = 0; k < 3; ++k) f.t[k] = t[k] / len;
            f.v[0] = 0;
            f.v[1] = 0;
            f.v[2] = 1;
            r.frames.push_back(f);
            // The index is formed in 64 bits, before the product could overflow an int. It serves
            // both as the random key and as the place in the image.
            r.pixels.push_back(std::uint64_t(j) * side + i);
        }
    return r;
}

// The comparison is exact, so a texel whose channels differ by rounding alone makes the map
// coloured.
bool greyEnvironment(const environmentMap& map) {
    for (int row = 0; row < map.height(); ++row)
        for (int col = 0; col < map.width(); ++col) {
            const rgb c = map.texel(col, row);
            if (c.r != c.g || c.g != c.b) return false;
        }
    return true;
}

namespace {

environmentAccumulator sphereSums(const material& m, std::shared_ptr<const environmentMap> map,
                                  const sphereFrames& frames, std::uint64_t seed) {
    environmentOptions options;
    options.seed = seed;
    return environmentAccumulator(m, std::move(map), frames.frames, options, frames.pixels);
}

}  // namespace

// map must not be null, as its texels may be read before the accumulator checks it. The declared
// order of the members matters: channels_ reads map before it is moved away, and pixels_ must
// already exist when the initialiser of sums_ assigns it.
environmentSphere::environmentSphere(const material& m, std::shared_ptr<const environmentMap> map,
                                     int side, std::uint64_t seed)
    : side_(side),
      channels_(sphereChannels(m.model()) == 3 || !greyEnvironment(*map) ? 3 : 1),
      sums_([&] {
          sphereFrames frames = sphereViewFrames(side);
          pixels_ = frames.pixels;
          return sphereSums(m, std::move(map), frames, seed);
      }()) {}

int environmentSphere::image(float gain, std::vector<float>& value,
                             std::vector<float>* error) const {
    const std::size_t n = std::size_t(side_) * side_ * channels_;
    // Pixels off the sphere have no frame and are not visited below, so this fill is what makes
    // them 0.
    value.assign(n, 0.f);
    if (error) error->assign(n, 0.f);
    for (std::size_t k = 0; k < pixels_.size(); ++k) {
        const pixelEstimate e = sums_.at(k);
        const double v[3] = {e.mean.r, e.mean.g, e.mean.b},
                     s[3] = {e.error.r, e.error.g, e.error.b};
        // A grey picture's one channel is green, equal to the others.
        for (int c = 0; c < channels_; ++c) {
            const int from = channels_ == 3 ? c : 1;
            value[pixels_[k] * channels_ + c] = float(v[from] * gain);
            if (error) (*error)[pixels_[k] * channels_ + c] = float(s[from] * gain);
        }
    }
    return channels_;
}

void environmentSphere::rgbImage(float gain, std::vector<float>& value) const {
    std::vector<float> v;
    const int channels = image(gain, v);
    value.resize(std::size_t(side_) * side_ * 3);
    for (std::size_t p = 0; p < std::size_t(side_) * side_; ++p)
        for (int c = 0; c < 3; ++c) value[p * 3 + c] = v[p * channels + (channels == 3 ? c : 0)];
}

double environmentSphere::noise() const {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < pixels_.size(); ++k) {
        const pixelEstimate e = sums_.at(k);
        const double v[3] = {e.mean.r, e.mean.g, e.mean.b},
                     s[3] = {e.error.r, e.error.g, e.error.b};
        for (int c = 0; c < 3; ++c) {
            // Written as a negation so that a NaN estimate is skipped along with the dark ones,
            // whose relative error would swamp the mean.
            if (!(v[c] > 1e-6)) continue;
            sum += s[c] / v[c];
            ++count;
        }
    }
    return count ? sum / double(count) : 0;
}
