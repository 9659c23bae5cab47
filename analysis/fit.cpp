// The fit itself: the request checked, the starts scored, the best refined by Ceres, integers
// rounded, and the result with its errors.

#include "analysis/fit.h"

#include <ceres/ceres.h>
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "analysis/fit_problem.h"
#include "math/number_text.h"
#include "math/stop_token.h"

namespace {

// Starts refined on all bins; about how many bins the starts are scored on, and how many each
// refinement starts on.
constexpr std::size_t refinedStarts = 3;
constexpr std::size_t scoredBins = 16384;
constexpr std::size_t coarseBins = 65536;
// At most this many grid points, shared out evenly over the free parameters.
constexpr double gridPoints = 256;

std::string namesOf(const modelParams& decl) {
    std::string s;
    for (const paramDecl& p : decl.params) s += (s.empty() ? "" : ", ") + p.name;
    return s;
}

// The solver's cost: all residuals in one block, evaluated by fitResiduals on the threads.
class fitCost : public ceres::CostFunction {
  public:
    fitCost(const fitResiduals& residuals, int variables) : residuals_(residuals) {
        set_num_residuals(static_cast<int>(residuals.count()));
        mutable_parameter_block_sizes()->push_back(variables);
    }
    bool Evaluate(double const* const* parameters, double* residuals,
                  double** jacobians) const override {
        if (stopRequested()) return false;  // the solver is to stop: see stopSolver
        return residuals_.evaluate(parameters[0], residuals,
                                   jacobians && jacobians[0] ? jacobians[0] : nullptr);
    }

