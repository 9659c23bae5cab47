#include "cli/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// from_chars refuses a leading '+', reads "inf", "nan" and hexadecimal digits only on request
// and never skips blanks; what is left to check is the '+', the whole text being used and the
// value being finite.
template <class T>
bool readWhole(const std::string& text, T& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') return false;
    }
    T parsed{};
    const auto result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last) return false;
    value = parsed;
    return true;
}

}  // namespace

bool readFloat(const std::string& text, float& value) {
    // from_chars also accepts "infinity" and "nan(...)" spelled out: anything with a letter
    // other than the exponent's e is refused here first.
    for (const char c : text) {
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
        if (!allowed) return false;
    }
    float parsed = 0;
    if (!readWhole(text, parsed) || !std::isfinite(parsed)) return false;
    value = parsed == 0 ? 0.0f : parsed;
    return true;
}

bool readInteger(const std::string& text, long long& value) {
    return readWhole(text, value);
}

void appendFloat(std::string& out, float value) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

std::string floatText(float value) {
    std::string s;
    appendFloat(s, value);
    return s;
}

std::string doubleText(double value) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string figureText(double value) {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return doubleText(value);
    return floatText(static_cast<float>(value));
}
