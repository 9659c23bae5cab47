#include "analysis/fit_problem.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>

#include "analysis/fit_formula.h"
#include "analysis/parallel.h"
#include "math/number_text.h"
#include "math/pfloat.h"

namespace {

// Bins per chunk: the unit of work of the threads and of the sums' fixed order.
constexpr std::size_t chunkBins = 4096;
// A bound this large is no bound (the declarations write FLT_MAX).
constexpr double noBound = 1e30;

// Rounds up, so a partly filled last chunk counts: 4097 bins make 2 chunks and 0 bins make none.
std::size_t chunksOf(std::size_t bins) {
    return (bins + chunkBins - 1) / chunkBins;
}

}  // namespace

fitRequestError fitValueError(fieldError::kind what, const modelParams& decl, std::size_t i,
                              float value, fitList list, int index) {
    fitRequestError r;
    r.error.what = what;
    r.error.field = decl.params[i].name;
    r.error.owner = decl.name;
    r.error.value = floatText(value);
    r.error.accepted = paramRangeText(decl, i);
    r.error.given = index;
    r.list = list;
    return r;
}

// ---- the variables ----

double fitVariables::boundAt(const paramBound& bound, const std::vector<double>& p) const {
    // A bound is a constant plus a linear sum over other parameters, so the entries of p it refers
    // to must be set before the call.
    double v = bound.constant;
    for (const paramBound::term& t : bound.terms) v += double(t.factor) * p[t.param];
    return v;
}

std::optional<fitRequestError> fitVariables::build(const modelParams& decl,
                                                   const std::vector<bool>& held,
                                                   const std::vector<float>& values,
                                                   const std::vector<origin>& given,
                                                   const std::vector<int>& leader) {
    decl_ = &decl;
    held_ = held;
    heldValues_ = values;
    vars_.clear();
    variableOf_.assign(decl.params.size(), -1);
    leader_ = leader;
    leader_.resize(decl.params.size(), -1);
    auto refersToFree = [&](const paramBound& b) {
        for (const paramBound::term& t : b.terms)
            if (!held[t.param]) return true;
        return false;
    };
    std::vector<double> p(values.begin(), values.end());
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        const paramDecl& d = decl.params[i];
        // A tied parameter has its leader's range (declarationProblem) and value.
        if (leader_[i] >= 0) continue;
        const bool dependent = refersToFree(d.lowest) || refersToFree(d.highest);
        if (!held[i]) {
            variable v{i, dependent, 0, 1, d.kind == paramKind::integer};
            if (!dependent) {
                v.lowest = boundAt(d.lowest, p);
                v.highest = std::min(boundAt(d.highest, p), noBound);
            }
            variableOf_[i] = static_cast<int>(vars_.size());
            vars_.push_back(v);
            continue;
        }
        // A held value: inside its bounds where they are known, and narrowing the box of the
        // one free parameter a bound depends on.
        const paramInterval box = paramBox(decl, i);
        auto outOfRange = [&] {
            return fitValueError(fieldError::kind::outOfRange, decl, i, values[i], given[i].list,
                                 given[i].index);
        };
        if (!(values[i] >= box.lowest && values[i] <= box.highest)) return outOfRange();
        for (int side = 0; side < 2; ++side) {
            const paramBound& b = side == 0 ? d.lowest : d.highest;
            if (!refersToFree(b)) {
                const double bound = boundAt(b, p);
                if (side == 0 ? values[i] < float(bound) : values[i] > float(bound))
                    return outOfRange();
                continue;
            }
            const paramBound::term* free = nullptr;
            double rest = b.constant;
            for (const paramBound::term& t : b.terms) {
                if (held[t.param])
                    rest += double(t.factor) * p[t.param];
                else
                    free = free ? nullptr : &t;  // more than one: no narrowing
            }
            const int j = free ? variableOf_[free->param] : -1;
            if (j < 0 || vars_[std::size_t(j)].share) continue;
            // side 0: rest + f x <= value; side 1: rest + f x >= value.
            const double limit = (double(values[i]) - rest) / double(free->factor);
            variable& v = vars_[std::size_t(j)];
            const bool upper = (side == 0) == (free->factor > 0);
            if (upper)
                v.highest = std::min(v.highest, limit);
            else
                v.lowest = std::max(v.lowest, limit);
            if (v.lowest > v.highest) {
                fitRequestError e = outOfRange();
                e.error.what = fieldError::kind::conflict;
                e.error.detail = decl.params[free->param].name;
                e.error.accepted = paramRangeText(decl, free->param);
                return e;
            }
        }
    }
    return std::nullopt;
}

