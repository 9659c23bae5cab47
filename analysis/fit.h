#ifndef LOBESCOPE_ANALYSIS_FIT_H
#define LOBESCOPE_ANALYSIS_FIT_H

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brdf/brdf.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/params.h"
#include "math/field_error.h"  // header-only: the typed errors every layer hands its caller

// Fitting a model's parameters to a target: a measured table or another model, compared on the
// 90 x 90 x 180 grid of the measured format's bins (brdf/merl_file.h).
//
// The bins. Each bin (ih, id, ip) stands for the direction pair at its centre (merlBinCentre,
// brdf/merl_tabulate.h: phi_h = 0, and phi_d measured as brdf/measured.h reads the table). A
// measured table is isotropic, so phi_h = 0 is all of it. A model target need not be: its bins
// are the same pairs turned about the normal with the light, by the light's azimuth less the
// views' 180 degrees, so that an anisotropic target is compared in the frame the views show it
// in (at 180 the pairs are the table's own, phi_h = 0). A bin whose centre pair has the light or
// the viewer below the surface is left out, whatever the target; so is one the target has no value
// for.
//
// The weight of a bin is the measure of its cell in the space of direction pairs,
//   dw_i dw_o = 4 cos(theta_d) sin(theta_h) sin(theta_d) dtheta_h dphi_h dtheta_d dphi_d,
// integrated exactly over the cell, times 2 pi for phi_h and times 2 for phi_d, which the table
// folds into [0, pi) by reciprocity. Over all pairs above the surface the weights add up to
// (2 pi)^2 and the weights times cos(theta_l) cos(theta_v) to pi^2, up to the cells that the
// horizon cuts.
//
// The metrics, over the bins used, with f the BRDF in 1/sr (no cosine factor):
//   cos: residual (f_model - f_target) cos(theta_l) cos(theta_v), the reflected radiance under
//        a uniform light;
//   log: residual log(1 + f_model cos(theta_l)) - log(1 + f_target cos(theta_l)), which keeps
//        a specular peak from outweighing the rest.
// The error reported is the weighted root mean square of the residuals, sqrt(sum w r^2 /
// sum w), and the same relative to the target's own, sqrt(sum w r^2 / sum w t^2) where t is the
// residual of a model that is 0 everywhere.
//
// Results never depend on the number of threads: each residual is computed on its own, the
// sums run over fixed chunks of bins combined in a fixed order, and the solver is single-threaded.

// The weights of r, g and b in the luminance a table's lum channel is fitted on.
constexpr double fitLumWeights[3] = {0.2126, 0.7152, 0.0722};

enum class fitMetric { cos, log };
const char* fitMetricWord(fitMetric metric);
bool parseFitMetric(const std::string& word, fitMetric& metric);

// The grid's bin counts and the cell measure of bin (ih, id) (the same for every ip), in sr^2.
double fitCellMeasure(int ih, int id);

// One bin used: the centre pair as fr takes it (in toward the light, out = -V), the target's
// value there and the cell's measure.
struct fitBin {
    pVect in, out;
    float target;  // 1/sr
    float weight;  // sr^2
};

// The bins of a target, held once however many starts and refinements read them.
class fitTarget {
  public:
    // A channel of a measured table: each bin's own value (no interpolation); a bin not
    // measured in that channel is left out (lum: the luminance 0.2126 R + 0.7152 G + 0.0722 B,
    // left out unless all three are measured).
    static fitTarget fromTable(const merlTable& table, merlChannel channel);
    // A model sampled at the bin centres turned by azimuthDeg - 180 degrees about the normal
    // (any finite azimuth; a value not finite or negative is left out). Evaluated on the
    // calling thread only, so any model, even one that is not safe to share between threads,
    // can be a target.
    static fitTarget fromModel(brdf& model, float azimuthDeg = 180);

    const std::vector<fitBin>& bins() const { return bins_; }
    std::size_t size() const { return bins_.size(); }

  private:
    std::vector<fitBin> bins_;
};

// A parameter given by name (the declared name or an alias) and value, in the user's units.
using fitParamValue = std::pair<std::string, float>;

struct fitSpec {
    const modelParams* decl = nullptr;  // the fitted model's declaration
    // A new instance of the fitted model. Called once per thread, so each thread evaluates an
    // instance of its own: a model that is not safe to share between threads can be fitted.
    std::function<std::unique_ptr<brdf>()> make;
    std::vector<fitParamValue> start;  // start values that replace the declared ones
    std::vector<fitParamValue> fix;    // parameters held at these values
    // (follower, leader) pairs of parameter indices, the leader the earlier: the follower is no
    // variable and moves with its leader, as a fit of one roughness moves ggx's alpha_v with
    // alpha_u. A start or fixed value given to a follower is its leader's.
    std::vector<std::pair<std::size_t, std::size_t>> tied;
    fitMetric metric = fitMetric::cos;
    unsigned threads = 0;  // 0: every core the process may run on
};

// Why an error has no relative value. The target's own error, sum w t^2, is 0 only when every
// bin compared holds 0 (a -0, or a measured value below the float range, reads as 0 too): both
// metrics' terms of a bin above the surface are 0 exactly when its target is, and a bin that is
// not finite or negative is never compared, so there is no other way for the ratio to be no
// number.
enum class fitRelativeGap {
    none,        // relative is a number
    targetZero,  // the target is zero everywhere: nothing is relative to it
};

struct fitError {
    double rms = 0;       // weighted root mean square of the residuals
    double relative = 0;  // the same over the target's own; NaN when gap says why there is none
    fitRelativeGap gap = fitRelativeGap::none;

