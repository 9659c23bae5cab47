/*
 * Checks numpy input, broadcasts it and runs a model's importance sampler over it, handing back
 * float64 arrays, scalars or a dict. Sampling and density calls take the same path: asRows fixes
 * type and layout, the range checks name the first bad row, broadcastShape settles the common
 * shape, samplerOf fetches the sampler, and broadcastRows lays the rows out for a plain loop.
 * Python objects are made before or after the work given to pyInterruptible, which sees raw
 * pointers only. The sampler check takes scalars instead of arrays and has its own range tests,
 * but fetches the sampler and runs in the same way.
 */
#include "python/py_sampling.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/parallel.h"
#include "analysis/sampler_check.h"
#include "analysis/sampling.h"
#include "math/number_text.h"
#include "python/py_errors.h"
#include "python/py_interrupt.h"
#include "python/py_model.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// The squared length a direction may miss 1 by, as fr's arrays allow (python/fr_arrays.h).
constexpr double unitSlack = 1e-5;

using doubles = py::array_t<double, py::array::c_style>;

// Written as Python prints a shape: a single axis keeps its comma, "(3,)", while two give "(4,
// 3)". drop leaves out that many trailing axes.
std::string shapeText(const py::array& a, py::ssize_t drop = 0) {
    std::string s = "(";
    for (py::ssize_t k = 0; k + drop < a.ndim(); ++k)
        s += (k ? ", " : "") + std::to_string(a.shape(k));
    return s + (a.ndim() - drop == 1 ? ",)" : ")");
}

// An array of numbers whose last axis has `last` entries, as a C-ordered float64 copy (or the
// array itself when it is one). Integers and float32 are converted; float16, complex, bool,
// objects and text are a TypeError: they would be converted without a word into other numbers.
doubles asRows(py::handle h, const char* name, py::ssize_t last) {
    const py::object numpy = py::module_::import("numpy");
    py::object a;
    try {
        // No dtype is asked for here, so the array keeps the type the caller gave and the test
        // below can still refuse it; a direct conversion to float64 would hide it.
        a = numpy.attr("asarray")(h);
    } catch (const py::error_already_set&) {
        throw py::value_error(std::string(name) + " is not an array of numbers");
    }
    const py::dtype type = py::reinterpret_borrow<py::dtype>(a.attr("dtype"));
    // numpy's kind letters: 'i' and 'u' are signed and unsigned integers, 'f' is floating point.
    // bool has the kind 'b' and so fails, and the item size leaves only the 4 and 8 byte floats.
    const char kind = type.kind();
    if (!(kind == 'i' || kind == 'u' ||
          (kind == 'f' && (type.itemsize() == 4 || type.itemsize() == 8))))
        throw py::type_error(std::string(name) + " has dtype " +
                             a.attr("dtype").attr("name").cast<std::string>() +
                             ": expected float32 or float64 numbers (integers are converted)");
    // ascontiguousarray returns at least one axis, so a bare number arrives as shape (1,) and is
    // refused by the length test, as the last axis has to be 2 or 3 in the calls here. Once this
    // passes, callers may read data() as consecutive rows.
    doubles rows = numpy.attr("ascontiguousarray")(a, "dtype"_a = "float64");
    if (rows.ndim() < 1 || rows.shape(rows.ndim() - 1) != last)
        throw py::value_error(std::string(name) + " must have shape (..., " + std::to_string(last) +
                              "); got shape " + shapeText(rows));
    return rows;
}