  private:
    const fitResiduals& residuals_;
};

struct refinement {
    std::vector<double> x;
    double cost = HUGE_VAL;
    int iterations = 0;
    bool usable = false;
    std::string report;
};

// Ceres reports a failed evaluation through its log on standard error as well as in its
// summary; the summary is what a fit reports, so the log keeps to fatal errors.
void quietSolverLog() {
    static std::once_flag once;
    std::call_once(once, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
}

// Ends the solver's run after the iteration in which the caller's stop token was set
// (math/stop_token.h); the evaluations refused meanwhile make that iteration a short one.
class stopSolver : public ceres::IterationCallback {
  public:
    ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override {
        return stopRequested() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
    }
};

refinement refine(const fitResiduals& residuals, const fitVariables& vars, std::vector<double> x) {
    quietSolverLog();
    fitCost cost(residuals, static_cast<int>(vars.count()));
    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    problem.AddResidualBlock(&cost, nullptr, x.data());
    for (std::size_t j = 0; j < vars.count(); ++j) {
        const fitVariables::variable& v = vars.list()[j];
        problem.SetParameterLowerBound(x.data(), int(j), v.lowest);
        if (v.highest < 1e30) problem.SetParameterUpperBound(x.data(), int(j), v.highest);
    }
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_NORMAL_CHOLESKY;
    options.num_threads = 1;  // the residuals use the threads, in a fixed order
    options.max_num_iterations = 100;
    // Forward differences of float models leave the cost a few parts in 10^10 of noise.
    options.function_tolerance = 1e-9;
    options.parameter_tolerance = 1e-8;
    options.logging_type = ceres::SILENT;
    stopSolver stop;
    options.callbacks.push_back(&stop);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    refinement r;
    r.usable = summary.IsSolutionUsable();
    r.cost = r.usable ? summary.final_cost : HUGE_VAL;
    r.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
    r.report = std::string(ceres::TerminationTypeToString(summary.termination_type)) + ": " +
               summary.message;
    r.x = x;
    return r;
}

// The grid of one variable: k points across its box, geometric over more than two decades.
std::vector<double> gridOf(const fitVariables::variable& v, double start, int k) {
    double lo = v.lowest, hi = v.highest;
    bool geometric = false;
    if (!v.share) {
        const double typical = std::max(start, lo);
        if (typical > 0 && (hi >= 1e30 || hi > 100 * typical)) {
            // Two decades either side of the start, within the box.
            geometric = true;
            if (lo <= 0) lo = typical / 100;
            hi = std::min(hi, typical * 100);
        } else if (hi >= 1e30 || lo < -1e30) {
            // No scale to go by: one unit either side of the start, within the box.
            lo = std::max(lo, typical - 1);
            hi = std::min(hi, typical + 1);
        } else if (lo > 0 && hi > 100 * lo) {
            geometric = true;
        }
    }
    std::vector<double> g;
    for (int i = 0; i < k; ++i) {
        const double t = (i + 0.5) / k;
        g.push_back(geometric ? std::exp(std::log(lo) + t * (std::log(hi) - std::log(lo)))
                              : lo + t * (hi - lo));
    }
    return g;
}

// Every start point, one after another: the start itself first, then the grid.
// The grid's points per variable: gridPoints shared out, at least two, and fewer (down to the
// box's middle alone) when that many would make more than fitMaxStartPoints in all.
int gridSide(std::size_t variables) {
    int k = std::max(2, static_cast<int>(std::pow(gridPoints, 1.0 / double(variables)) + 1e-9));
    while (k > 1 && std::pow(double(k), double(variables)) > double(fitMaxStartPoints)) --k;
    return k;
}

// Whether points a and b of startPoints are grid points next to each other (or the same): they
// would most likely refine into the same minimum.
bool gridNeighbours(std::size_t a, std::size_t b, std::size_t variables) {
    if (a == 0 || b == 0) return false;  // the start point is no grid point
    const std::size_t k = std::size_t(gridSide(variables));
    for (std::size_t j = 0, ia = a - 1, ib = b - 1; j < variables; ++j, ia /= k, ib /= k) {
        const long d = long(ia % k) - long(ib % k);
        if (d > 1 || d < -1) return false;
    }
    return true;
}

std::vector<double> startPoints(const fitVariables& vars, const std::vector<double>& start) {
    const std::size_t n = vars.count();
    const int k = gridSide(n);
    std::vector<std::vector<double>> axes;
    for (std::size_t j = 0; j < n; ++j) axes.push_back(gridOf(vars.list()[j], start[j], k));
    std::vector<double> points(start);
    std::vector<std::size_t> at(n, 0);
    for (bool more = true; more;) {
        for (std::size_t j = 0; j < n; ++j) points.push_back(axes[j][at[j]]);
        more = false;
        for (std::size_t j = 0; j < n && !more; ++j) {
            more = ++at[j] < axes[j].size();
            if (!more) at[j] = 0;
        }
    }
    return points;
}

// One metric's error from its sums: the residuals', the weights' and the target's own.
fitError errorOf(double residuals, double weight, double target) {
    fitError e;
    e.rms = std::sqrt(residuals / weight);
    if (target > 0) {
        e.relative = std::sqrt(residuals / target);
    } else {
        e.relative = std::numeric_limits<double>::quiet_NaN();
        e.gap = fitRelativeGap::targetZero;
    }
    return e;
}

fitResult failed(fitFailure kind) {
    fitResult r;
    r.failure = kind;
    return r;
}

// Per parameter, the one job.tied ties it to, or -1; pairs that do not name an earlier leader
// are no tie.
std::vector<int> leadersOf(const fitSpec& job) {
    std::vector<int> leader(job.decl->params.size(), -1);
    for (const auto& t : job.tied)
        if (t.first < leader.size() && t.second < t.first && leader[t.second] < 0)
            leader[t.first] = static_cast<int>(t.second);
    return leader;
}

// The request: names, integers and ranges of the given values, held flags and start values.
std::optional<fitRequestError> readRequest(const modelParams& decl, const fitSpec& job,
                                           const std::vector<int>& leader, std::vector<bool>& held,
                                           std::vector<float>& values,
                                           std::vector<fitVariables::origin>& given) {
    held.assign(decl.params.size(), false);
    given.assign(decl.params.size(), {});
    values.clear();
    for (const paramDecl& p : decl.params) values.push_back(p.start);
    for (const fitList list : {fitList::start, fitList::fix}) {
        const bool fixing = list == fitList::fix;
        const std::vector<fitParamValue>& pairs = fixing ? job.fix : job.start;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const fitParamValue& v = pairs[k];
            const int index = static_cast<int>(k);
            std::vector<std::size_t> named = decl.indicesOf(v.first);
            // A follower's value is its leader's; a group names each of its own once.
            for (std::size_t& n : named)
                if (leader[n] >= 0) n = std::size_t(leader[n]);
            named.erase(std::unique(named.begin(), named.end()), named.end());
            if (named.empty()) {
                fitRequestError e;
                e.error.what = fieldError::kind::unknown;
                e.error.field = v.first;
                e.error.owner = decl.name;
                e.error.value = floatText(v.second);
                e.error.accepted = namesOf(decl);
                e.error.given = index;
                e.list = list;
                return e;
            }
            for (const std::size_t n : named) {
                const int i = static_cast<int>(n);
                const paramDecl& p = decl.params[std::size_t(i)];
                const paramInterval box = paramBox(decl, std::size_t(i));
                if (p.kind == paramKind::integer && v.second != std::round(v.second))
                    return fitValueError(fieldError::kind::notInteger, decl, std::size_t(i),
                                         v.second, list, index);
                if (!(v.second >= box.lowest && v.second <= box.highest))
                    return fitValueError(fieldError::kind::outOfRange, decl, std::size_t(i),
                                         v.second, list, index);
                fitVariables::origin& first = given[std::size_t(i)];
                if (first.list != fitList::none) {
                    fitRequestError e = fitValueError(fieldError::kind::givenTwice, decl,
                                                      std::size_t(i), v.second, list, index);
                    e.firstList = first.list;
                    e.firstGiven = first.index;
                    return e;
                }
                values[std::size_t(i)] = v.second;
                held[std::size_t(i)] = fixing;
                first = {list, index};
            }
        }
    }
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        if (leader[i] < 0) continue;
        values[i] = values[std::size_t(leader[i])];
        held[i] = held[std::size_t(leader[i])];
    }
    return std::nullopt;
}

