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

// The solver's cost: all residuals in one block, evaluated by fitResiduals on the threads (a
// formula's reduced to a few rows).
class fitCost : public ceres::CostFunction {
  public:
    fitCost(const fitResiduals& residuals, int variables) : residuals_(residuals) {
        set_num_residuals(
            static_cast<int>(residuals.byFormula() ? residuals.reducedCount() : residuals.count()));
        mutable_parameter_block_sizes()->push_back(variables);
    }
    bool Evaluate(double const* const* parameters, double* residuals,
                  double** jacobians) const override {
        if (stopRequested()) return false;  // the solver is to stop: see stopSolver
        double* jacobian = jacobians && jacobians[0] ? jacobians[0] : nullptr;
        ++(jacobian ? jacobianCalls : residualCalls);
        if (residuals_.byFormula())
            return residuals_.evaluateReduced(parameters[0], residuals, jacobian);
        return residuals_.evaluate(parameters[0], residuals, jacobian);
    }

    // The calls the solver made: with derivatives, and of the residuals alone.
    mutable int jacobianCalls = 0, residualCalls = 0;

  private:
    const fitResiduals& residuals_;
};

using refinement = fitRefinement;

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

// Solves problem from the variables x points into, in the box its bounds set: Levenberg-Marquardt,
// single-threaded itself (the residuals use the threads, in a fixed order).
refinement solve(ceres::Problem& problem, std::vector<double>& x, bool exact, bool blocks = false) {
    quietSolverLog();
    ceres::Solver::Options options;
    // One residual block: a dense Jacobian of a column per variable (with a formula, of the
    // variables and one rows: fitResiduals::evaluateReduced). Several (a joint fit's channels,
    // each of the shared and its own variables): a dense one would hold every channel's rows
    // times every channel's columns, mostly zeros.
    options.linear_solver_type =
        blocks ? ceres::SPARSE_NORMAL_CHOLESKY : ceres::DENSE_NORMAL_CHOLESKY;
    options.num_threads = 1;
    options.max_num_iterations = 100;
    // Exact derivatives: a first step within about the box's own size, where the default
    // radius of 10^4 takes the whole Gauss-Newton step and spends evaluations shrinking back.
    if (exact) options.initial_trust_region_radius = 100;
    // In a box Ceres searches along each projected step with the derivatives at every trial
    // point, a Jacobian each; the trust region alone takes the step or shrinks, at the cost of
    // the residuals alone.
    options.max_num_line_search_step_size_iterations = 0;
    // Forward differences of float models leave the cost a few parts in 10^10 of noise; a
    // formula's exact derivatives stop where a relative change of 10^-8 is left.
    options.function_tolerance = exact ? 1e-8 : 1e-9;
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

ceres::Problem::Options unownedCosts() {
    ceres::Problem::Options o;
    o.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    return o;
}

// Variable j of vars, at x, bounded by its box in problem.
void boundVariable(ceres::Problem& problem, double* block, int k, const fitVariables::variable& v) {
    problem.SetParameterLowerBound(block, k, v.lowest);
    if (v.highest < 1e30) problem.SetParameterUpperBound(block, k, v.highest);
}

refinement refine(const fitResiduals& residuals, const fitVariables& vars, std::vector<double> x) {
    fitCost cost(residuals, static_cast<int>(vars.count()));
    ceres::Problem problem(unownedCosts());
    problem.AddResidualBlock(&cost, nullptr, x.data());
    for (std::size_t j = 0; j < vars.count(); ++j)
        boundVariable(problem, x.data(), int(j), vars.list()[j]);
    refinement r = solve(problem, x, residuals.byFormula());
    r.residualEvaluations = cost.residualCalls;
    r.jacobianEvaluations = cost.jacobianCalls;
    return r;
}

}  // namespace

fitRefinement fitRefine(const fitResiduals& residuals, const fitVariables& vars,
                        std::vector<double> x) {
    return refine(residuals, vars, std::move(x));
}