// The index of row k of an array of leading shape `a` as Python writes it: "[2, 0]", none
// for a single row.
std::string rowIndex(const py::array& a, std::size_t k) {
    // Needs at least one axis, which asRows has made sure of; the last axis is the row itself and
    // takes no part in the index.
    std::vector<std::size_t> index(static_cast<std::size_t>(a.ndim() - 1));
    // Peels off the fastest axis first. For shape (4, 5, 3) and row 7: 7 % 5 = 2 and 7 / 5 = 1,
    // then 1 % 4 = 1, which reads "[1, 2]".
    for (std::size_t d = index.size(); d-- > 0;) {
        const std::size_t n = static_cast<std::size_t>(a.shape(static_cast<py::ssize_t>(d)));
        index[d] = k % n;
        k /= n;
    }
    if (index.empty()) return "";  // the one row of a single direction
    std::string s = "[";
    for (std::size_t d = 0; d < index.size(); ++d) s += (d ? ", " : "") + std::to_string(index[d]);
    return s + "]";
}

std::string tupleText(const double* v, int n) {
    std::string s = "(";
    for (int k = 0; k < n; ++k) s += (k ? ", " : "") + doubleText(v[k]);
    return s + ")";
}

// Every row a unit direction (within unitSlack in its squared length, finite), or with
// normalize any finite direction but zero, which is scaled to unit length before use:
// ValueError for the first that is not, with its length.
void checkUnit(const doubles& a, const char* name, bool normalize) {
    const double* d = a.data();
    // An empty array has no rows and passes.
    const std::size_t rows = static_cast<std::size_t>(a.size() / 3);
    for (std::size_t k = 0; k < rows; ++k) {
        const double* v = d + 3 * k;
        // The squared length is compared, so the slack on the length itself is about half:
        // 1.000004 squares to 1.000008 and passes, 1.00001 squares to 1.00002 and does not. NaN
        // fails both forms of the test, since its comparisons are false and isfinite refuses it.
        const double squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const bool accepted =
            normalize ? std::isfinite(squared) && squared > 0 : std::fabs(squared - 1) <= unitSlack;
        if (!accepted)
            raiseValueError(std::string(name) + rowIndex(a, k) + " = " + tupleText(v, 3) +
                            " has length " + figureText(std::sqrt(squared)) +
                            (normalize ? ": expected a finite direction that is not zero"
                                       : ": expected a unit direction (squared length within "
                                         "1e-5 of 1); normalize=True scales directions to unit "
                                         "length first"));
    }
}

// Throws ValueError unless each number lies in [0, 1), naming the first pair that holds a bad one.
// NaN is refused as well, because both comparisons are false for it.
void checkUniform(const doubles& a) {
    const double* d = a.data();
    const std::size_t size = static_cast<std::size_t>(a.size());
    // Scanned on every core first: a serial pass over a million rows costs as much as a tenth
    // of the draws; the serial pass below only runs to name the first number out of range.
    constexpr std::size_t chunk = 1 << 16;
    // Rounded up so that a partial chunk is counted: 200000 numbers make 4 chunks of up to 65536,
    // the last with 3392. An empty array makes none, and 0 good chunks of 0 returns at once.
    const int chunks = static_cast<int>((size + chunk - 1) / chunk);
    // Atomic because chunks finish on several threads. They only count successes and do not throw
    // or record a position, which would depend on the order the threads ran in.
    std::atomic<int> good(0);
    forEachIndex(chunks, 0, [&](int c) {
        const std::size_t end = std::min(size, (std::size_t(c) + 1) * chunk);
        bool ok = true;
        for (std::size_t k = std::size_t(c) * chunk; k < end; ++k) ok &= d[k] >= 0 && d[k] < 1;
        if (ok) ++good;
    });
    // Every chunk seen and in range; a chunk skipped (a stop asked for) is scanned below.
    if (good == chunks) return;
    // k counts single numbers, two to a row: for k = 5 the row is 2 and the pair printed starts at
    // 4. If the loop ends without a throw, the array was in range after all and the call goes on.
    for (std::size_t k = 0; k < size; ++k)
        if (!(d[k] >= 0 && d[k] < 1))
            raiseValueError("u" + rowIndex(a, k / 2) + " = " + tupleText(d + (k - k % 2), 2) +
                            ": expected numbers in [0, 1)");
}

