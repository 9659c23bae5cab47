#ifndef LOBESCOPE_CORE_ENVIRONMENT_RENDER_H
#define LOBESCOPE_CORE_ENVIRONMENT_RENDER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/environment_map.h"
#include "brdf/brdf.h"
#include "brdf/sampling.h"
#include "core/material.h"

// The radiance a surface point sends toward the viewer under a distant environment:
//   L(v) = integral over the sphere of fr(l, v) L_env(l) cos(theta_l) d omega_l,
// estimated by Monte Carlo with multiple importance sampling of two strategies, one draw of each
// per iteration: the material's sampler (brdf/sampling.h) and the map's (environment_map.h).
//
// The material's sampler draws wo for a given wi with a density that follows fr(wi, -wo)
// cos(theta_o). Here the viewer's direction is fixed and the light's is drawn, so the sampler is
// called with wi = v and its wo taken as l: for a reciprocal model, fr(l, v) = fr(v, l), that
// density follows the integrand. Whatever the model, the estimate weighs each draw by its own
// density (pdf()), so it stays unbiased; reciprocity only decides how well the draws fit. The
// built-in models and the half-angle tables of measured materials are reciprocal. fr itself is
// always evaluated the way round the views do, in = l, out = -v.
//
// Directions are world directions (environment_map.h: +z toward the camera, +y up). A pixel's
// surface frame gives its normal n and tangent t (unit, orthogonal), the bitangent being n x t,
// so that the local frame of brdf/brdf.h is (t, n x t, n), and the unit direction v from the
// point toward the viewer. A point seen from below its surface (v . n <= 0) sends nothing.
//
// Colour: a measured material is evaluated in its three channels (red, green and blue tables
// of the same file, the material's lookup), each times the map's channel; any other model's
// scalar fr multiplies the map's RGB.
//
// Determinism: sample s of pixel p takes its four uniform numbers from splitmix64's finalizer
// keyed by (seed, p, s), so a pixel's sums are the same however the pixels are shared among
// threads, and taking samples in several rounds gives the same sums as taking them at once.
struct surfaceFrame {
    double n[3], t[3], v[3];
};

enum class misHeuristic { balance, power };

struct environmentOptions {
    std::uint64_t seed = 1;
    misHeuristic heuristic = misHeuristic::balance;
    // Whether to sample the map at all: off, only the material's sampler draws (weight 1 each),
    // the plain estimator the two-strategy one is measured against.
    bool sampleMap = true;
    // Off, the material's sampler is replaced by cosine-weighted draws about the normal.
    bool sampleMaterial = true;
};

// A pixel's estimate: the mean and its standard error (absolute, per channel, from the variance
// of the per-iteration values), after samples iterations.
struct pixelEstimate {
    rgb mean, error;
    std::size_t samples = 0;
};

// The running sums of many pixels, taking more samples a pixel on each call (a window's
// progressive refinement), on all cores the material allows (brdf/fr_batch.h).
class environmentAccumulator {
  public:
    // pixelIds key each frame's random numbers (the pixel's index in its picture, say); empty,
    // a frame's position in frames is its key.
    environmentAccumulator(const material& m, std::shared_ptr<const environmentMap> map,
                           std::vector<surfaceFrame> frames, environmentOptions options = {},
                           std::vector<std::uint64_t> pixelIds = {});

    // samples more iterations in every pixel.
    void addSamples(std::size_t samples);
    std::size_t samples() const { return samples_; }
    std::size_t size() const { return frames_.size(); }
    pixelEstimate at(std::size_t pixel) const;
    std::vector<pixelEstimate> estimates() const;

  private:
    struct sums {
        double s[3] = {0, 0, 0}, ss[3] = {0, 0, 0};
    };
    void addPixel(brdf* const channels[3], std::size_t pixel, std::size_t first, std::size_t count);

    material material_;
    std::shared_ptr<const environmentMap> map_;
    std::shared_ptr<const brdfSampler> sampler_;
    sampling::cosineSampler cosine_;
    std::vector<surfaceFrame> frames_;
    std::vector<std::uint64_t> ids_;
    environmentOptions options_;
    // A measured material's three channel models (frThreads::any); empty otherwise.
    std::vector<std::unique_ptr<brdf>> channels_;
    std::vector<sums> sums_;
    std::size_t samples_ = 0;
};

// The frames of a unit sphere seen along -z from +z (v = (0, 0, 1)), with each its pixel index.
struct sphereFrames {
    std::vector<surfaceFrame> frames;
    std::vector<std::uint64_t> pixels;
};

// The frames of the sphere view's own side x side image (core/sphere_image.h): its pixels on
// the sphere in its order (rows from the bottom), its normal and its tangent (the image's +x
// projected onto the tangent plane), so that an anisotropic material's streak runs as it does
// under the point light; each with its pixel index row * side + column.
sphereFrames sphereViewFrames(int side);

// One material's sphere under an environment as the sphere view shows it: the estimator's sums
// over the side x side image, taking more samples a pixel on each addSamples.
class environmentSphere {
  public:
    environmentSphere(const material& m, std::shared_ptr<const environmentMap> map, int side,
                      std::uint64_t seed);
    void addSamples(std::size_t samples) { sums_.addSamples(samples); }
    std::size_t samples() const { return sums_.samples(); }
    int side() const { return side_; }
    // The channels a table of it has: 3 for a measured table or a map that is not grey, else 1.
    int channels() const { return channels_; }
    // The estimate times gain into value, and its standard error times gain into error (when
    // not null), side * side * channels floats each, pixel by pixel in rows from the bottom,
    // channels interleaved; 0 off the sphere. Returns the channels.
    int image(float gain, std::vector<float>& value, std::vector<float>* error = nullptr) const;
    // Always three channels (a grey value in each), for the picture.
    void rgbImage(float gain, std::vector<float>& value) const;
    // The picture's estimated noise: the mean, over the pixels and channels whose estimate is
    // above 1e-6, of the standard error relative to the estimate; 0 where there is none.
    double noise() const;

  private:
    int side_, channels_;
    std::vector<std::uint64_t> pixels_;  // each frame's pixel index
    environmentAccumulator sums_;
};

// Whether every texel of the map has equal red, green and blue.
bool greyEnvironment(const environmentMap& map);

#endif
