#include "python/fr_arrays.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "brdf/fr_batch.h"
#include "math/number_text.h"
#include "python/py_interrupt.h"

namespace py = pybind11;

namespace {

// numpy's limit on the number of dimensions.
constexpr std::size_t maxDims = 32;

// Directions are float32 or float64 numbers, or integers (exact in float64). Others would be
// converted without a word and mean something else: float16 keeps three digits, so its unit
// vectors miss the unit length and give NaN; complex drops its imaginary part; bool and objects
// are no directions at all. Text is left to the conversion, which refuses it.
void checkDirectionType(py::handle h, const char* name) {
    const py::object numpy = py::module_::import("numpy");
    const py::object a =
        py::isinstance<py::array>(h) ? py::reinterpret_borrow<py::object>(h) : [&] {
            try {
                return numpy.attr("asarray")(h);
            } catch (const py::error_already_set&) {
                return py::object();  // not an array of anything: the conversion says so
            }
        }();
    if (!a) return;
    const py::dtype type = py::reinterpret_borrow<py::dtype>(a.attr("dtype"));
    const char kind = type.kind();
    const bool accepted = kind == 'i' || kind == 'u' ||
                          (kind == 'f' && (type.itemsize() == 4 || type.itemsize() == 8)) ||
                          kind == 'U' || kind == 'S';
    if (!accepted)
        throw py::type_error(std::string(name) + " has dtype " +
                             a.attr("dtype").attr("name").cast<std::string>() +
                             ": expected float32 or float64 directions (integers are converted)");
}

py::array_t<float> asDirections(py::handle h, const char* name, bool normalize) {
    py::array_t<float> a;
    if (!py::isinstance<py::array_t<float>>(h)) checkDirectionType(h, name);
    if (normalize) {
        // Scaled in float64 and rounded once; a zero or non-finite direction becomes NaN, which
        // the check after the batch refuses.
        const py::object numpy = py::module_::import("numpy");
        py::array_t<double, py::array::forcecast> wide =
            py::array_t<double, py::array::forcecast>::ensure(h);
        if (!wide) throw py::value_error(std::string(name) + " is not an array of numbers");
        if (wide.ndim() >= 1 && wide.shape(wide.ndim() - 1) == 3) {
            const py::object quiet = numpy.attr("errstate")(py::arg("all") = "ignore");
            quiet.attr("__enter__")();
            const py::object length = numpy.attr("sqrt")(numpy.attr("sum")(
                wide.attr("__mul__")(wide), py::arg("axis") = -1, py::arg("keepdims") = true));
            wide =
                py::array_t<double, py::array::forcecast>::ensure(wide.attr("__truediv__")(length));
            quiet.attr("__exit__")(py::none(), py::none(), py::none());
        }
        a = py::array_t<float>(wide.attr("astype")("float32"));
    } else if (py::isinstance<py::array_t<float>>(h)) {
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

// For wi of shape (5, 1, 3) and wo of shape (4, 3), na = 2, nb = 1 and nd = 2. Axis 0 exists only
// in wi, giving 5 with stepB 0; axis 1 pairs 1 with 4, giving 4 with stepA 0. The broadcast shape
// is (5, 4).
pairLayout layoutOf(const py::array_t<float>& wi, const py::array_t<float>& wo) {
    const std::size_t na = wi.ndim() - 1, nb = wo.ndim() - 1, nd = std::max(na, nb);
    // The walk in evaluatePairs keeps its index in a fixed array of maxDims entries.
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
        // An axis of 0 against one of 1 broadcasts to 0, where the maximum would say 1.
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

// Whether a direction's squared length is within unitTolerance of 1. The float sum of squares
// lies within a few float steps (some 1e-7) of the exact one near 1, so it decides every
// direction but those within 1e-6 of the tolerance's edge, which the double sum decides: the
// answers of the double sum alone, without its six conversions per pair, which cost a cheap
// model a fifth of its time.
constexpr float unitMargin = 1e-6f;
constexpr float surelyUnit = float(unitTolerance) - unitMargin;

bool unitDirection(float x, float y, float z) {
    const float off = std::fabs(x * x + y * y + z * z - 1);
    if (off <= surelyUnit) return true;
    if (off > float(unitTolerance) + unitMargin) return false;  // infinities too
    const double squared = double(x) * x + double(y) * y + double(z) * z;
    return std::fabs(squared - 1) <= unitTolerance;  // false for NaN
}

// count pairs along one axis: a and b step by stepA and stepB bytes from pair to pair, by
// componentA and componentB from component to component; each pair is checked and evaluated in
// one pass, so that its six floats are read once. packed: both are rows of three adjacent
// aligned floats one after another, the (N, 3) C-contiguous float32 arrays most callers pass,
// read as plain floats.
template <bool packed>
void evaluateRun(brdf& model, const char* a, py::ssize_t stepA, py::ssize_t componentA,
                 const char* b, py::ssize_t stepB, py::ssize_t componentB, std::size_t count,
                 float* out) {
    const float* fa = reinterpret_cast<const float*>(a);
    const float* fb = reinterpret_cast<const float*>(b);
    // In blocks: the pairs are gathered (unless they lie packed already), checked, and handed
    // to the model together (brdf::frRows), so that a cheap model pays no call a pair.
    // The check is first the plain float one, with no branch, so that the compiler can vector
    // it; the few pairs it does not settle as unit are looked at once more one by one.
    constexpr std::size_t block = 512;
    float in[3 * block], away[3 * block];  // the pairs of a strided run
    bool use[block];
    for (std::size_t start = 0; start < count; start += block) {
        const std::size_t n = std::min(block, count - start);
        if (!packed) {
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t i = start + j;
                for (int k = 0; k < 3; ++k) {
                    in[3 * j + k] =
                        component(a + static_cast<py::ssize_t>(i) * stepA + k * componentA);
                    away[3 * j + k] =
                        component(b + static_cast<py::ssize_t>(i) * stepB + k * componentB);
                }
            }
        }
        const float* l = packed ? fa + 3 * start : in;
        const float* v = packed ? fb + 3 * start : away;
        for (std::size_t j = 0; j < n; ++j) {
            const float* p = l + 3 * j;
            const float* q = v + 3 * j;
            const float offL = std::fabs(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - 1);
            const float offV = std::fabs(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] - 1);
            use[j] = (offL <= surelyUnit) & (offV <= surelyUnit);
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (!use[j]) {
                use[j] = unitDirection(l[3 * j], l[3 * j + 1], l[3 * j + 2]) &&
                         unitDirection(v[3 * j], v[3 * j + 1], v[3 * j + 2]);
            }
        }
        for (std::size_t j = 0; j < n; ++j)
            out[start + j] = std::numeric_limits<float>::quiet_NaN();
        model.frRows(l, v, use, n, out + start);
    }
}

// Pairs [begin, end) of the broadcast shape in C order, a run along the last leading axis at a
// time: the index arithmetic of the other axes is paid once per run, not once per pair.
void evaluatePairs(brdf& model, const pairLayout& l, std::size_t begin, std::size_t end,
                   float* out) {
    const std::size_t nd = l.shape.size();
    if (nd == 0) {  // one pair, shape ()
        evaluateRun<false>(model, l.a, 0, l.componentA, l.b, 0, l.componentB, end - begin,
                           out + begin);
        return;
    }
    std::array<py::ssize_t, maxDims> index{};
    py::ssize_t offA = 0, offB = 0;
    std::size_t rest = begin;
    for (std::size_t k = nd; k-- > 0;) {
        index[k] = static_cast<py::ssize_t>(rest % static_cast<std::size_t>(l.shape[k]));
        rest /= static_cast<std::size_t>(l.shape[k]);
        offA += index[k] * l.stepA[k];
        offB += index[k] * l.stepB[k];
    }
    const std::size_t last = nd - 1;
    const py::ssize_t length = l.shape[last];
    for (std::size_t i = begin; i < end;) {
        const std::size_t run =
            std::min<std::size_t>(end - i, static_cast<std::size_t>(length - index[last]));
        const char* a = l.a + offA;
        const char* b = l.b + offB;
        const bool packed = l.componentA == sizeof(float) && l.componentB == sizeof(float) &&
                            l.stepA[last] == 3 * sizeof(float) &&
                            l.stepB[last] == 3 * sizeof(float) &&
                            reinterpret_cast<std::uintptr_t>(a) % alignof(float) == 0 &&
                            reinterpret_cast<std::uintptr_t>(b) % alignof(float) == 0;
        (packed ? evaluateRun<true> : evaluateRun<false>)(model, a, l.stepA[last], l.componentA, b,
                                                          l.stepB[last], l.componentB, run,
                                                          out + i);
        i += run;
        offA += static_cast<py::ssize_t>(run) * l.stepA[last];
        offB += static_cast<py::ssize_t>(run) * l.stepB[last];
        index[last] += static_cast<py::ssize_t>(run);
        // Carried into the axes before the last as a counter carries.
        for (std::size_t k = nd; k-- > 0 && index[k] == l.shape[k];) {
            offA -= index[k] * l.stepA[k];
            offB -= index[k] * l.stepB[k];
            index[k] = 0;
            if (k == 0) break;
            offA += l.stepA[k - 1];
            offB += l.stepB[k - 1];
            ++index[k - 1];
        }
    }
}

// The index of pair i of the broadcast shape as Python writes it, "[2, 0]"; "" for one pair.
std::string pairIndex(const pairLayout& l, std::size_t i) {
    if (l.shape.empty()) return "";
    std::vector<std::size_t> index(l.shape.size());
    for (std::size_t k = l.shape.size(); k-- > 0;) {
        index[k] = i % static_cast<std::size_t>(l.shape[k]);
        i /= static_cast<std::size_t>(l.shape[k]);
    }
    std::string s = "[";
    for (std::size_t k = 0; k < index.size(); ++k) s += (k ? ", " : "") + std::to_string(index[k]);
    return s + "]";
}

// The first direction of pair i, a step apart from component to component, that is no unit
// direction: a ValueError naming it, its index and its length.
void checkPair(const pairLayout& l, std::size_t i, bool normalized) {
    py::ssize_t offA = 0, offB = 0;
    std::size_t rest = i;
    for (std::size_t k = l.shape.size(); k-- > 0;) {
        const py::ssize_t at =
            static_cast<py::ssize_t>(rest % static_cast<std::size_t>(l.shape[k]));
        rest /= static_cast<std::size_t>(l.shape[k]);
        offA += at * l.stepA[k];
        offB += at * l.stepB[k];
    }
    const struct {
        const char* name;
        const char* p;
        py::ssize_t step;
    } both[] = {{"wi", l.a + offA, l.componentA}, {"wo", l.b + offB, l.componentB}};
    for (const auto& d : both) {
        const float x = component(d.p), y = component(d.p + d.step),
                    z = component(d.p + 2 * d.step);
        if (unitDirection(x, y, z)) continue;
        if (normalized)  // a zero or non-finite direction, which scales to NaN
            throw py::value_error(std::string(d.name) + pairIndex(l, i) +
                                  " is zero or not finite: expected a direction to scale to "
                                  "unit length");
        const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
        throw py::value_error(std::string(d.name) + pairIndex(l, i) + " has length " +
                              figureText(length) +
                              ": expected a unit direction (squared length within 1e-5 of 1); "
                              "normalize=True scales directions to unit length first");
    }
}

}  // namespace

py::array_t<float> frOfArrays(const material& mat, py::handle wiHandle, py::handle woHandle,
                              bool normalize) {
    const py::array_t<float> wi = asDirections(wiHandle, "wi", normalize);
    const py::array_t<float> wo = asDirections(woHandle, "wo", normalize);
    const pairLayout layout = layoutOf(wi, wo);
    py::array_t<float> result(layout.shape);
    const std::size_t n = static_cast<std::size_t>(result.size());
    float* out = result.mutable_data();
    if (n > 0) {
        // The batch's threads take chunks of 256 indices in turn, fine enough to even out a
        // lobe's dear and cheap regions; a large array's pairs are cheap alike, and chunks that
        // short interleave the threads' writes to the output so that neighbouring cache lines
        // pass from core to core, which costs a cheap model more than its values. So for a large
        // array each index stands for a group of pairs, sized to give every thread some 32
        // chunks; a small one keeps one pair an index, and with it the threads it had.
        const std::size_t threads = static_cast<std::size_t>(frBatchThreads());
        const std::size_t group = std::max<std::size_t>(1, n / (threads * 8192));
        const std::size_t indices = (n + group - 1) / group;
        // A chunk of groups of a model slow to evaluate takes long: its pairs go in runs, with
        // a look at the stop token between them, so that Ctrl+C is not kept waiting.
        constexpr std::size_t run = 4096;
        // A pair that is no unit direction leaves NaN behind, as may a model's own value: each
        // thread looks for NaN in the run it has just written, while it is in its cache, and
        // only when one was found are the pairs looked at again after the batch.
        std::atomic<bool> sawNaN{false};
        pyInterruptible work;
        work.run([&] {
            // Read by the batch's threads through this pointer (brdf/fr_batch.h).
            stopToken* const token = currentStopToken();
            mat.evaluate([&](brdf& model) {
                forChunksOnAllCores(model, indices,
                                    [&](brdf& m, std::size_t begin, std::size_t end) {
                                        const std::size_t to = std::min(n, end * group);
                                        for (std::size_t from = begin * group;
                                             from < to && !token->requested(); from += run) {
                                            const std::size_t last = std::min(to, from + run);
                                            evaluatePairs(m, layout, from, last, out);
                                            bool nan = false;
                                            for (std::size_t i = from; i < last; ++i)
                                                nan |= out[i] != out[i];
                                            if (nan) sawNaN.store(true, std::memory_order_relaxed);
                                        }
                                    });
            });
        });
        if (sawNaN.load())
            for (std::size_t i = 0; i < n; ++i)
                if (std::isnan(out[i])) checkPair(layout, i, normalize);
    }
    return result;
}