// The leading shape a and b broadcast to, as numpy broadcasts.
std::vector<py::ssize_t> broadcastShape(const doubles& a, const char* nameA, const doubles& b,
                                        const char* nameB) {
    const py::object numpy = py::module_::import("numpy");
    // The last axis is left out because the two arrays may differ there, 3 against 2. Directions
    // of shape (4, 1, 3) and numbers of shape (5, 2) have leading shapes (4, 1) and (5,), which
    // broadcast to (4, 5).
    auto leading = [](const doubles& x) {
        py::list l;
        for (py::ssize_t k = 0; k + 1 < x.ndim(); ++k) l.append(x.shape(k));
        return py::tuple(l);
    };
    py::tuple shape;
    try {
        shape = numpy.attr("broadcast_shapes")(leading(a), leading(b));
    } catch (const py::error_already_set&) {
        // Replaces numpy's own error with one that names the arguments and shows their full
        // shapes, last axis included, as the caller passed them.
        throw py::value_error(std::string(nameA) + " and " + nameB + " do not broadcast: shapes " +
                              shapeText(a) + " and " + shapeText(b));
    }
    std::vector<py::ssize_t> s;
    for (const auto& n : shape) s.push_back(n.cast<py::ssize_t>());
    return s;
}

// Rows of x broadcast to shape + (last,), C-ordered; each row unit-normalized when unit.
std::vector<double> broadcastRows(const doubles& x, const std::vector<py::ssize_t>& shape,
                                  py::ssize_t last, bool unit) {
    const py::object numpy = py::module_::import("numpy");
    py::list full;
    for (py::ssize_t n : shape) full.append(n);
    full.append(last);
    // broadcast_to gives a view that repeats rows through its strides, so it is made contiguous
    // before its data is read in sequence. The vector then owns its numbers and needs no Python
    // object during the parallel work.
    const doubles b =
        numpy.attr("ascontiguousarray")(numpy.attr("broadcast_to")(x, py::tuple(full)));
    std::vector<double> rows(b.data(), b.data() + b.size());
    if (unit)
        for (std::size_t k = 0; k < rows.size(); k += 3) {
            // Divides by the length, so checkUnit has to run first: a row of zeros would become
            // NaN here. Rows accepted as unit within the slack are rescaled too.
            const double l = std::sqrt(rows[k] * rows[k] + rows[k + 1] * rows[k + 1] +
                                       rows[k + 2] * rows[k + 2]);
            for (int c = 0; c < 3; ++c) rows[k + c] /= l;
        }
    return rows;
}

// The model's sampler as a shared pointer, which the callers hold in a local so that it outlives
// the work. The GIL is taken back when the guard goes out of scope, also if making the sampler
// throws.
std::shared_ptr<const brdfSampler> samplerOf(const pyModel& self) {
    // A tabulated sampler takes some tenths of a second to make: without the GIL.
    py::gil_scoped_release released;
    return self.mat.sampler();
}

// An array without axes becomes a numpy scalar, so that one direction with one pair gives plain
// numbers. Otherwise the array is moved out, and the caller's variable must not be used
// afterwards.
py::object scalarOr(py::array_t<double>& a) {
    if (a.ndim() == 0) return a[py::tuple()];
    return std::move(a);
}

