/*
 * Gives Python the core's number parsing and the declared limits of the state's numeric fields.
 * Both readers pass the text to a core function that returns false on refusal and otherwise fills
 * an out argument; a refusal reaches Python as None, not as an exception. The field table is built
 * anew on each call, so a caller may change its dict freely.
 */
#include "python/py_text.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "core/state.h"
#include "math/number_text.h"

namespace py = pybind11;

void bindText(py::module_& m) {
    m.def(
        "read_float",
        [](const std::string& text) -> std::optional<double> {
            float v = 0;
            if (!readFloat(text, v)) return std::nullopt;
            // Widening to double is exact, so Python sees the float32 itself: "0.1" gives
            // 0.10000000149011612.
            return double(v);
        },
        py::arg("text"),
        "The float32 nearest the decimal text (as a Python float, exactly), or None when the "
        "text is not a finite decimal number: an optional sign, digits with an optional point "
        "and exponent, nothing else; '.' whatever the locale says.");
    m.def(
        "read_integer",
        [](const std::string& text) -> std::optional<long long> {
            long long n = 0;
            if (!readInteger(text, n)) return std::nullopt;
            return n;
        },
        py::arg("text"), "The integer the decimal digits (with an optional sign) give, or None.");
    m.def(
        "state_fields",
        [] {
            py::dict d;
            for (const numberField& f : numberFields())
                d[f.name] = py::dict(py::arg("lowest") = f.lowest, py::arg("highest") = f.highest,
                                     py::arg("range_text") = f.range, py::arg("help") = f.help);
            return d;
        },
        "The state's numeric fields: {name: {lowest, highest, range_text, help}}.");
}
