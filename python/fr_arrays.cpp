#include "python/fr_arrays.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "brdf/fr_batch.h"

namespace py = pybind11;

namespace {

// numpy's limit on the number of dimensions.
constexpr std::size_t maxDims = 32;

py::array_t<float> asDirections(py::handle h, const char* name) {
    py::array_t<float> a;
    if (py::isinstance<py::array_t<float>>(h)) {
        a = py::reinterpret_borrow<py::array_t<float>>(h);
    } else {
        // Through float64, so that every value is rounded to float once, as the core rounds.
        py::array_t<double, py::array::forcecast> wide =
            py::array_t<double, py::array::forcecast>::ensure(h);
        if (!wide) throw py::value_error(std::string(name) + " is not an array of numbers");
        a = py::array_t<float>(wide.attr("astype")("float32"));
    }
    if (a.ndim() < 1 || a.shape(a.ndim() - 1) != 3) {
        std::string shape = "(";
        for (py::ssize_t k = 0; k < a.ndim(); ++k)
            shape += (k ? ", " : "") + std::to_string(a.shape(k));
        shape += a.ndim() == 1 ? ",)" : ")";
        throw py::value_error(std::string(name) + " must have shape (..., 3), one direction " +
                              "per last axis; got shape " + shape);
    }
    return a;
}

// Where the pairs are: for each leading axis of the broadcast shape the byte steps of the two
// arrays (0 along an axis an array is broadcast over), and the step between components.
struct pairLayout {
    const char* a;
    const char* b;
    std::vector<py::ssize_t> shape, stepA, stepB;
    py::ssize_t componentA, componentB;
};

pairLayout layoutOf(const py::array_t<float>& wi, const py::array_t<float>& wo) {
    const std::size_t na = wi.ndim() - 1, nb = wo.ndim() - 1, nd = std::max(na, nb);
    if (nd > maxDims) throw py::value_error("wi and wo have too many dimensions");
    pairLayout l{reinterpret_cast<const char*>(wi.data()),
                 reinterpret_cast<const char*>(wo.data()),
                 std::vector<py::ssize_t>(nd),
                 std::vector<py::ssize_t>(nd),
                 std::vector<py::ssize_t>(nd),
                 wi.strides(na),
                 wo.strides(nb)};
    for (std::size_t k = 0; k < nd; ++k) {
        // Axes are matched from the last one, as numpy broadcasts.
        const bool inA = k + na >= nd, inB = k + nb >= nd;
        const py::ssize_t sa = inA ? wi.shape(k + na - nd) : 1;
        const py::ssize_t sb = inB ? wo.shape(k + nb - nd) : 1;
        if (sa != sb && sa != 1 && sb != 1)
            throw py::value_error("wi and wo do not broadcast: leading axis " + std::to_string(k) +
                                  " has " + std::to_string(sa) + " and " + std::to_string(sb) +
                                  " entries");
        l.shape[k] = std::max(sa, sb);
        if (sa == 0 || sb == 0) l.shape[k] = 0;
        l.stepA[k] = inA && sa != 1 ? wi.strides(k + na - nd) : 0;
        l.stepB[k] = inB && sb != 1 ? wo.strides(k + nb - nd) : 0;
    }
    return l;
}

float component(const char* p) {
    float v;
    std::memcpy(&v, p, sizeof v);  // numpy does not promise alignment
    return v;
}

pVect direction(const char* p, py::ssize_t step) {
    return pVect(component(p), component(p + step), component(p + 2 * step));
}

bool unitDirection(const pVect& d) {
    const double squared = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    return std::fabs(squared - 1) <= unitTolerance;  // false for NaN and infinities
}

// Pairs [begin, end) of the broadcast shape in C order.
void evaluatePairs(brdf& model, const pairLayout& l, std::size_t begin, std::size_t end,
                   float* out) {
    const std::size_t nd = l.shape.size();
    std::array<py::ssize_t, maxDims> index{};
    py::ssize_t offA = 0, offB = 0;
    std::size_t rest = begin;
    for (std::size_t k = nd; k-- > 0;) {
        index[k] = static_cast<py::ssize_t>(rest % static_cast<std::size_t>(l.shape[k]));
        rest /= static_cast<std::size_t>(l.shape[k]);
        offA += index[k] * l.stepA[k];
        offB += index[k] * l.stepB[k];
    }
    const pVect normal(0, 0, 1);
    for (std::size_t i = begin; i < end; ++i) {
        pVect in = direction(l.a + offA, l.componentA);
        pVect wo = direction(l.b + offB, l.componentB);
        out[i] = unitDirection(in) && unitDirection(wo) ? model.fr(in, -wo, normal)
                                                        : std::numeric_limits<float>::quiet_NaN();
        for (std::size_t k = nd; k-- > 0;) {
            offA += l.stepA[k];
            offB += l.stepB[k];
            if (++index[k] < l.shape[k]) break;
            offA -= index[k] * l.stepA[k];
            offB -= index[k] * l.stepB[k];
            index[k] = 0;
        }
    }
}

}  // namespace

py::array_t<float> frOfArrays(const material& mat, py::handle wiHandle, py::handle woHandle) {
    const py::array_t<float> wi = asDirections(wiHandle, "wi");
    const py::array_t<float> wo = asDirections(woHandle, "wo");
    const pairLayout layout = layoutOf(wi, wo);
    py::array_t<float> result(layout.shape);
    const std::size_t n = static_cast<std::size_t>(result.size());
    float* out = result.mutable_data();
    if (n > 0) {
        py::gil_scoped_release released;
        mat.evaluate([&](brdf& model) {
            forChunksOnAllCores(model, n, [&](brdf& m, std::size_t begin, std::size_t end) {
                evaluatePairs(m, layout, begin, end, out);
            });
        });
    }
    return result;
}