// Model.sample. The checks run on the arrays as given, before broadcasting, so an error's index is
// one into the caller's own array and a repeated row is checked once.
py::tuple sampleOf(const pyModel& self, py::handle wiGiven, py::handle uGiven, bool normalize) {
    const doubles wi = asRows(wiGiven, "wi", 3), u = asRows(uGiven, "u", 2);
    checkUnit(wi, "wi", normalize);
    checkUniform(u);
    const std::vector<py::ssize_t> shape = broadcastShape(wi, "wi", u, "u");
    const std::shared_ptr<const brdfSampler> sampler = samplerOf(self);
    // One light for every row needs no copy per row.
    const bool oneLight = wi.ndim() == 1;
    // With one light the shape is empty and the result is a single row of three numbers; the
    // stride of 0 passed to sampleRows below keeps it on that row for each draw.
    const std::vector<double> lights =
        broadcastRows(wi, oneLight ? std::vector<py::ssize_t>{} : shape, 3, true);
    // u of the broadcast shape already is C-ordered rows: read in place, not copied.
    const bool uWhole = u.ndim() == py::ssize_t(shape.size()) + 1 &&
                        std::equal(shape.begin(), shape.end(), u.shape());
    const std::vector<double> numbers =
        uWhole ? std::vector<double>{} : broadcastRows(u, shape, 2, false);
    // Points into u or numbers, so both have to stay in scope until the work has ended.
    const double* uRows = uWhole ? u.data() : numbers.data();
    std::vector<py::ssize_t> woShape = shape;
    woShape.push_back(3);
    py::array_t<double> wo(woShape), weight(shape), pdf(shape);
    // A 0-d array has size 1, so a single draw gives n = 1 without a special case.
    const std::size_t n = static_cast<std::size_t>(weight.size());
    // The output pointers are taken before the work starts, because asking an array for its data
    // is a matter for the thread that holds the GIL.
    double* woOut = wo.mutable_data();
    double* weightOut = weight.mutable_data();
    double* pdfOut = pdf.mutable_data();
    pyInterruptible work;
    work.run([&] {
        self.mat.evaluate([&](brdf& m) {
            sampleRows(*sampler, m, lights.data(), oneLight ? 0 : 3, uRows, n, woOut, weightOut,
                       pdfOut);
        });
    });
    return py::make_tuple(std::move(wo), scalarOr(weight), scalarOr(pdf));
}

// Model.pdf, with the same checks and order as sampleOf. Both inputs are written out to the full
// shape here, a single light included, so the loop can index them alike.
py::object pdfOf(const pyModel& self, py::handle wiGiven, py::handle woGiven, bool normalize) {
    const doubles wi = asRows(wiGiven, "wi", 3), wo = asRows(woGiven, "wo", 3);
    checkUnit(wi, "wi", normalize);
    checkUnit(wo, "wo", normalize);
    const std::vector<py::ssize_t> shape = broadcastShape(wi, "wi", wo, "wo");
    const std::shared_ptr<const brdfSampler> sampler = samplerOf(self);
    const std::vector<double> a = broadcastRows(wi, shape, 3, true),
                              b = broadcastRows(wo, shape, 3, true);
    py::array_t<double> pdf(shape);
    const std::size_t n = static_cast<std::size_t>(pdf.size());
    double* out = pdf.mutable_data();
    constexpr std::size_t chunk = 4096;
    pyInterruptible work;
    work.run([&] {
        // pdf() is pure and thread-safe whatever the model's fr allows.
        forEachIndex(static_cast<int>((n + chunk - 1) / chunk), 0, [&](int c) {
            // Chunks cover separate ranges of out, so the threads need no lock. With n = 10000
            // there are 3 chunks and the last covers 8192 to 9999.
            const std::size_t end = std::min(n, (std::size_t(c) + 1) * chunk);
            for (std::size_t k = std::size_t(c) * chunk; k < end; ++k)
                out[k] = sampler->pdf(&a[3 * k], &b[3 * k]);
        });
    });
    return scalarOr(pdf);
}

// A Python int in [lo, hi]: TypeError for anything else (a bool too), ValueError outside.
unsigned long long wholeArgument(py::handle h, const char* name, unsigned long long lo,
                                 unsigned long long hi, const std::string& expected) {
    // bool is a subclass of int in Python, so True would pass the first test alone.
    if (!py::isinstance<py::int_>(h) || py::isinstance<py::bool_>(h))
        throw py::type_error(std::string(name) + " must be an int");
    const std::string given = py::repr(h).cast<std::string>();
    unsigned long long v = 0;
    bool inRange = PyObject_RichCompareBool(h.ptr(), py::int_(0).ptr(), Py_GE) == 1;
    if (inRange) {
        // A value past 2^64 - 1 sets OverflowError, which has to be cleared before another
        // exception is raised; it is then reported as out of range like any other. Negative values
        // were sorted out by the comparison above and do not get here.
        v = PyLong_AsUnsignedLongLong(h.ptr());
        if (PyErr_Occurred()) {
            PyErr_Clear();
            inRange = false;
        }
    }
    if (!inRange || v < lo || v > hi)
        raiseValueError(std::string(name) + "=" + given + ": expected " + expected);
    return v;
}

