/*
 * Rewrites text byte by byte, for display on one line or as a shell argument, without shared
 * state.
 */
#include "math/one_line.h"

std::string oneLine(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string line;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += std::string("\\x") + hex[u >> 4] + hex[u & 15];
        }
    }
    return line;
}

std::string shellWord(const std::string& text) {
    // Empty text must come out as '', or the shell would see no word.
    bool plain = !text.empty();
    for (const char c : text) {
        plain =
            plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string("._/:=+,-").find(c) != std::string::npos);
    }
    if (plain) return text;
    std::string out = "'";
    // Nothing escapes a quote inside single quotes, so each closes, adds \' and reopens: a'b
    // becomes 'a'\''b'.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