// Whether two variable points lie within a solver's step of each other in every variable.
bool samePoint(const fitVariables& vars, const std::vector<double>& a,
               const std::vector<double>& b) {
    for (std::size_t j = 0; j < vars.count(); ++j)
        if (std::fabs(a[j] - b[j]) > fitResiduals::step(vars.list()[j], a[j])) return false;
    return true;
}

// The best of the starts after refinement: the best few by their score, and the start point
// itself when it was given. Each is refined on a subsample first, where most of the solver's
// iterations are cheap, and then on all bins from where that ended, unless an earlier start
// ended there too.
refinement bestRefinement(const fitTarget& target, const fitSpec& job, const fitVariables& vars,
                          const std::vector<double>& start, int& scored) {
    const std::size_t n = vars.count(), bins = target.size();
    const std::vector<double> points = startPoints(vars, start);
    std::vector<double> scores;
    fitResiduals(target, job, vars, job.metric, bins / scoredBins).score(points, scores);
    scored = static_cast<int>(scores.size());
    if (stopRequested()) return {};
    std::vector<std::size_t> order(scores.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
    // The best few, none next to one chosen before.
    std::vector<std::size_t> chosen;
    for (std::size_t k : order) {
        if (chosen.size() == refinedStarts) break;
        bool near = false;
        for (std::size_t c : chosen) near = near || gridNeighbours(c, k, n);
        if (!near) chosen.push_back(k);
    }
    if (!job.start.empty() && std::find(chosen.begin(), chosen.end(), 0) == chosen.end())
        chosen.push_back(0);
    const fitResiduals coarse(target, job, vars, job.metric, bins / coarseBins);
    const fitResiduals full(target, job, vars, job.metric);
    refinement best;
    std::vector<std::vector<double>> ends;  // where the subsample's refinements ended
    for (std::size_t k : chosen) {
        if (stopRequested()) break;
        std::vector<double> x(points.begin() + k * n, points.begin() + (k + 1) * n);
        const refinement first = refine(coarse, vars, x);
        if (stopRequested()) break;
        if (first.usable) x = first.x;
        // Two starts that end in the same place on the subsample are one minimum.
        bool seen = false;
        for (const std::vector<double>& e : ends) seen = seen || samePoint(vars, e, x);
        if (seen) continue;
        ends.push_back(x);
        refinement r = refine(full, vars, x);
        r.iterations += first.iterations;
        if (best.x.empty() || r.cost < best.cost) best = std::move(r);
    }
    return best;
}

// The request as the solver's variables, or what is wrong with it.
std::optional<fitRequestError> requestVariables(const fitSpec& job, fitVariables& vars,
                                                std::vector<bool>& held, std::vector<float>& values,
                                                std::vector<fitVariables::origin>& given) {
    if (!job.decl || !job.make) {
        fitRequestError e;
        e.error.what = fieldError::kind::unknown;
        e.error.field = "model";
        return e;
    }
    const modelParams& decl = *job.decl;
    const std::vector<int> leader = leadersOf(job);
    if (std::optional<fitRequestError> e = readRequest(decl, job, leader, held, values, given))
        return e;
    if (std::optional<fitRequestError> e = vars.build(decl, held, values, given, leader)) return e;
    if (vars.count() > fitMaxFreeParameters) {
        fitRequestError e;
        e.error.what = fieldError::kind::outOfRange;
        e.error.field = "free parameters";
        e.error.owner = decl.name;
        e.error.value = std::to_string(vars.count());
        e.error.lowest = "1";
        e.error.highest = std::to_string(fitMaxFreeParameters);
        e.error.accepted = "[1, " + e.error.highest + "]";
        e.error.detail = std::to_string(decl.params.size());
        return e;
    }
    if (vars.count() > 0) return std::nullopt;
    fitRequestError e;
    e.error.what = fieldError::kind::conflict;
    e.error.owner = decl.name;
    e.list = decl.params.empty() ? fitList::none : fitList::fix;
    return e;
}

}  // namespace

