#include "math/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// from_chars refuses a leading '+', reads "inf", "nan" and hexadecimal digits only on request
// and never skips blanks; what is left to check is the '+', the whole text being used and the
// value being finite.
template <class T>
bool readWhole(const std::string& text, T& value, bool* tooSmall = nullptr) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') return false;
    }
    T parsed{};
    const auto result = std::from_chars(first, last, parsed);
    if (result.ptr != last) return false;
    if (result.ec == std::errc::result_out_of_range && tooSmall) *tooSmall = true;
    if (result.ec != std::errc()) return false;
    value = parsed;
    return true;
}

// Whether a decimal number's magnitude is below 1, from its digits alone: 0.d1d2... x 10^E with
// d1 the first digit that is not 0, and E <= 0. from_chars calls a float out of range when it
// rounds to 0 or to infinity; this tells the two apart whatever the exponent's size.
bool belowOne(const std::string& text) {
    const std::size_t e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        const std::string digits = text.substr(e + 1);
        if (!readWhole(digits, exponent)) exponent = digits[0] == '-' ? -(1ll << 62) : 1ll << 62;
    }
    long long position = 0;  // E less the exponent
    bool seenPoint = false, seenDigit = false;
    for (const char c : mantissa) {
        if (c == '.') {
            seenPoint = true;
        } else if (c >= '1' && c <= '9') {
            seenDigit = true;
            break;
        } else if (c == '0' && seenPoint) {
            --position;
        }
    }
    if (!seenDigit) return true;
    if (!seenPoint) {  // count the whole digits from the first that is not 0
        const std::size_t firstDigit = mantissa.find_first_of("123456789");
        const std::size_t point = mantissa.find('.');
        position = static_cast<long long>((point == std::string::npos ? mantissa.size() : point) -
                                          firstDigit);
    }
    return position + exponent <= 0;
}

// readFloat's and readDouble's syntax and rounding, for either type.
template <class T>
bool readDecimal(const std::string& text, T& value) {
    // from_chars also accepts "infinity" and "nan(...)" spelled out: anything with a letter
    // other than the exponent's e is refused here first.
    for (const char c : text) {
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
        if (!allowed) return false;
    }
    T parsed = 0;
    bool outOfRange = false;
    if (!readWhole(text, parsed, &outOfRange)) {
        // A decimal too small for any value but 0 is the value it rounds to, 0.
        if (!outOfRange || !belowOne(text)) return false;
        parsed = 0;
    }
    if (!std::isfinite(parsed)) return false;
    value = parsed == 0 ? T(0) : parsed;
    return true;
}

}  // namespace

bool readFloat(const std::string& text, float& value) {
    return readDecimal(text, value);
}

bool readDouble(const std::string& text, double& value) {
    return readDecimal(text, value);
}

bool readPrintedFloat(const std::string& text, float& value) {
    // appendFloat prints what to_chars does: "inf", "-inf", "nan" and "-nan" for the values
    // that are not finite.
    if (text == "inf" || text == "-inf") {
        value = text[0] == '-' ? -std::numeric_limits<float>::infinity()
                               : std::numeric_limits<float>::infinity();
        return true;
    }
    if (text == "nan" || text == "-nan") {
        value = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    return readFloat(text, value);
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

std::string fixedText(double value, int decimals) {
    // Up to 309 digits before the point for the largest double, and the decimals after it.
    std::string buf(320 + static_cast<std::size_t>(decimals < 0 ? 0 : decimals), '\0');
    const auto result = std::to_chars(&buf[0], &buf[0] + buf.size(), value,
                                      std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    buf.resize(static_cast<std::size_t>(result.ptr - buf.data()));
    return buf;
}

std::string figureText(double value) {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return doubleText(value);
    return floatText(static_cast<float>(value));
}
