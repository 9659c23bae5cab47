#ifndef LOBESCOPE_ANALYSIS_FIT_PROBLEM_H
#define LOBESCOPE_ANALYSIS_FIT_PROBLEM_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fit.h"

// The pieces of a fit below the solver (analysis/fit.h): the change from the solver's variables
// to a model's parameters, and the residuals and their derivatives over a target's bins.

// The solver's variables of a model: one per free parameter, in declaration order. A parameter
// whose bounds refer only to constants or to held parameters is its own variable, inside its
// box; one whose bounds refer to a free parameter is its share of the range they leave,
// lowest + s (highest - lowest) with s in [0, 1].
class fitVariables {
  public:
    struct variable {
        std::size_t param;       // index in the declaration
        bool share;              // the share s rather than the value itself
        double lowest, highest;  // the variable's box (highest may be huge: no bound)
        bool integer;
    };

    // Where a held value came from: its list and index there (list none for a value the fit
    // holds itself, such as a rounded integer).
    struct origin {
        fitList list = fitList::none;
        int index = -1;
    };

    // held[i] is true for a parameter held at values[i]. A held value outside its range
    // (outOfRange), or one that leaves a free parameter no range (conflict), is an error about
    // the value given at given[i] (analysis/fit.h). A bound of a held parameter that depends on
    // a single free one narrows that one's box (Ks held at 0.3 leaves Kd at most 0.7).
    // leader[i] >= 0 ties parameter i to that earlier parameter (fitSpec::tied): it is no
    // variable and takes the leader's value. Empty: nothing is tied.
    std::optional<fitRequestError> build(const modelParams& decl, const std::vector<bool>& held,
                                         const std::vector<float>& values,
                                         const std::vector<origin>& given,
                                         const std::vector<int>& leader = {});

    const std::vector<variable>& list() const { return vars_; }
    std::size_t count() const { return vars_.size(); }

    // Every parameter's value, in declaration order, for the variables x (held ones as held).
    // Integer parameters come out as reals; the evaluation rounds or interpolates them.
    void values(const double* x, std::vector<double>& p) const;
    // The derivatives of values(x) in x: d[i * count() + j] = dp_i / dx_j, for p = values(x).
    void derivatives(const double* x, const std::vector<double>& p, std::vector<double>& d) const;
    // The variables of parameter values p, each put inside its box.
    void variablesOf(const std::vector<double>& p, std::vector<double>& x) const;

  private:
    const modelParams* decl_ = nullptr;
    std::vector<bool> held_;
    std::vector<float> heldValues_;
    std::vector<variable> vars_;
    std::vector<int> variableOf_;  // per parameter, -1 when held or tied
    std::vector<int> leader_;      // per parameter, the one it is tied to, or -1

    double boundAt(const paramBound& bound, const std::vector<double>& p) const;
};

// The residuals of one model over every stride-th bin of a target under one metric, computed
// in fixed chunks on a set of threads, each with a model instance of its own. The bins are
// read where the target holds them: a subsample is a stride, not a copy.
class fitResiduals {
  public:
    fitResiduals(const fitTarget& target, const fitSpec& job, const fitVariables& vars,
                 fitMetric metric, std::size_t stride = 1);
    ~fitResiduals();

    std::size_t count() const { return bins_; }

    // r[b] = sqrt(w) * residual for every bin b, and when jacobian is not null its row-major
    // count() x vars.count() derivatives: those of the model's formula (analysis/fit_formula.h)
    // where it has one, else forward differences (backward at the top of a box). False when a
    // residual is not finite.
    bool evaluate(const double* x, double* r, double* jacobian) const;

    // The sum of squared residuals, for each of several variable points (x holds them one after
    // another); the points are spread over the threads.
    void score(const std::vector<double>& x, std::vector<double>& sums) const;

    // Both metrics' sums over every bin of the target, whatever the stride, at parameter values
    // p (integers already whole):
    // sum w r^2 for cos and log, sum w t^2 for both, sum w.
    struct sums {
        double cos = 0, log = 0, cosTarget = 0, logTarget = 0, weight = 0;
    };
    sums errorSums(const std::vector<double>& p) const;

    // The forward step of variable j at x: relative 1e-3, with a floor for values near 0.
    static double step(const fitVariables::variable& v, double x);

    // With a formula, the same least-squares problem in reducedCount() = vars.count() + 1
    // residuals: r~ and J~ with |r~|^2 = |r|^2, J~^T J~ = J^T J and J~^T r~ = J^T r (the
    // triangle of the Cholesky factor of [J r]^T [J r], summed over the bins in a fixed order),
    // all a Gauss-Newton or Levenberg-Marquardt step reads of them. Without jacobian, r~ is
    // (|r|, 0, ..., 0). The solver then spends nothing per bin of its own: no Jacobian of a
    // million rows to fill, scale and multiply on one thread.
    std::size_t reducedCount() const;
    bool evaluateReduced(const double* x, double* r, double* jacobian) const;

    // Whether the residuals come from the model's formula rather than its fr.
    bool byFormula() const;
    // The same residuals and derivatives by forward differences of the model's fr whatever
    // the model: what evaluate does without a formula, kept as a check on the formulas.
    bool evaluateByDifferences(const double* x, double* r, double* jacobian) const;

  private:
    struct workers;
    bool evaluateByFormula(const double* x, double* r, double* jacobian) const;
    // use(chunk, bin, residual, derivatives or null: n of them, then the residual) for every bin,
    // the bins of a chunk in order on one thread; false when a residual is not finite, or a
    // derivative is and finiteDerivatives is null (else it tells whether they all are).
    template <class Use>
    bool forEachByFormula(const double* x, bool derivatives, Use use,
                          bool* finiteDerivatives = nullptr) const;
    const fitTarget& target_;
    const modelParams& decl_;
    const fitVariables& vars_;
    fitMetric metric_;
    std::size_t stride_, bins_;
    std::unique_ptr<workers> workers_;
};

// One run of the solver from variables x, on all of residuals' bins, in the variables' boxes:
// where it ended, its cost there (half the sum of squared residuals), its iterations and the
// calls it made for the residuals alone and for the residuals with their derivatives (one
// pass over the bins each), and its report.
struct fitRefinement {
    std::vector<double> x;
    double cost = HUGE_VAL;
    int iterations = 0;
    int residualEvaluations = 0, jacobianEvaluations = 0;
    bool usable = false;
    std::string report;
};
fitRefinement fitRefine(const fitResiduals& residuals, const fitVariables& vars,
                        std::vector<double> x);

// Both metrics' sums of one model instance, as it stands, over bins [from, to) of a target.
fitResiduals::sums fitErrorSums(const fitTarget& target, brdf& model, std::size_t from,
                                std::size_t to);

// The error about value, given for parameter i of decl at index of list: its field the declared
// name, its range the accepted text.
fitRequestError fitValueError(fieldError::kind what, const modelParams& decl, std::size_t i,
                              float value, fitList list, int index);

// Sets parameter values p (in declaration order) on model, each as a float, integers rounded.
void fitSetParams(const modelParams& decl, brdf& model, const std::vector<double>& p);

// The values reported for p: each a float inside its declared bounds, applied in declaration
// order as the models' clamps are, integers rounded, so that --param takes them as they are.
std::vector<float> fitReportedValues(const modelParams& decl, const std::vector<double>& p);

#endif