void fitVariables::values(const double* x, std::vector<double>& p) const {
    p.assign(decl_->params.size(), 0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int j = variableOf_[i];
        if (leader_[i] >= 0) {
            p[i] = p[std::size_t(leader_[i])];
            continue;
        }
        if (j < 0) {
            p[i] = heldValues_[i];
            continue;
        }
        const variable& v = vars_[std::size_t(j)];
        const double s = std::min(std::max(x[j], v.lowest), v.highest);
        if (!v.share) {
            p[i] = s;
            continue;
        }
        const double lo = boundAt(decl_->params[i].lowest, p);
        const double hi = boundAt(decl_->params[i].highest, p);
        p[i] = lo + s * std::max(hi - lo, 0.0);
    }
}

void fitVariables::derivatives(const double* x, const std::vector<double>& p,
                               std::vector<double>& d) const {
    const std::size_t n = vars_.size();
    d.assign(p.size() * n, 0);
    // A bound's derivative: its terms' factors times their parameters' derivatives.
    auto boundRow = [&](const paramBound& b, std::size_t j) {
        double v = 0;
        for (const paramBound::term& t : b.terms) v += double(t.factor) * d[t.param * n + j];
        return v;
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        double* row = d.data() + i * n;
        if (leader_[i] >= 0) {
            std::copy_n(d.data() + std::size_t(leader_[i]) * n, n, row);
            continue;
        }
        const int k = variableOf_[i];
        if (k < 0) continue;
        const variable& v = vars_[std::size_t(k)];
        if (!v.share) {
            row[k] = 1;
            continue;
        }
        // p = lo + s max(hi - lo, 0), lo and hi linear in earlier parameters.
        const paramDecl& decl = decl_->params[i];
        const double s = std::min(std::max(x[k], v.lowest), v.highest);
        const double width = boundAt(decl.highest, p) - boundAt(decl.lowest, p);
        for (std::size_t j = 0; j < n; ++j) {
            const double lo = boundRow(decl.lowest, j), hi = boundRow(decl.highest, j);
            row[j] = lo + (width > 0 ? s * (hi - lo) : 0);
        }
        row[k] += std::max(width, 0.0);
    }
}

// The inverse of values, used for start points. Here p is complete on entry, so the order does not
// matter: Ks = 0.3 beside Kd = 0.4 gives back the share 0.5. A value outside its range is clamped,
// and an empty range gives share 0.
void fitVariables::variablesOf(const std::vector<double>& p, std::vector<double>& x) const {
    x.assign(vars_.size(), 0);
    for (std::size_t j = 0; j < vars_.size(); ++j) {
        const variable& v = vars_[j];
        double s = p[v.param];
        if (v.share) {
            const double lo = boundAt(decl_->params[v.param].lowest, p);
            const double hi = boundAt(decl_->params[v.param].highest, p);
            s = hi > lo ? (s - lo) / (hi - lo) : 0;
        }
        x[j] = std::min(std::max(s, v.lowest), v.highest);
    }
}

// ---- parameter values on a model ----

void fitSetParams(const modelParams& decl, brdf& model, const std::vector<double>& p) {
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        const paramDecl& d = decl.params[i];
        const double v = d.kind == paramKind::integer ? std::round(p[i]) : p[i];
        d.set(model, static_cast<float>(v));
    }
}

// Bounds are recomputed in float from the values already rounded and clamped, so the reported
// numbers satisfy them in the precision in which they are printed and read back. The lower bound
// is applied last and wins if the two cross.
std::vector<float> fitReportedValues(const modelParams& decl, const std::vector<double>& p) {
    std::vector<float> v(p.size());
    auto bound = [&](const paramBound& b) {
        float s = b.constant;
        for (const paramBound::term& t : b.terms) s = s + t.factor * v[t.param];
        return s;
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        const paramDecl& d = decl.params[i];
        float x = static_cast<float>(d.kind == paramKind::integer ? std::round(p[i]) : p[i]);
        x = pFloat::min(x, bound(d.highest));
        x = pFloat::max(x, bound(d.lowest));
        v[i] = x;
    }
    return v;
}