std::optional<fitRequestError> checkFitRequest(const fitSpec& job) {
    fitVariables vars;
    std::vector<bool> held;
    std::vector<float> values;
    std::vector<fitVariables::origin> given;
    return requestVariables(job, vars, held, values, given);
}

fitResult fitModel(const fitTarget& target, const fitSpec& job) {
    const auto began = std::chrono::steady_clock::now();
    fitVariables vars;
    std::vector<bool> held;
    std::vector<float> values;
    std::vector<fitVariables::origin> given;
    if (std::optional<fitRequestError> e = requestVariables(job, vars, held, values, given)) {
        fitResult r = failed(fitFailure::request);
        r.requestError = std::move(e);
        return r;
    }
    const modelParams& decl = *job.decl;
    const std::vector<bool> heldGiven = held;
    if (target.size() == 0) return failed(fitFailure::target);

    std::vector<double> p(values.begin(), values.end()), x;
    vars.variablesOf(p, x);
    fitResult result;
    refinement best;
    best = bestRefinement(target, job, vars, x, result.starts);
    if (!best.usable) {
        fitResult r = failed(fitFailure::solver);
        r.termination = best.report;
        return r;
    }
    vars.values(best.x.data(), p);
    result.iterations = best.iterations;
    result.termination = best.report;

    // Integers rounded, and the rest refined once more with them held there.
    bool anyInteger = false;
    for (const fitVariables::variable& v : vars.list()) {
        if (!v.integer) continue;
        anyInteger = true;
        held[v.param] = true;
        p[v.param] = std::round(p[v.param]);
    }
    if (anyInteger) {
        const std::vector<float> rounded = fitReportedValues(decl, p);
        fitVariables rest;
        if (!rest.build(decl, held, rounded, given, leadersOf(job)) && rest.count() > 0) {
            std::vector<double> pr(rounded.begin(), rounded.end());
            rest.variablesOf(pr, x);
            const fitResiduals residuals(target, job, rest, job.metric);
            const refinement r = refine(residuals, rest, x);
            if (r.usable) {
                rest.values(r.x.data(), p);
                result.iterations += r.iterations;
                result.termination = r.report;
            }
        }
    }

    result.values = fitReportedValues(decl, p);
    const std::vector<double> reported(result.values.begin(), result.values.end());
    {
        const fitResiduals residuals(target, job, vars, job.metric);
        const fitResiduals::sums s = residuals.errorSums(reported);
        result.cos = errorOf(s.cos, s.weight, s.cosTarget);
        result.log = errorOf(s.log, s.weight, s.logTarget);
    }
    result.bins = target.size();
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        result.names.push_back(decl.params[i].name);
        result.fixed.push_back(heldGiven[i]);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return result;
}

void fitErrors(const fitTarget& target, brdf& model, fitError& cos, fitError& log) {
    const fitResiduals::sums s = fitErrorSums(target, model, 0, target.size());
    cos = errorOf(s.cos, s.weight, s.cosTarget);
    log = errorOf(s.log, s.weight, s.logTarget);
}