py::dict checkSamplerOf(const pyModel& self, py::handle thetaGiven, py::handle azimuthGiven,
                        py::handle samplesGiven, py::handle seedGiven, double significance) {
    // Rounded to float32 before the range test, so the test sees the value used: 90.000001 rounds
    // to 90 and is accepted. NaN fails the negated comparison that follows.
    const float theta = float(numberArgument(thetaGiven, "theta_deg"));
    const float azimuth = float(numberArgument(azimuthGiven, "azimuth_deg"));
    if (!(theta >= 0 && theta <= 90))
        raiseValueError("theta_deg=" + floatText(theta) + ": expected 0 <= theta_deg <= 90");
    if (!std::isfinite(azimuth))
        raiseValueError("azimuth_deg=" + floatText(azimuth) + ": expected a finite number");
    const unsigned long long samples =
        wholeArgument(samplesGiven, "samples", samplerCheckMinSamples, samplerCheckMaxSamples,
                      "a number of draws in [" + std::to_string(samplerCheckMinSamples) + ", " +
                          std::to_string(samplerCheckMaxSamples) + "]");
    const unsigned long long seed =
        wholeArgument(seedGiven, "seed", 0, ~0ull, "a whole number in [0, 2^64)");
    if (!(significance > 0 && significance < 1))
        raiseValueError("significance=" + doubleText(significance) +
                        ": expected a level in (0, 1)");
    samplerCheckOptions o;
    o.samples = static_cast<std::size_t>(samples);
    o.seed = seed;
    o.significance = significance;
    const std::shared_ptr<const brdfSampler> sampler = samplerOf(self);
    double wi[3];
    // Fills wi, which serves the check and is returned in the dict, so a caller can see the
    // direction that was tested.
    samplerLight(theta, azimuth, wi);
    samplerCheckResult r;
    pyInterruptible work;
    work.run([&] { self.mat.evaluate([&](brdf& m) { r = checkSampler(*sampler, m, wi, o); }); });
    py::dict d;
    const chiSquareFigure& f = r.chiSquare;
    // The keys are the interface listed in check_sampler's docstring below; a key renamed or added
    // here has to be changed there too.
    d["passes"] = r.passes();
    d["chi2"] = f.statistic;
    d["dof"] = f.dof;
    d["p_value"] = f.pValue;
    d["significance"] = r.significance;
    d["chi2_passes"] = r.chiSquarePasses;
    d["cells"] = f.cells;
    d["empty_cells"] = f.emptyCells;
    d["pooled_cells"] = f.pooledCells;
    d["pooled_expected"] = f.pooledExpected;
    d["sphere_integral"] = r.sphereIntegral;
    d["upper_integral"] = r.upperIntegral;
    d["below_integral"] = r.belowIntegral;
    d["draws_below"] = r.drawsBelow;
    d["integrals_pass"] = r.integralsPass;
    d["worst_weight_error"] = r.worstWeightError;
    d["bad_draws"] = r.badDraws;
    d["albedo"] = r.albedo;
    d["albedo_error"] = r.albedoError;
    d["weight_variance"] = r.weightVariance;
    d["cosine_albedo"] = r.cosineAlbedo;
    d["cosine_variance"] = r.cosineVariance;
    d["efficiency"] = r.efficiency;
    const std::vector<py::ssize_t> cells{r.thetaCells, r.phiCells};
    py::array_t<double> counts(cells), expected(cells);
    // Copies row by row, theta cells down and phi cells across, so the vectors must hold exactly
    // thetaCells times phiCells numbers. The counts become float64 like the expected values, ready
    // to be compared cell by cell.
    std::copy(r.counts.begin(), r.counts.end(), counts.mutable_data());
    std::copy(r.expected.begin(), r.expected.end(), expected.mutable_data());
    d["counts"] = counts;
    d["expected"] = expected;
    // The rounded angles are returned, not the ones given: 0.1 comes back as 0.10000000149011612.
    d["theta_deg"] = theta;
    d["azimuth_deg"] = azimuth;
    d["wi"] = py::make_tuple(wi[0], wi[1], wi[2]);
    d["samples"] = o.samples;
    d["seed"] = o.seed;
    return d;
}

}  // namespace