namespace {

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

// A request its model does not take: the failure, with the typed error a front end words.
fitResult failedRequest(fitRequestError e) {
    fitResult r = failed(fitFailure::request);
    r.requestError = std::move(e);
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
    if (std::optional<fitRequestError> e = requestVariables(job, vars, held, values, given))
        return failedRequest(std::move(*e));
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

namespace {

// Per parameter, whether a joint fit of r, g and b fits it in each channel: one declared colour,
// one whose bound refers to such a one (its range differs from channel to channel), and a
// follower of such a one.
std::vector<bool> colourParams(const modelParams& decl, const std::vector<int>& leader) {
    std::vector<bool> colour(decl.params.size(), false);
    for (std::size_t i = 0; i < colour.size(); ++i) {
        const paramDecl& p = decl.params[i];
        bool c = p.colour;
        for (const paramBound* b : {&p.lowest, &p.highest})
            for (const paramBound::term& t : b->terms) c = c || colour[t.param];
        if (leader[i] >= 0) c = colour[std::size_t(leader[i])];
        colour[i] = c;
    }
    return colour;
}

// The joint variables: the shared ones first, then each channel's colour ones, channel after
// channel. Channel c's variable j is joint[indexOf(c, j)].
struct jointLayout {
    std::vector<std::size_t> shared, colour;  // variables of one channel's vars
    std::size_t size() const { return shared.size() + 3 * colour.size(); }
    void channel(const std::vector<double>& joint, int c, std::vector<double>& x) const {
        x.assign(shared.size() + colour.size(), 0);
        for (std::size_t k = 0; k < shared.size(); ++k) x[shared[k]] = joint[k];
        for (std::size_t k = 0; k < colour.size(); ++k)
            x[colour[k]] = joint[shared.size() + std::size_t(c) * colour.size() + k];
    }
};

// One channel's residuals as the solver's block: its parameter blocks are the shared variables
// (when there are any) and the channel's colour variables (when there are any), in that order.
class channelCost : public ceres::CostFunction {
  public:
    // scratch: the one channel's whole Jacobian, shared by the channels' costs, which the
    // single-threaded solver evaluates one after another.
    channelCost(const fitResiduals& residuals, const jointLayout& layout,
                std::vector<double>& scratch)
        : residuals_(residuals), layout_(layout), scratch_(scratch) {
        set_num_residuals(static_cast<int>(rows()));
        if (!layout.shared.empty())
            mutable_parameter_block_sizes()->push_back(int(layout.shared.size()));
        if (!layout.colour.empty())
            mutable_parameter_block_sizes()->push_back(int(layout.colour.size()));
    }
    bool Evaluate(double const* const* parameters, double* residuals,
                  double** jacobians) const override {
        if (stopRequested()) return false;
        const std::size_t ns = layout_.shared.size(), nc = layout_.colour.size(), n = ns + nc;
        std::vector<double> x(n);
        const double* sharedBlock = ns ? parameters[0] : nullptr;
        const double* colourBlock = nc ? parameters[ns ? 1 : 0] : nullptr;
        for (std::size_t k = 0; k < ns; ++k) x[layout_.shared[k]] = sharedBlock[k];
        for (std::size_t k = 0; k < nc; ++k) x[layout_.colour[k]] = colourBlock[k];
        double* jShared = jacobians && ns ? jacobians[0] : nullptr;
        double* jColour = jacobians && nc ? jacobians[ns ? 1 : 0] : nullptr;
        if (!jShared && !jColour) return evaluate(x.data(), residuals, nullptr);
        std::vector<double>& full = scratch_;
        full.resize(rows() * n);
        if (!evaluate(x.data(), residuals, full.data())) return false;
        for (std::size_t b = 0; b < rows(); ++b) {
            const double* row = full.data() + b * n;
            if (jShared)
                for (std::size_t k = 0; k < ns; ++k) jShared[b * ns + k] = row[layout_.shared[k]];
            if (jColour)
                for (std::size_t k = 0; k < nc; ++k) jColour[b * nc + k] = row[layout_.colour[k]];
        }
        return true;
    }

  private:
    // A formula's channel as its few reduced residuals (fitResiduals::evaluateReduced).
    std::size_t rows() const {
        return residuals_.byFormula() ? residuals_.reducedCount() : residuals_.count();
    }
    bool evaluate(const double* x, double* r, double* jacobian) const {
        return residuals_.byFormula() ? residuals_.evaluateReduced(x, r, jacobian)
                                      : residuals_.evaluate(x, r, jacobian);
    }
    const fitResiduals& residuals_;
    const jointLayout& layout_;
    std::vector<double>& scratch_;
};

// The three channels refined together from joint, on residuals (one per channel).
refinement refineJoint(const std::array<std::unique_ptr<fitResiduals>, 3>& residuals,
                       const fitVariables& vars, const jointLayout& layout,
                       std::vector<double> joint) {
    ceres::Problem problem(unownedCosts());
    std::vector<std::unique_ptr<channelCost>> costs;
    std::vector<double> scratch;
    const std::size_t ns = layout.shared.size(), nc = layout.colour.size();
    for (int c = 0; c < 3; ++c) {
        costs.push_back(std::make_unique<channelCost>(*residuals[std::size_t(c)], layout, scratch));
        std::vector<double*> blocks;
        if (ns) blocks.push_back(joint.data());
        if (nc) blocks.push_back(joint.data() + ns + std::size_t(c) * nc);
        problem.AddResidualBlock(costs.back().get(), nullptr, blocks);
    }
    for (std::size_t k = 0; k < ns; ++k)
        boundVariable(problem, joint.data(), int(k), vars.list()[layout.shared[k]]);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t k = 0; k < nc; ++k)
            boundVariable(problem, joint.data() + ns + c * nc, int(k),
                          vars.list()[layout.colour[k]]);
    return solve(problem, joint, residuals[0]->byFormula(), true);
}

constexpr merlChannel rgbChannels[3] = {merlChannel::red, merlChannel::green, merlChannel::blue};

}  // namespace

fitResult fitModelRgb(const merlTable& table, const fitSpec& job) {
    const auto began = std::chrono::steady_clock::now();
    fitVariables requested;
    std::vector<bool> held;
    std::vector<float> values;
    std::vector<fitVariables::origin> given;
    if (std::optional<fitRequestError> e = requestVariables(job, requested, held, values, given))
        return failedRequest(std::move(*e));
    const modelParams& decl = *job.decl;
    std::array<fitTarget, 3> targets;
    for (int c = 0; c < 3; ++c) {
        targets[std::size_t(c)] = fitTarget::fromTable(table, rgbChannels[c]);
        if (targets[std::size_t(c)].size() == 0) return failed(fitFailure::target);
    }
    // The shape from the luminance, where a colour parameter is its channels' mix.
    fitResult result = fitModel(fitTarget::fromTable(table, merlChannel::lum), job);
    if (!result.ok()) return result;
    const std::vector<int> leader = leadersOf(job);
    result.colour = colourParams(decl, leader);

    // Integers stay where the luminance rounded them.
    for (const fitVariables::variable& v : requested.list())
        if (v.integer) held[v.param] = true;
    fitVariables vars;
    std::array<std::vector<double>, 3> p;
    for (std::vector<double>& q : p) q.assign(result.values.begin(), result.values.end());
    if (!vars.build(decl, held, result.values, given, leader) && vars.count() > 0) {
        jointLayout layout;
        for (std::size_t j = 0; j < vars.count(); ++j)
            (result.colour[vars.list()[j].param] ? layout.colour : layout.shared).push_back(j);
        std::vector<double> x, joint(layout.size());
        vars.variablesOf(p[0], x);
        for (std::size_t k = 0; k < layout.shared.size(); ++k) joint[k] = x[layout.shared[k]];
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t k = 0; k < layout.colour.size(); ++k)
                joint[layout.shared.size() + c * layout.colour.size() + k] = x[layout.colour[k]];
        std::array<std::unique_ptr<fitResiduals>, 3> coarse, full;
        for (std::size_t c = 0; c < 3; ++c) {
            coarse[c] = std::make_unique<fitResiduals>(targets[c], job, vars, job.metric,
                                                       targets[c].size() / coarseBins);
            full[c] = std::make_unique<fitResiduals>(targets[c], job, vars, job.metric);
        }
        const refinement first = refineJoint(coarse, vars, layout, joint);
        if (first.usable) joint = first.x;
        const refinement r = refineJoint(full, vars, layout, joint);
        if (!r.usable) {
            fitResult f = failed(fitFailure::solver);
            f.termination = r.report;
            return f;
        }
        result.iterations += first.iterations + r.iterations;
        result.termination = r.report;
        for (int c = 0; c < 3; ++c) {
            layout.channel(r.x, c, x);
            vars.values(x.data(), p[std::size_t(c)]);
        }
    }
    if (stopRequested()) return failed(fitFailure::solver);