// ---- the residuals ----

// One model instance per thread; run(count, task) calls task(k, model) for every k in
// [0, count), each k once, on whichever thread takes it, none once the caller is to stop.
struct fitResiduals::workers {
    std::vector<std::unique_ptr<brdf>> models;
    // The model's formula, or null, and its integer parameter, or -1. A bin's geometry for the
    // formula is worked out from the bin as it is read, not kept: a few products of the float
    // directions cost less than reading 52 bytes a bin from memory, and a million bins' worth
    // would be more than half a fit's memory.
    const fitFormula* formula = nullptr;
    int integer = -1;
    // sqrt(w) t for each bin, t the target's residual term, held for the log metric only: the
    // cos metric's is three products of what a pass reads of the bin anyway, and a pass that
    // reads 8 bytes a bin less leaves more of the memory's bandwidth to the other cores.
    std::vector<double> targetTerm;
    fitMetric metric = fitMetric::cos;
    // Bin k's target term, bin its bin and root sqrt(bin.weight).
    double targetAt(std::size_t k, const fitBin& bin, double root) const;
    // By differences: the last point evaluated without derivatives, and its residuals.
    std::vector<double> lastPoint, lastResiduals;
    // By formula: the last point evaluated without derivatives, and its reduced rows
    // (evaluateReduced), the m x m factor R row-major, m the variables and one.
    std::vector<double> reducedPoint, reducedRows;
    template <class Task>
    void run(std::size_t count, Task task) {
        const std::size_t threads = std::min(models.size(), std::max<std::size_t>(count, 1));
        std::atomic<std::size_t> next(0);
        // No further chunk once the caller is to stop (math/stop_token.h).
        onThreads(static_cast<unsigned>(threads), [&](unsigned t) {
            for (std::size_t k = next++; k < count && !stopRequested(); k = next++)
                task(k, *models[t]);
        });
    }
};

namespace {

const pVect surfaceNormal(0, 0, 1);

// The model's term of a bin's residual, times sqrt(w): the residual is this less targetTerm.
inline double modelTerm(fitMetric metric, const fitBin& b, double sqrtW, double f) {
    const double cl = b.in.z;
    if (metric == fitMetric::log) return sqrtW * std::log1p(double(f) * cl);
    return sqrtW * double(f) * cl * double(-b.out.z);
}

}  // namespace

double fitResiduals::workers::targetAt(std::size_t k, const fitBin& bin, double root) const {
    return metric == fitMetric::log ? targetTerm[k]
                                    : modelTerm(fitMetric::cos, bin, root, bin.target);
}

namespace {

// The parameter sets that make up one point: an integer parameter at a real value is the mix
// of the two integers around it, weighted by closeness.
struct corner {
    std::vector<double> p;
    double weight;
};

// A value of 3.25 becomes 3 with weight 0.75 and 4 with weight 0.25; two such parameters give up
// to four corners, whose weights are products adding up to 1.
std::vector<corner> cornersOf(const modelParams& decl, const std::vector<double>& p) {
    std::vector<corner> corners{{p, 1.0}};
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (decl.params[i].kind != paramKind::integer) continue;
        const double low = std::floor(p[i]), frac = p[i] - low;
        std::vector<corner> next;
        for (const corner& c : corners) {
            corner a = c, b = c;
            a.p[i] = low;
            a.weight *= 1 - frac;
            b.p[i] = low + 1;
            b.weight *= frac;
            // Corners of zero weight are dropped, which saves evaluations and keeps a whole number
            // at the top of its range from asking the model for the next integer beyond it.
            if (a.weight > 0) next.push_back(a);
            if (b.weight > 0) next.push_back(b);
        }
        corners = next;
    }
    return corners;
}

}  // namespace

