/*
 * Turns the text of an angle option into numeric bounds and a step, or into a one-line error that
 * quotes the option as typed. The text is split at its colons, the parts are read as floats, and
 * the bounds are checked before the number of steps is. The decimals written are kept alongside,
 * so that labels can later follow the user's own notation.
 */
#include "cli/angle_range.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/number_text.h"

int decimalsOf(const std::string& text) {
    if (text.find_first_of("eE") != std::string::npos) return -1;
    const std::size_t dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

bool readRange(const std::string& text, rangeKind kind, long maxCount, angleRange& range,
               std::string& error) {
    const bool incident = kind == rangeKind::incident;
    const std::string shown =
        std::string(incident ? "--incident" : "--azimuth") + " '" + text + "'";
    const std::string expected =
        incident ? "expected ANGLE or FROM:TO:STEP in degrees with 0 <= FROM <= TO <= 90 and "
                   "STEP > 0"
                 : "expected ANGLE or FROM:TO:STEP in degrees, any finite numbers with FROM <= "
                   "TO and STEP > 0";
    const std::size_t a = text.find(':');
    const std::size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    std::vector<std::string> parts;
    if (a == std::string::npos) {
        // A single angle becomes FROM = TO, so "30" spans zero steps and the 1 only keeps STEP
        // positive.
        parts = {text, text, "1"};
    } else if (b != std::string::npos) {
        parts = {text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)};
    }
    float v[3];
    // One colon alone leaves parts empty, so the size test must come before the indexing.
    if (parts.size() != 3 || !readFloat(parts[0], v[0]) || !readFloat(parts[1], v[1]) ||
        !readFloat(parts[2], v[2])) {
        error = shown + ": " + expected;
        return false;
    }
    range = {v[0], v[1], v[2], 0};
    for (const std::string& p : parts) {
        const int d = decimalsOf(p);
        // Once -1, it stays -1; "0:1:0.25" gives 2.
        range.decimals = d < 0 || range.decimals < 0 ? -1 : std::max(range.decimals, d);
    }
    const char* wrong = nullptr;
    // Written as a negated test so that NaN fails it too.
    if (incident && !(range.from >= 0 && range.to <= 90))
        wrong = "the angles must lie in [0, 90]";
    else if (!incident &&
             !(std::isfinite(range.from) && std::isfinite(range.to) && std::isfinite(range.step)))
        wrong = "the numbers must be finite";
    else if (range.from > range.to)
        wrong = "FROM is above TO";
    else if (!(range.step > 0))
        wrong = "STEP must be above 0";
    if (wrong) {
        error = shown + ": " + wrong + "; " + expected;
        return false;
    }
    // STEP is known to be positive here. Angles number one more than whole steps, hence >=: 0:90:1
    // makes 91, refused at a maxCount of 90.
    if ((range.to - range.from) / range.step >= maxCount) {
        error = shown + ": at most " + std::to_string(maxCount) + " angles; take a larger STEP";
        return false;
    }
    return true;
}
