#include "core/value_mapping.h"

#include <cmath>

float weightedValue(valueWeight weight, float fr, const pVect& L, const pVect& V) {
    switch (weight) {
        case valueWeight::cosOut:
            return fr * (V.z > 0 ? V.z : 0.0f);
        case valueWeight::cosIn:
            return fr * (L.z > 0 ? L.z : 0.0f);
        case valueWeight::none:
        default:
            return fr;
    }
}

float logDisplay(float v) {
    // The comparison fails for NaN, which then shows at the floor like any value under it.
    const double clamped = v > logFloor ? double(v) : double(logFloor);
    return static_cast<float>(std::log10(clamped / double(logFloor)) / logDecades);
}

double logValueOf(float d) {
    return double(logFloor) * std::pow(10.0, double(d) * logDecades);
}

float mappedValue(valueWeight w, bool log, float fr, float scale, const pVect& L, const pVect& V) {
    // The default path is literally the product the views formed before the mapping existed.
    if (w == valueWeight::none && !log) return fr * scale;
    const float v = weightedValue(w, fr, L, V) * scale;
    return log ? logDisplay(v) : v;
}