    // Each channel's values as reported and its errors there; the whole fit's errors over the
    // three channels' bins together.
    fitResiduals::sums all;
    result.rgb.assign(decl.params.size(), {});
    result.bins = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::vector<float> v = fitReportedValues(decl, p[c]);
        for (std::size_t i = 0; i < v.size(); ++i) result.rgb[i][c] = v[i];
        const fitResiduals residuals(targets[c], job, vars, job.metric);
        const fitResiduals::sums s = residuals.errorSums(std::vector<double>(v.begin(), v.end()));
        result.cosRgb[c] = errorOf(s.cos, s.weight, s.cosTarget);
        result.logRgb[c] = errorOf(s.log, s.weight, s.logTarget);
        result.binsRgb[c] = targets[c].size();
        result.bins += targets[c].size();
        all.cos += s.cos;
        all.log += s.log;
        all.cosTarget += s.cosTarget;
        all.logTarget += s.logTarget;
        all.weight += s.weight;
    }
    result.cos = errorOf(all.cos, all.weight, all.cosTarget);
    result.log = errorOf(all.log, all.weight, all.logTarget);
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        if (!result.colour[i]) {
            result.values[i] = result.rgb[i][0];
            continue;
        }
        const std::array<float, 3>& v = result.rgb[i];
        result.values[i] = static_cast<float>(fitLumWeights[0] * v[0] + fitLumWeights[1] * v[1] +
                                              fitLumWeights[2] * v[2]);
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
