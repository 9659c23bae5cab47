#ifndef LOBESCOPE_ANALYSIS_FIT_FORMULA_H
#define LOBESCOPE_ANALYSIS_FIT_FORMULA_H

#include <cstddef>
#include <vector>

#include "analysis/fit.h"

// The formulas of built-in models as a fit evaluates them: in double, from each bin's geometry
// worked out once per fit, with their derivatives in the declared parameters by automatic
// differentiation (dual numbers), so that a Jacobian costs one pass over the bins rather than
// one per free parameter and is exact rather than a difference quotient of float code. A model
// without such a formula (a model file, or a built-in model not listed in fitFormulaOf) is
// fitted by forward differences of its fr.
//
// Each formula is written from the model's own fr and declared formula: the same expressions,
// the same cuts (Phong's cos_r below 1e-6, Cook-Torrance's diffuse alone on the horizon), so
// that its values are the model's to a float's rounding; a test holds them and their
// derivatives against the model's fr and its central differences.

// What the formulas read of one bin, worked out as it is read: l toward the light, v toward the
// viewer, H = l + v unnormalised, all in double from the bin's float directions.
struct fitGeometry {
    // Held as floats, what the directions themselves hold: a float's relative precision keeps
    // the ratios the lobes read (H_x^2 / H_z^2 at the sharpest peak) as well as the model's own
    // float directions do, at half the cost of doubles.
    float cosL, cosV;  // n.l, n.v
    float hx2, hy2;    // H_x^2, H_y^2
    float hz2, hh;     // H_z^2, H.H
    float lx2, ly2;    // l_x^2, l_y^2
    float vx2, vy2;    // v_x^2, v_y^2
    float cosR;        // l against the mirror direction of v (Phong's cos_r, uncut)
    float sqrtW;       // the square root of the bin's weight
    // The cosine between l's and v's projections on the surface, as Oren-Nayar's float code
    // forms it (1e20 when both are too near the normal for an azimuth, and the projection of
    // one against the other's marker when one is); left 0 unless asked for.
    float cosDPhi = 0;
};

// With azimuth, also cosDPhi: its two square roots and division are spent only for the formula
// that reads it.
fitGeometry fitGeometryOf(const fitBin& bin, bool azimuth = false);

// The most declared parameters a formula takes.
constexpr std::size_t fitFormulaMaxParams = 9;
// Bins a block evaluation (fitFormula::values) takes at most: its values and derivatives stay
// in the nearest cache.
constexpr std::size_t fitFormulaBlock = 128;

class fitFormula {
  public:
    virtual ~fitFormula() = default;
    // fr at parameter values p (declaration order, user units, integers whole); with dfdp, also
    // its derivative in each parameter (an integer's: as if it were real).
    virtual double value(const fitGeometry& g, const double* p) const = 0;
    virtual double value(const fitGeometry& g, const double* p, double* dfdp) const = 0;
    // The same over count bins, bins[k * stride] for k in [0, count): f[k], and when dfdp is
    // not null dfdp[k * fitFormulaMaxParams + i], the values bit for bit those of value. One
    // call a block keeps the formula inline in its loop, with what depends on p alone worked
    // out once rather than once a bin.
    virtual void values(const fitBin* bins, std::size_t stride, std::size_t count, const double* p,
                        double* f, double* dfdp) const = 0;
    // Whether the formula reads fitGeometry::cosDPhi.
    virtual bool readsAzimuth() const { return false; }
};

// The formula of the built-in model decl declares, or null.
const fitFormula* fitFormulaOf(const modelParams* decl);

#endif