void bindSampling(py::module_& m) {
    // Adds methods to the class already registered as Model, so the attribute must exist by now or
    // the lookup raises AttributeError.
    auto model = py::reinterpret_borrow<py::class_<pyModel>>(m.attr("Model"));
    model.def("sample", &sampleOf, py::arg("wi"), py::arg("u"), py::kw_only(),
              py::arg("normalize") = false,
              R"(Importance-sampled outgoing directions for the lights wi: (wo, weight, pdf).

wi (..., 3): unit directions toward the light (squared length within 1e-5 of 1, each
normalized in float64 before use); u (..., 2): numbers in [0, 1), one pair a draw; the two
broadcast against each other. wo (..., 3) float64: the drawn directions toward the viewer,
on the whole sphere (a sampler may draw below the surface); pdf (...): the density of wo in
1/sr over the sphere; weight (...): fr(wi, wo) cos(theta_o) / pdf, 0 below the surface, so
that the mean weight estimates the directional albedo. fr is the model's float32 value at the
float32 directions, as Model.fr gives it. Draws depend on (wi, u) alone. The sampler is the
core's for the model (made on first use and kept with it); ValueError when there is none. All
cores, GIL released,
Ctrl+C raises KeyboardInterrupt. ValueError for a wi that is no unit direction (with
normalize=True any finite direction but zero is scaled to unit length), a u outside
[0, 1), shapes that do not broadcast; TypeError for a dtype that is not float32, float64 or
integer.)");
    model.def("pdf", &pdfOf, py::arg("wi"), py::arg("wo"), py::kw_only(),
              py::arg("normalize") = false,
              R"(The density (1/sr, over the whole sphere) with which Model.sample draws wo for
the light wi: arrays (..., 3) of unit directions that broadcast, as Model.sample takes wi.
float64 of the broadcast shape.)");
    // The angles, samples and seed arrive as plain handles, so their type and range errors are
    // worded by the argument helpers and not by pybind11's overload message.
    model.def("check_sampler", &checkSamplerOf, py::arg("theta_deg"), py::arg("azimuth_deg") = 180,
              py::arg("samples") = 1000000, py::arg("seed") = 1, py::arg("significance") = 0.01,
              R"(Whether the model's sampler draws what its pdf says, for the light at theta_deg
(in [0, 90]) and azimuth_deg (both rounded to float32), as lobescope-cli sampler tests it: a
dict of Pearson's chi-square test of `samples` draws (in [1000, 10^8]; splitmix64 numbers
from `seed`) over 64 x 128 cells in (cos theta_o, phi_o) against the pdf integrated over each
(chi2, dof, p_value, chi2_passes at `significance`, cells, empty_cells, pooled_cells,
pooled_expected); the pdf's integrals (sphere_integral, upper_integral, below_integral,
draws_below, integrals_pass: 1 and 1 - P(below) to 1e-4); worst_weight_error (the largest
|weight pdf - fr cos theta_o| / (fr cos theta_o)), bad_draws; albedo, albedo_error (its
standard error), weight_variance, cosine_albedo, cosine_variance, efficiency (the second
variance over the first); counts and expected (64 x 128 float64, cos theta_o rising from -1
down the rows, phi_o from 0 across); passes; and theta_deg, azimuth_deg, wi, samples, seed.)");
}