fitResiduals::fitResiduals(const fitTarget& target, const fitSpec& job, const fitVariables& vars,
                           fitMetric metric, std::size_t stride)
    : target_(target),
      decl_(*job.decl),
      vars_(vars),
      metric_(metric),
      stride_(std::max<std::size_t>(stride, 1)),
      bins_((target.size() + stride_ - 1) / stride_),
      workers_(new workers) {
    unsigned threads = job.threads ? job.threads : usableCores();
    threads = std::max(1u, std::min<unsigned>(threads, unsigned(chunksOf(bins_))));
    for (unsigned t = 0; t < threads; ++t) workers_->models.push_back(job.make());
    workers_->metric = metric;
    if (metric == fitMetric::log) workers_->targetTerm.resize(bins_);
    for (std::size_t k = 0; k < workers_->targetTerm.size(); ++k) {
        const fitBin& b = target.bins()[k * stride_];
        workers_->targetTerm[k] = modelTerm(metric, b, std::sqrt(double(b.weight)), b.target);
    }
    // A formula takes at most one integer parameter, which it interpolates between the
    // integers around it.
    int integers = 0;
    for (std::size_t i = 0; i < decl_.params.size(); ++i) {
        if (decl_.params[i].kind != paramKind::integer) continue;
        ++integers;
        workers_->integer = int(i);
    }
    workers_->formula = integers <= 1 ? fitFormulaOf(job.decl) : nullptr;
}

bool fitResiduals::byFormula() const {
    return workers_->formula != nullptr;
}

fitResiduals::~fitResiduals() = default;

// Relative to x, with a floor so that a variable at 0 still moves: a share at 0.5 steps by 5e-4
// and one at 0 by 1e-5. The width is capped at 1 so an open box does not inflate the floor.
double fitResiduals::step(const fitVariables::variable& v, double x) {
    const double width = v.highest - v.lowest;
    return 1e-3 * std::max(std::fabs(x), 0.01 * std::min(width, 1.0));
}

bool fitResiduals::evaluate(const double* x, double* r, double* jacobian) const {
    return byFormula() ? evaluateByFormula(x, r, jacobian) : evaluateByDifferences(x, r, jacobian);
}

namespace {

// A point as a formula takes it: the parameters, and with an integer parameter the two
// integers around its value, mixed by closeness, as cornersOf mixes them.
struct formulaPoint {
    std::vector<double> low, high;
    double frac = 0;
    int integer = -1;

    formulaPoint(const std::vector<double>& p, int integerParam) : low(p), integer(integerParam) {
        if (integer < 0) return;
        const double v = p[std::size_t(integer)], floor = std::floor(v);
        frac = v - floor;
        low[std::size_t(integer)] = floor;
        high = low;
        high[std::size_t(integer)] = floor + 1;
    }

    double value(const fitFormula& f, const fitGeometry& g) const {
        const double a = f.value(g, low.data());
        return frac > 0 ? (1 - frac) * a + frac * f.value(g, high.data()) : a;
    }
    // The value and its derivatives df[i] in each parameter; the integer's is the slope between
    // the two integers around it, the forward one at an integer.
    double value(const fitFormula& f, const fitGeometry& g, double* df, double* scratch) const {
        const double a = f.value(g, low.data(), df);
        if (integer < 0) return a;
        const double b = f.value(g, high.data(), scratch);
        for (std::size_t i = 0; i < low.size(); ++i) df[i] = (1 - frac) * df[i] + frac * scratch[i];
        df[integer] = b - a;
        return (1 - frac) * a + frac * b;
    }
    // The same for a block of count bins, bins[k * stride]: f[k] and, with df, df[k *
    // fitFormulaMaxParams + i]; fHigh and dfHigh hold the integer above's.
    void values(const fitFormula& formula, const fitBin* bins, std::size_t stride,
                std::size_t count, double* f, double* df, double* fHigh, double* dfHigh) const {
        formula.values(bins, stride, count, low.data(), f, df);
        if (integer < 0 || (!df && !(frac > 0))) return;
        formula.values(bins, stride, count, high.data(), fHigh, df ? dfHigh : nullptr);
        for (std::size_t k = 0; k < count; ++k) {
            const double a = f[k], b = fHigh[k];
            f[k] = (1 - frac) * a + frac * b;
            if (!df) continue;
            double* d = df + k * fitFormulaMaxParams;
            const double* e = dfHigh + k * fitFormulaMaxParams;
            for (std::size_t i = 0; i < low.size(); ++i) d[i] = (1 - frac) * d[i] + frac * e[i];
            d[integer] = b - a;
        }
    }
};

// A block's values, and derivatives, of a formula at one point: room for fitFormulaBlock bins.
struct formulaBlock {
    double f[fitFormulaBlock], fHigh[fitFormulaBlock];
    double df[fitFormulaBlock * fitFormulaMaxParams], dfHigh[fitFormulaBlock * fitFormulaMaxParams];
};

}  // namespace

