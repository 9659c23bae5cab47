#ifndef LOBESCOPE_ANALYSIS_HEALTH_H
#define LOBESCOPE_ANALYSIS_HEALTH_H

#include <vector>

#include "analysis/albedo.h"
#include "brdf/brdf.h"
#include "math/pvect.h"

// A model's health: whether it is physically plausible (energy, reciprocity) and whether the
// views can draw it (finite, non-negative values, viewer/view_values.h). fr carries no cosine
// factor; L points from the surface toward the light and V from the surface toward the viewer, both
// unit vectors about the normal n = (0, 0, 1), and the model is called as the views call it, fr(L,
// -V, n). threads = 0 uses every core; the figures do not depend on the number of threads.

// Reciprocity: fr(L, -V) against fr(V, -L) over every pair of a set of directions, the polar
// angles 0, 5, ..., 85, 89, 89.9, 89.99 and 90 degrees (grazing ones included) at the azimuths
// 0, 15, ..., 345 (one direction at the pole), each formed in double and rounded to float:
// 505 directions, 127,765 unordered pairs (a direction with itself included). The 12 pairs of
// opposite directions on the horizon (V = -L up to rounding) are left out: their half vector is
// undefined, so a microfacet model's value there is set by rounding, not by the model. That
// leaves 127,753 pairs. Both directions of a pair run over every azimuth, the light's included,
// so nothing here assumes a symmetry about the plane of incidence: an anisotropic model is
// tested as an isotropic one is (the library's are exactly reciprocal on these pairs).
//
// The error of a pair is |a - b| / max(|a|, |b|, floor), floor being 1e-6 times the largest
// |fr| over the whole set: a relative error where the values matter, and where both are tiny
// next to the model's peak (a glossy lobe's tail, say) an error relative to a millionth of
// that peak, so that two values of 1e-30 and 2e-30 do not count as a 100 % error. A pair where
// either value is not finite is left out and counted apart.
struct reciprocityFigure {
    double largest = 0;  // the largest error, 0 when there is no pair
    pVect L, V;          // the pair that gives it
    long pairs = 0;      // pairs compared
    long skipped = 0;    // pairs left out
};
reciprocityFigure reciprocityError(brdf& model, unsigned threads = 0);

// Isotropy, for a model file that declares it (brdf/model_file.h): the claim that fr depends on
// the polar angles and the difference of the azimuths only, and is even in that difference,
// tested two ways over every ordered pair of the directions at the polar angles 0, 5, ..., 85
// and 89 degrees and the azimuths 0, 15, ..., 345 (one at the pole): 433 directions, 187,489
// pairs. Mirror: fr(L, -V) against fr(L', -V') with both directions mirrored through the plane
// of incidence (the plane of n and L), which leaves L as it is and takes V's azimuth phi to
// 2 phi_L - phi. Rotation: both directions turned by 17 degrees about the normal, an angle that
// takes no grid azimuth to another. Every direction is formed in double from its angles and
// rounded to float.
//
// The difference of a pair is reciprocity's relative error (the same floor of 1e-6 times the
// largest |fr|). The float directions of the two pairs are not exactly mirror images or turns
// of each other, and where l + v is short (opposite grazing directions) or the lobe sharp that
// rounding alone moves fr by more than 1e-5: what is judged is the difference beyond the change
// a step of the floats in each horizontal component of L and V makes (doubled, for the two
// pairs' roundings). A pair whose values are not finite is left out. The claim fails where
// either largest difference beyond rounding is above isotropyTolerance.
constexpr double isotropyTolerance = 1e-5;
constexpr double isotropyTurnDeg = 17;
struct symmetryFigure {
    double largest = 0;     // the largest relative difference beyond rounding; 0: no pair
    double difference = 0;  // the whole relative difference of that pair
    pVect L, V;             // the pair (before the mirror or the turn)
    long pairs = 0;
};
struct isotropyFigure {
    bool tested = false;  // whether the model declares isotropy (and so was tested)
    symmetryFigure mirror, rotation;
    // Not finite (never passes) or above the tolerance: the declaration is false.
    bool fails() const {
        return tested &&
               !(mirror.largest <= isotropyTolerance && rotation.largest <= isotropyTolerance);
    }
};
// The two figures of model whatever it declares (tested true).
isotropyFigure isotropyError(brdf& model, unsigned threads = 0);

// The light azimuths of the energy figure of a model that is not isotropic (brdf::isotropic()
// false, which a model file without the isotropic declaration is): 0, 30, ..., 330 degrees,
// the full turn, for an anisotropic lobe's albedo has the period of its roughness axes (180
// degrees for the library's models) but a model file's formula need not, and twelve steps put
// every azimuth within 15 degrees of one. An isotropic model's albedo is the same at every
// azimuth: it is integrated at the views' 180 alone.
constexpr int healthAzimuthStepDeg = 30;
std::vector<float> healthAlbedoAzimuths();

// Counts of the values the views evaluate (viewer/view_values.h fills them in).
struct valueCounts {
    long evaluated = 0;
    long nonFinite = 0;
    long negative = 0;
};
// The figures of a model: the albedo table 0:90:1 (analysis/albedo.h) and its largest value,
// for a model that is not isotropic over every pair of those angles and healthAlbedoAzimuths()
// (albedoGrid: the azimuth fastest), reciprocity (whose pairs serve an anisotropic model as
// they are), isotropy for a model file that declares it and, filled in by the views' check,
// the view values. Healthy when no value is non-finite or negative and a declared isotropy
// holds; an albedo above 1 or a reciprocity error is reported, not judged.
struct healthReport {
    albedoSample albedoMax{0, 0};  // the largest rho, its angle and azimuth (non-finite wins)
    std::vector<albedoSample> albedo;
    std::vector<float> albedoAzimuths;  // empty: the isotropic table at azimuth 180 alone
    reciprocityFigure reciprocity;
    isotropyFigure isotropy;
    valueCounts values;
    bool healthy() const {
        return values.nonFinite == 0 && values.negative == 0 && !isotropy.fails();
    }
};
// Every figure but the view values, which stay zero.
healthReport modelHealth(brdf& model, unsigned threads = 0);

#endif