    bool hasRelative() const { return gap == fitRelativeGap::none; }
};

// The most a fit takes, so that its time and memory stay bounded whatever a model file
// declares: the grid of starts has at least two points per free parameter, 2^n in all, each
// scored on thousands of bins, and the solver's Jacobian has a column per free parameter over
// every bin. More free parameters is a request error; the grid's points per parameter are
// chosen so that the grid stays within fitMaxStartPoints.
constexpr std::size_t fitMaxFreeParameters = 12;
constexpr std::size_t fitMaxStartPoints = 4096;

// Which of a fitSpec's lists a value came from.
enum class fitList { none, start, fix };

// What is wrong with a request, as data that each front end words in its own terms: the
// fieldError of the value at index error.given of list, with the model's name as its owner and
// the value as the fit reads it (the float, shortest text).
//   unknown      a name the model does not declare: field is the name as given, accepted the
//                declared names, ", "-separated; with field "model" and list none, no model at
//                all (owner "measured": a measured table, which has no parameters to fit);
//   outOfRange,  a value outside its parameter's range, or not whole for an integer: field is
//   notInteger   the declared name, accepted its range as paramRangeText states it;
//   givenTwice   a parameter given again (by an alias, or in both lists): firstList and
//                firstGiven say where it was given first;
//   conflict     with a field, a held value that leaves the free parameter named by detail no
//                value in its range (accepted); with no field, nothing left to fit, list fix
//                when every declared parameter is held and none when the model declares none;
//   outOfRange   with list none, more free parameters than a fit takes: field "free
//                parameters", value their count, highest fitMaxFreeParameters, accepted
//                "[1, 12]", detail the declared count (the rest are held by the fix list).
struct fitRequestError {
    fieldError error;
    fitList list = fitList::none;
    fitList firstList = fitList::none;
    int firstGiven = -1;
};

// What went wrong, for the caller's exit status: the request itself (requestError says what),
// the target (no bin above the surface to fit), or the solver (termination says why).
enum class fitFailure { none, request, target, solver };

struct fitResult {
    fitFailure failure = fitFailure::none;
    std::optional<fitRequestError> requestError;  // when failure is request

    std::vector<std::string> names;  // every declared parameter, in declaration order
    std::vector<float> values;       // fitted, fixed ones as given; integers rounded
    std::vector<bool> fixed;
    fitError cos, log;  // both metrics at the values reported
    std::size_t bins = 0;
    int iterations = 0;       // the solver's iterations over the refinements of the chosen start
    int starts = 0;           // the starting points scored
    double seconds = 0;       // wall time of the fit, the target's table excluded
    std::string termination;  // the solver's report on the chosen refinement (or failed one)

    // A joint fit of r, g and b (fitModelRgb) only; empty or zero otherwise.
    std::vector<bool> colour;  // per parameter: fitted once per channel
    // Per parameter, its r, g and b values (the same three for one fitted once for all). values
    // then holds a colour parameter's luminance, 0.2126 r + 0.7152 g + 0.0722 b; cos and log
    // are over the bins of all three channels, cosRgb and logRgb each channel's own.
    std::vector<std::array<float, 3>> rgb;
    std::array<fitError, 3> cosRgb, logRgb;
    std::array<std::size_t, 3> binsRgb{};

    bool ok() const { return failure == fitFailure::none; }
};

// The parameters of job's model that best match target under job.metric.
//
// Bounds come from the declaration. A parameter whose bound depends on free parameters is
// fitted as its share s in [0, 1] of the range the others leave it (Ks = s (1 - Kd)), so the
// solver sees a box. An integer parameter is fitted as a real, its residuals interpolated
// between those of the integers around it; it is then rounded, the others are refined once more
// with it held, and the errors are those at the rounded value.
//
// Starts: a grid over the free parameters (linear, or geometric over a range of more than two
// decades) and the start point (the declared starts, with job.start in their place) are scored
// on a subsample of the bins; the best few, and the start point when job.start is given, are
// refined on all bins by Ceres's Levenberg-Marquardt in the box. A built-in model with a formula
// for fitting (analysis/fit_formula.h) is evaluated from each bin's geometry as it reads it, with
// derivatives by automatic differentiation; any other model (a model file) by its fr, with
// forward differences of relative step 1e-3 (the models are float code: a smaller step
// differentiates their rounding).
fitResult fitModel(const fitTarget& target, const fitSpec& job);

// The parameters of job's model that best match a measured table's three channels at once: the
// lobe's shape (every parameter not declared colour) shared, each colour parameter free in each
// channel. A parameter whose bound refers to a colour parameter (Ks <= 1 - Kd) is fitted per
// channel too. The shape starts from a fit of the luminance (as fitModel makes it, integers
// rounded there and then held), each channel's reflectances from the luminance's; all three
// channels are then refined together, on a subsample first and then on all bins. A target
// failure when any channel has no bin above the surface.
fitResult fitModelRgb(const merlTable& table, const fitSpec& job);

// The checks of job that need no target, which fitModel makes first: its names, integers and
// ranges, and that something is left to fit. Nothing when they pass; otherwise what fitModel
// would report as fitFailure::request, so that a front end can refuse a request before it
// reads any file.
std::optional<fitRequestError> checkFitRequest(const fitSpec& job);

// Both metrics of model, as it stands, against target.
void fitErrors(const fitTarget& target, brdf& model, fitError& cos, fitError& log);

#endif