template <class Use>
bool fitResiduals::forEachByFormula(const double* x, bool derivatives, Use use,
                                    bool* finiteDerivatives) const {
    const std::size_t n = vars_.count(), params = decl_.params.size();
    std::vector<double> p, dpdx;
    vars_.values(x, p);
    if (derivatives) vars_.derivatives(x, p, dpdx);
    // The chain rule's terms that are not 0, per variable: most parameters are their own
    // variable. A term left out adds a zero of either sign, which changes no sum that starts
    // at +0, so the rows are the same bits; a derivative that is not finite is caught on its
    // own, as the full sum would have carried it into every row.
    std::vector<std::pair<std::size_t, double>> terms;
    std::vector<std::size_t> termsFrom(n + 1, 0);
    for (std::size_t j = 0; derivatives && j < n; ++j) {
        for (std::size_t i = 0; i < params; ++i)
            if (dpdx[i * n + j] != 0) terms.emplace_back(i, dpdx[i * n + j]);
        termsFrom[j + 1] = terms.size();
    }
    const formulaPoint point(p, workers_->integer);
    const fitFormula& formula = *workers_->formula;
    const std::vector<fitBin>& bins = target_.bins();
    const workers& w = *workers_;
    const bool log = metric_ == fitMetric::log;
    std::atomic<bool> finite(true), finiteRows(true);
    workers_->run(chunksOf(bins_), [&](std::size_t c, brdf&) {
        const std::size_t from = c * chunkBins, to = std::min(bins_, from + chunkBins);
        formulaBlock block;
        double row[fitFormulaMaxParams + 1];  // the derivatives, then the residual
        bool ok = true, okRows = true;
        for (std::size_t start = from; start < to; start += fitFormulaBlock) {
            const std::size_t count = std::min(fitFormulaBlock, to - start);
            point.values(formula, bins.data() + start * stride_, stride_, count, block.f,
                         derivatives ? block.df : nullptr, block.fHigh, block.dfHigh);
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t b = start + k;
                const fitBin& bin = bins[b * stride_];
                // As fitGeometryOf has them: the cosines, and the weight's root as a float.
                const double root = std::sqrt(double(bin.weight)), sqrtW = float(root);
                const double cl = bin.in.z, cv = -bin.out.z, f = block.f[k];
                const double targetTerm = w.targetAt(b, bin, root);
                if (!derivatives) {
                    const double term = log ? sqrtW * std::log1p(f * cl) : sqrtW * cl * cv * f;
                    const double r = term - targetTerm;
                    ok = ok && std::isfinite(r);
                    use(c, b, r, nullptr);
                    continue;
                }
                const double* df = block.df + k * fitFormulaMaxParams;
                double term, slope;  // the model's term and its derivative in f
                if (log) {
                    term = sqrtW * std::log1p(f * cl);
                    slope = sqrtW * cl / (1 + f * cl);
                } else {
                    slope = sqrtW * cl * cv;
                    term = slope * f;
                }
                const double r = term - targetTerm;
                ok = ok && std::isfinite(r);
                bool okRow = std::isfinite(slope);
                for (std::size_t i = 0; i < params; ++i) okRow = okRow && std::isfinite(df[i]);
                for (std::size_t j = 0; j < n; ++j) {
                    double d = 0;
                    for (std::size_t t = termsFrom[j]; t < termsFrom[j + 1]; ++t)
                        d += df[terms[t].first] * terms[t].second;
                    row[j] = slope * d;
                    okRow = okRow && std::isfinite(row[j]);
                }
                okRows = okRows && okRow;
                row[n] = r;
                use(c, b, r, row);
            }
        }
        if (!ok) finite = false;
        if (!okRows) finiteRows = false;
    });
    if (finiteDerivatives) *finiteDerivatives = finiteRows;
    return finite && (finiteDerivatives || finiteRows);
}

