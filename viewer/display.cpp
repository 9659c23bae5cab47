/*
 * Turns the display options into shown values and into the texts that describe them, and keeps one
 * overflow flag shared by the overflowRecord functions. The text functions write into the caller's
 * buffer, where snprintf cuts a long text to fit, and return that same buffer so that a call can
 * stand as an argument.
 */
#include "viewer/display.h"

#include <cmath>
#include <cstdio>

const float compareColour[3] = {1.0f, 0.0f, 1.0f};

float displayValue(const displayOptions& o, float fr, float scale, const pVect& L, const pVect& V) {
    return mappedValue(o.weight, o.log, fr, scale, L, V);
}

namespace {
bool overflowed = false;
}  // namespace

const char overflowMark[] = "values beyond the float range";

void overflowRecord::clear() {
    overflowed = false;
}

void overflowRecord::note(const float* values, std::size_t count) {
    // Stops at the first inf or NaN; once the flag is set, later calls skip their values until
    // clear.
    for (std::size_t k = 0; k < count && !overflowed; ++k)
        if (!std::isfinite(values[k])) overflowed = true;
}

bool overflowRecord::any() {
    return overflowed;
}

char* valueUnitText(char* buf, std::size_t size, const displayOptions& o) {
    const char* weight = o.weight == valueWeight::cosOut  ? " * cos theta_o"
                         : o.weight == valueWeight::cosIn ? " * cos theta_i"
                                                          : "";
    std::snprintf(buf, size, "1/sr%s%s", weight, o.log ? ", log, floor 1e-3" : "");
    return buf;
}

char* decadeLabel(char* buf, std::size_t size, int k) {
    const int exponent = k - 3;  // logFloor is 1e-3
    // Decade 5 has exponent 2 and prints as 100; decade 6 has exponent 3 and prints as 1e3.
    if (exponent >= -2 && exponent <= 2) {
        std::snprintf(buf, size, "%g", std::pow(10.0, exponent));
    } else {
        std::snprintf(buf, size, "1e%d", exponent);
    }
    return buf;
}

char* legendLine(char* buf, std::size_t size, char letter, const char* label, brdf& m) {
    if (label != nullptr) {
        std::snprintf(buf, size, "%c: %s  %s", letter, label, m.paramValues());
    } else {
        std::snprintf(buf, size, "%c: %s", letter, m.paramValues());
    }
    return buf;
}

char* displayStatusText(char* buf, std::size_t size, const displayOptions& o) {
    if (!o.anyOn()) {
        // Nothing is formatted on this path, so the terminator is written by hand, and only if the
        // buffer has room.
        if (size > 0) buf[0] = '\0';
        return buf;
    }
    const char* weight = o.weight == valueWeight::cosOut  ? "fr * cos theta_o"
                         : o.weight == valueWeight::cosIn ? "fr * cos theta_i"
                                                          : "fr";
    // Stays empty without a material B, so the format below can take it either way.
    char compare[600] = "";
    if (o.compare != nullptr) legendLine(compare, sizeof compare, 'B', o.compareLabel, *o.compare);
    std::snprintf(buf, size, "Display: %s%s%s%s", weight, o.log ? ", log" : "",
                  o.compare != nullptr ? "   " : "", compare);
    return buf;
}
