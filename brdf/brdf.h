#ifndef LOBESCOPE_BRDF_BRDF_H
#define LOBESCOPE_BRDF_BRDF_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "math/pvect.h"

struct modelParams;
class brdfSampler;

// An analytic reflectance model.
//
// fr(in, out, normal) is the BRDF value in 1/sr. It carries no cosine factor of either
// direction: what the views plot is the BRDF itself, not reflected radiance.
//   in     unit direction from the surface point toward the light (above the surface when
//          in . normal > 0);
//   out    unit direction of the viewing ray, from the viewer toward the surface point: the
//          outgoing direction V reversed. Every caller holds V and passes -V;
//   normal the unit surface normal; every caller passes (0, 0, 1).
// Arguments are taken as they come: no model checks lengths or sides of the surface.
//
// Parameters are numbered from 1. changeParam(i, step) adds step to parameter i (when the
// model has one) and then applies every parameter's clamp, in parameter order, whatever i was.
// resetParam(i) sets parameter i to its reset value without clamping. paramValues() formats
// the parameter line into paramText and returns it; the text stays valid until the next call.
//
// lobe() states the shape of the model's values for the analyses that integrate it
// (analysis/albedo.h): which direction its sharp part follows, how wide it is and how coarse
// the float staircase of fr is there. The default states nothing; the integrals are still right,
// only slower, since the quadrature must then find the lobe itself. A statement must be true
// for the current parameters: too wide a width only costs time, too narrow one loses accuracy.
//
// params() is the declaration of the parameters (brdf/params.h) that every reader of them works
// from: their names, ranges, steps and how to read and write them. Null for a model without
// parameters to declare (a measured table).
//
// A model keeps no state between evaluations, caches nothing and never allocates.
struct lobeShape {
    enum class axis {
        unknown,     // nothing is stated
        none,        // no sharp part: fr varies smoothly over the whole hemisphere
        mirror,      // a lobe about the mirror direction of the light, P = (-L.x, -L.y, L.z)
        halfVector,  // a lobe in the angle theta_h between the half vector H and the normal
    };
    axis follows = axis::unknown;
    // The lobe's angular scale in radians: the angle from P (mirror) or theta_h (halfVector) at
    // which the lobe has fallen to about exp(-1/2) of its peak. 0 with axis none or unknown.
    double width = 0;
    // Whether a smooth part (a diffuse term) sits beside the lobe over the whole hemisphere.
    bool diffusePart = true;
    // Whether a Fresnel factor rises steeply toward grazing H.L, a feature of its own near the
    // horizon whatever the lobe's width.
    bool grazingFresnel = false;
    // Whether a half-vector lobe is masked by the V-groove term min(1, 2 N.H N.L / V.H,
    // 2 N.H N.V / V.H), whose kinks (where either quotient reaches 1) the quadrature follows.
    bool grooveMasking = false;
    // Whether fr has a kink where N.V = N.L (it takes the larger or smaller of the two cosines,
    // as Ashikhmin-Shirley's max(N.L, N.V)), which runs through the middle of a half-vector
    // lobe: the quadrature follows it too.
    bool equalCosinesKink = false;
    // Whether fr depends on the azimuths of in and out only through their difference (an
    // isotropic surface), so that it is symmetric about the plane of incidence and the
    // quadrature integrates one side of it.
    bool isotropic = false;
    // The relative step of fr's float staircase in the lobe: where neighbouring evaluations of
    // the float model differ by this share of their value, the difference is rounding, not shape.
    double noise = 2.5e-7;
    // Whether that step is the one at the lobe's width and grows along its tail in proportion to
    // the angle, as for a Gaussian lobe (cos_h^n, exp(-tan^2 theta_h / alpha^2)), whose
    // log-slope is theta / width^2: a float direction's rounding moves fr by k times the stated
    // share at k widths from the axis. Off, the step is taken to be the largest anywhere.
    bool gaussianTail = false;
    // A tabulated model's cells in theta_h, theta_d and phi_d (0: not a table), which its
    // interpolation makes into kinks the quadrature follows: uniform in sqrt(theta_h / (pi/2)),
    // in theta_d over [0, pi/2] and in phi_d over [0, pi) (period pi). Linear between cell
    // centres (kinks at the centres), or, with cellEdges, constant within a cell (jumps at its
    // edges).
    int thetaHCells = 0, thetaDCells = 0, phiDCells = 0;
    bool cellEdges = false;
};

// fr is not const, so whether it may run on several threads at once is the model's to say
// (threads()): the views evaluate many directions of one frame together, on all cores where the
// model allows it. A model that holds evaluation state of its own (an expression parser's stack,
// say) keeps the default, one thread, or returns cloned and a clone() that each thread evaluates.
enum class frThreads : uint8_t {
    one,     // fr runs on one thread at a time (the safe default)
    any,     // fr may run on any number of threads at once on this very object
    cloned,  // each thread evaluates its own clone(), which gives the same values
};

class brdf {
  public:
    char paramText[512];

    virtual float fr(pVect in, pVect out, pVect normal) = 0;
    // fr of n pairs at once, the normal (0, 0, 1): fr[i] = fr(in[i], -wo[i], normal) for every i
    // with use[i], in and wo three floats a pair (x, y, z), wo pointing from the surface toward
    // the viewer as callers of batches hold it, fr[i] left as it is where use[i] is false. The
    // values are fr's own. The default calls fr pair by pair; a model whose value costs less
    // than the call overrides it.
    virtual void frRows(const float* in, const float* wo, const bool* use, std::size_t n,
                        float* fr);
    virtual int nbParam() = 0;
    virtual void resetParam(int i) = 0;
    virtual void changeParam(int i, float step) = 0;
    virtual char* paramValues() = 0;
    virtual lobeShape lobe() const { return {}; }
    virtual const modelParams* params() const { return nullptr; }
    virtual frThreads threads() const { return frThreads::one; }
    // Whether fr is symmetric about the plane of incidence at the current parameters: it
    // depends on the azimuths of in and out only through their difference and is even in it.
    // The views may then evaluate one half of the hemisphere and mirror it. An anisotropic
    // model answers from its roughnesses (equal ones are isotropic).
    virtual bool isotropic() const { return true; }
    // An importance sampler of the model's outgoing directions at its current parameters
    // (brdf/sampling.h), or null when the model has none of its own; then a tabulated one is
    // built from fr (analysis/sampling.h).
    virtual std::unique_ptr<brdfSampler> sampler() const;
    // A copy in the same state for one thread's evaluations, when threads() is cloned.
    virtual std::unique_ptr<brdf> clone() const { return nullptr; }
    virtual ~brdf() {}
};

namespace brdfConst {
// The double pi and its multiples that the models divide by.
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr double piSquared = 9.869604401089358;
// The parameter floor for reflectances: the float nearest 1e-6 (9.99999997e-7).
constexpr float reflectanceFloor = 1e-6f;
}  // namespace brdfConst

#endif