bool fitResiduals::evaluateByFormula(const double* x, double* r, double* jacobian) const {
    // The solver asks for the residuals alone at a trial point and, when it takes the step, for
    // them with their derivatives at that same point. The residuals alone are the formula's
    // values without derivatives; the derivatives are computed when asked for rather than kept
    // from the first call, which would hold a second copy of the solver's own Jacobian.
    const std::size_t n = vars_.count();
    return forEachByFormula(x, jacobian != nullptr,
                            [&](std::size_t, std::size_t b, double res, const double* row) {
                                r[b] = res;
                                if (row) std::copy(row, row + n, jacobian + b * n);
                            });
}

namespace {

// g's upper triangle += a a^T, a of m entries, entry by entry in the same order whatever m;
// written out for the sizes of the built-in models' fits.
template <std::size_t M>
inline void addOuterProductOf(double* g, const double* a) {
    for (std::size_t i = 0; i < M; ++i)
        for (std::size_t j = i; j < M; ++j) g[i * M + j] += a[i] * a[j];
}

inline void addOuterProduct(double* g, const double* a, std::size_t m) {
    switch (m) {
        case 2:
            return addOuterProductOf<2>(g, a);
        case 3:
            return addOuterProductOf<3>(g, a);
        case 4:
            return addOuterProductOf<4>(g, a);
        case 5:
            return addOuterProductOf<5>(g, a);
        default:
            for (std::size_t i = 0; i < m; ++i)
                for (std::size_t j = i; j < m; ++j) g[i * m + j] += a[i] * a[j];
    }
}

}  // namespace

std::size_t fitResiduals::reducedCount() const {
    return vars_.count() + 1;
}

bool fitResiduals::evaluateReduced(const double* x, double* r, double* jacobian) const {
    const std::size_t n = vars_.count(), m = n + 1, chunks = chunksOf(bins_);
    // The solver asks for the residuals alone at a trial point and, when it takes the step, for
    // them with their derivatives at that same point. The first call folds in the derivatives
    // too, at a fraction of a pass's cost, and keeps the few reduced rows for the second.
    const std::vector<double> at(x, x + n);
    std::vector<double>& kept = workers_->reducedRows;
    if (jacobian && workers_->reducedPoint == at) {
        for (std::size_t i = 0; i < m; ++i) {
            r[i] = kept[i * m + n];
            for (std::size_t j = 0; j < n; ++j) jacobian[i * n + j] = kept[i * m + j];
        }
        return true;
    }
    workers_->reducedPoint.clear();
    // Each chunk's part of the upper triangle of G = [J r]^T [J r], a cache line or more apart
    // from the next chunk's, which another thread adds to at the same time; summed in chunk
    // order, the same on any number of threads.
    constexpr std::size_t line = 8;
    const std::size_t stride = (m * m + line - 1) / line * line + line;
    std::vector<double> parts((chunks + 1) * stride, 0.0);
    bool finiteDerivatives = true;
    // With many variables the dual numbers cost several passes of values: a trial point the
    // solver may refuse then gets its values alone.
    const bool derivatives = jacobian || n <= 4;
    const bool finite = forEachByFormula(
        x, derivatives,
        [&](std::size_t c, std::size_t, double res, const double* row) {
            double* g = parts.data() + (c + 1) * stride;
            if (!row) {
                g[m * m - 1] += res * res;
                return;
            }
            addOuterProduct(g, row, m);  // the row's derivatives, then res
        },
        &finiteDerivatives);
    if (!finite) return false;
    std::vector<double> G(m * m, 0.0);
    for (std::size_t c = 0; c < chunks; ++c)
        for (std::size_t k = 0; k < m * m; ++k) G[k] += parts[(c + 1) * stride + k];
    if (!jacobian) {
        // The residuals alone: their length, which does not read the derivatives.
        r[0] = std::sqrt(G[m * m - 1]);
        std::fill(r + 1, r + m, 0.0);
        if (!std::isfinite(r[0])) return false;
    }
    if (!derivatives) return true;
    if (!finiteDerivatives) return !jacobian;  // not kept, so that the call asking fails
    // R upper triangular with R^T R = G, by Cholesky; a column that adds nothing the others do
    // not (a pivot lost to rounding) gets a row of zeros, its direction left to the damping.
    std::vector<double> R(m * m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        double d = G[i * m + i];
        for (std::size_t k = 0; k < i; ++k) d -= R[k * m + i] * R[k * m + i];
        if (i == n) {
            R[i * m + i] = std::sqrt(std::max(d, 0.0));
            break;
        }
        if (!(d > 1e-14 * G[i * m + i])) continue;
        const double pivot = std::sqrt(d);
        R[i * m + i] = pivot;
        for (std::size_t j = i + 1; j < m; ++j) {
            double v = G[i * m + j];
            for (std::size_t k = 0; k < i; ++k) v -= R[k * m + i] * R[k * m + j];
            R[i * m + j] = v / pivot;
        }
    }
    for (std::size_t k = 0; k < m * m; ++k)
        if (!std::isfinite(R[k])) return !jacobian;
    if (!jacobian) {
        workers_->reducedPoint = at;
        kept = R;
        return true;
    }
    for (std::size_t i = 0; i < m; ++i) {
        r[i] = R[i * m + n];
        for (std::size_t j = 0; j < n; ++j) jacobian[i * n + j] = R[i * m + j];
    }
    return true;
}

