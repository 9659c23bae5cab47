#ifndef LOBESCOPE_ANALYSIS_TABULATED_SAMPLER_H
#define LOBESCOPE_ANALYSIS_TABULATED_SAMPLER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "brdf/brdf.h"
#include "brdf/sampling.h"

// An importance sampler tabulated from a model's fr alone, for the models that have no analytic
// sampler of their own (model files, measured tables). Directions as in brdf/sampling.h.
//
// Incident bins. The incident direction selects the bin of the nearest centre: bins uniform in
// theta_i over [0, pi/2] (a direction below the surface takes the last one) and, for a model
// that is not isotropic, in phi_i over [0, 2 pi) as well. The density depends on wi through its
// bin alone, which keeps pdf() exact; for an isotropic model it follows wi's azimuth, so any
// light azimuth works.
//
// Outgoing cells. For each bin a piecewise-constant density over the upper hemisphere in cells
// of (theta_o, phi_o - phi_i) for an isotropic model (over [0, pi] and mirrored, fr being even
// in the difference), of (theta_o, phi_o) otherwise. A cell's probability is proportional to
// the mean of fr cos(theta_o) at four points of it, fr averaged over several incident directions
// spread across the bin, so that a lobe that moves with wi inside the bin is covered where it
// goes. Within a cell directions are uniform in cos(theta_o) and the azimuth: the density is the
// cell's probability over its solid angle (d omega = d cos(theta) d phi). The cells start as a
// uniform grid and are split in four where fr cos varies most (the largest solid angle times the
// spread of the four values), cells holding the mirror or the retro direction of an incident
// direction first, so that a lobe narrower than the grid is found.
//
// Defensive mixture. A share (defensiveShare) of the draws is cosine weighted, so the density
// is positive wherever wo is above the surface, however little of fr a cell's points saw. A bin
// whose points all give 0 (a black model, light below the surface) draws cosine weighted alone.
//
// pdf(wi, wo) is the density sample() draws from: a draw's pdf is pdf() at its own wo.
//
// Built on every core the model allows (brdf/fr_batch.h), in rounds: each round evaluates the new
// points of every bin in batches of whole cells and then chooses the cells to split from the
// values alone, so that the table never depends on the number of threads. An isotropic model
// takes about 20 MB of tables, another about 24 MB. sample() and pdf() allocate nothing and may
// run on any number of threads at once.
class tabulatedSampler : public brdfSampler {
  public:
    // Each in [0, its highest] (std::invalid_argument otherwise): thetaBins 360, phiBins 720,
    // maxCells 65536, incidentSubsamples 16.
    struct options {
        int thetaBins = 0;           // incident bins in theta_i; 0: chosen from the model
        int phiBins = 0;             // in phi_i, not isotropic only; 0: chosen
        int maxCells = 0;            // outgoing cells per bin at most; 0: chosen
        int incidentSubsamples = 0;  // incident directions per bin axis fr is averaged over; 0: 4
                                     // (isotropic) or 2 (not)
    };
    static constexpr double defensiveShare = 0.1;

    // Tabulates model at its current parameters; threads = 1 builds on the calling thread, any
    // other number on every core the model allows. The sampler keeps nothing of model.
    explicit tabulatedSampler(brdf& model, unsigned threads = 0);
    tabulatedSampler(brdf& model, const options& opt, unsigned threads = 0);

    directionDraw sample(const double wi[3], double u1, double u2) const override;
    double pdf(const double wi[3], const double wo[3]) const override;
    // pdf integrated exactly over a box of (cos theta, phi): the cosine-weighted share in closed
    // form, and the sum over the table cells the box meets of each one's density times the
    // solid angle they share (a cell and the box are both boxes in these coordinates, whose area
    // element is the solid angle's). Found by descending the cells' tree, pruning what lies
    // outside the box.
    std::optional<double> cellIntegral(const double wi[3], double mu0, double mu1, double phi0,
                                       double phi1) const override;

    bool isotropic() const { return isotropic_; }
    int thetaBins() const { return thetaBins_; }
    int phiBins() const { return phiBins_; }
    // The outgoing cells of all bins together, and the bytes the tables take.
    std::size_t cells() const;
    std::size_t bytes() const;

    // One outgoing cell: cos(theta) from c1 up to c0, the azimuth from p0 to p1 (relative to
    // wi's for an isotropic model), and the density of the tabulated part in 1/sr.
    struct cell {
        double c0, c1, p0, p1;
        double density;
    };
    // The tables of one incident bin: node[i] >= 0 is the first of node i's four children,
    // node[i] < 0 the cell ~node[i]; the first thetaCells * phiCells nodes are the starting grid.
    struct table {
        std::vector<std::int32_t> node;
        std::vector<cell> cells;
        std::vector<double> cdf;  // cumulative probability of cells[0..k], the last 1
        bool cosineOnly = false;
    };

  private:
    void build(brdf& model, const options& opt, unsigned threads);
    std::size_t binOf(const double wi[3], double& phiRef) const;
    const cell* cellOf(const table& t, double theta, double phi) const;
    // pdf(wi, wo) for the table of wi's bin and wi's azimuth phiRef (binOf).
    double density(const table& t, double phiRef, const double wo[3]) const;

    bool isotropic_ = true;
    int thetaBins_ = 1, phiBins_ = 1;
    int thetaCells_ = 16, phiCells_ = 16;  // the starting grid of outgoing cells
    double phiSpan_ = sampling::pi;        // the azimuths the cells cover: pi or 2 pi
    std::vector<table> tables_;
};

#endif