bool fitResiduals::evaluateByDifferences(const double* x, double* r, double* jacobian) const {
    const std::size_t n = vars_.count();
    // Point 0 is x; point j + 1 moves variable j by its step, inward at the top of its box.
    std::vector<std::vector<corner>> points;
    std::vector<double> steps;
    std::vector<double> p, moved(x, x + n);
    vars_.values(x, p);
    points.push_back(cornersOf(decl_, p));
    for (std::size_t j = 0; jacobian && j < n; ++j) {
        const fitVariables::variable& v = vars_.list()[j];
        double h = step(v, x[j]);
        if (x[j] + h > v.highest) h = -h;
        moved[j] = x[j] + h;
        vars_.values(moved.data(), p);
        moved[j] = x[j];
        points.push_back(cornersOf(decl_, p));
        steps.push_back(h);
    }
    // The solver asks for the derivatives at the point whose residuals it has just had: those
    // are kept rather than computed again.
    std::vector<double>& last = workers_->lastResiduals;
    const bool known = jacobian && workers_->lastPoint == std::vector<double>(x, x + n);
    if (known) std::copy(last.begin(), last.end(), r);
    std::atomic<bool> finite(true);
    const std::vector<fitBin>& bins = target_.bins();
    workers_->run(chunksOf(bins_), [&](std::size_t c, brdf& model) {
        const std::size_t from = c * chunkBins, to = std::min(bins_, from + chunkBins);
        std::vector<double> value(to - from);
        for (std::size_t q = known ? 1 : 0; q < points.size(); ++q) {
            std::fill(value.begin(), value.end(), 0.0);
            for (const corner& k : points[q]) {
                fitSetParams(decl_, model, k.p);
                for (std::size_t b = from; b < to; ++b) {
                    const fitBin& bin = bins[b * stride_];
                    const float f = model.fr(bin.in, bin.out, surfaceNormal);
                    value[b - from] +=
                        k.weight * modelTerm(metric_, bin, std::sqrt(double(bin.weight)), f);
                }
            }
            for (std::size_t b = from; b < to; ++b) {
                const fitBin& bin = bins[b * stride_];
                const double res =
                    value[b - from] - workers_->targetAt(b, bin, std::sqrt(double(bin.weight)));
                if (!std::isfinite(res)) finite = false;
                if (q == 0)
                    r[b] = res;
                else
                    jacobian[b * n + (q - 1)] = (res - r[b]) / steps[q - 1];
            }
        }
    });
    if (!jacobian && finite) {
        workers_->lastPoint.assign(x, x + n);
        last.assign(r, r + bins_);
    }
    return finite;
}

void fitResiduals::score(const std::vector<double>& x, std::vector<double>& sums) const {
    const std::size_t n = vars_.count();
    const std::size_t count = n ? x.size() / n : 0;
    sums.assign(count, 0);
    const std::vector<fitBin>& bins = target_.bins();
    workers_->run(count, [&](std::size_t k, brdf& model) {
        std::vector<double> p;
        vars_.values(x.data() + k * n, p);
        if (byFormula()) {
            const formulaPoint point(p, workers_->integer);
            formulaBlock block;
            double sum = 0;
            for (std::size_t start = 0; start < bins_; start += fitFormulaBlock) {
                const std::size_t count = std::min(fitFormulaBlock, bins_ - start);
                point.values(*workers_->formula, bins.data() + start * stride_, stride_, count,
                             block.f, nullptr, block.fHigh, nullptr);
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t b = start + k;
                    const fitBin& bin = bins[b * stride_];
                    const double root = std::sqrt(double(bin.weight)), sqrtW = float(root);
                    const double f = block.f[k], cl = bin.in.z, cv = -bin.out.z;
                    const double term = metric_ == fitMetric::log ? sqrtW * std::log1p(f * cl)
                                                                  : sqrtW * f * cl * cv;
                    const double res = term - workers_->targetAt(b, bin, root);
                    sum += res * res;
                }
            }
            sums[k] = std::isfinite(sum) ? sum : HUGE_VAL;
            return;
        }
        const std::vector<corner> corners = cornersOf(decl_, p);
        // With one corner (no integer between two values) the parameters are set once for all
        // bins: setting each of a model file's declared parameters for every bin would cost as
        // much as the bins themselves when it declares hundreds.
        const bool one = corners.size() == 1;
        if (one) fitSetParams(decl_, model, corners.front().p);
        double sum = 0;
        for (std::size_t b = 0; b < bins_; ++b) {
            const fitBin& bin = bins[b * stride_];
            double value = 0;
            for (const corner& c : corners) {
                if (!one) fitSetParams(decl_, model, c.p);
                const float f = model.fr(bin.in, bin.out, surfaceNormal);
                value += c.weight * modelTerm(metric_, bin, std::sqrt(double(bin.weight)), f);
            }
            const double res = value - workers_->targetAt(b, bin, std::sqrt(double(bin.weight)));
            sum += res * res;
        }
        sums[k] = std::isfinite(sum) ? sum : HUGE_VAL;
    });
}

// Covers the half-open range [from, to) and gathers both metrics in one pass. The target sums are
// what a model of 0 everywhere would score, the base of the relative error.
fitResiduals::sums fitErrorSums(const fitTarget& target, brdf& model, std::size_t from,
                                std::size_t to) {
    fitResiduals::sums s;
    for (std::size_t k = from; k < to; ++k) {
        const fitBin& b = target.bins()[k];
        const double f = model.fr(b.in, b.out, surfaceNormal);
        const double w = b.weight, cl = b.in.z, cv = -b.out.z, t = b.target;
        const double cosTerm = (f - t) * cl * cv;
        const double logTerm = std::log1p(f * cl) - std::log1p(t * cl);
        s.cos += w * cosTerm * cosTerm;
        s.log += w * logTerm * logTerm;
        s.cosTarget += w * (t * cl * cv) * (t * cl * cv);
        s.logTarget += w * std::log1p(t * cl) * std::log1p(t * cl);
        s.weight += w;
    }
    return s;
}

// Takes parameters, not solver variables, and reads the full target even when this object was
// built with a stride.
fitResiduals::sums fitResiduals::errorSums(const std::vector<double>& p) const {
    const std::size_t all = target_.size();
    std::vector<sums> parts(chunksOf(all));
    workers_->run(parts.size(), [&](std::size_t c, brdf& model) {
        // Set anew in every task, since a thread's model still carries whatever the previous run
        // left on it.
        fitSetParams(decl_, model, p);
        parts[c] = fitErrorSums(target_, model, c * chunkBins, std::min(all, (c + 1) * chunkBins));
    });
    sums total;
    // Added in chunk order, not in order of completion, because floating-point sums depend on the
    // order.
    for (const sums& s : parts) {
        total.cos += s.cos;
        total.log += s.log;
        total.cosTarget += s.cosTarget;
        total.logTarget += s.logTarget;
        total.weight += s.weight;
    }
    return total;
}
