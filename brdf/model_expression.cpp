/*
 * Checks one expression of a model file before muparser parses it, and rewords what muparser then
 * refuses. scan goes over the text once from the left, stepping across numbers, names and
 * operators, and stops at the first thing the language lacks, with its byte offset and a message.
 * It leaves most of the grammar alone, so "1 + * 2" passes it and fails later in muparser, whose
 * error goes to worded. readNumber is the callback that reads numbers during that parse; it shares
 * numberEnd and readDouble with scan, so the two must keep agreeing on what a number is. Nothing
 * is kept between calls.
 */
#include "brdf/model_expression.h"

#include <muParserDef.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "math/number_text.h"

namespace modelExpression {

namespace {

// Counted in bytes, so text with multi-byte characters is cut after fewer than 40 of them.
constexpr std::size_t quotedLength = 40;
const char* const operators = "the operators are + - * / ^, == != < <= > >=, && || and ?:";

// Plain range tests do not depend on the locale, and bytes from 0x80 up are simply false, whether
// char is signed or not.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || isDigit(c);
}

// The end of the decimal number that starts at s[i]: digits, an optional point and digits (one
// digit at least), then an exponent where 'e' or 'E' is followed by digits (with a sign or
// not). i itself where no number starts there. readNumber and scan use this one grammar, so
// the scan has checked every number muparser will ask readNumber for.
std::size_t numberEnd(const char* s, std::size_t n, std::size_t i) {
    std::size_t k = i, digits = 0;
    while (k < n && isDigit(s[k])) ++k, ++digits;
    if (k < n && s[k] == '.') {
        ++k;
        while (k < n && isDigit(s[k])) ++k, ++digits;
    }
    // The digits on both sides of the point count together: "5." and ".5" are numbers, a lone "."
    // is not.
    if (digits == 0) return i;
    if (k < n && (s[k] == 'e' || s[k] == 'E')) {
        // e looks ahead while k stays at the end of the mantissa, and k moves only once a digit of
        // the exponent is found. In "3e+" the number therefore ends after the 3, and scan meets
        // the leftover "e".
        std::size_t e = k + 1;
        if (e < n && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < n && isDigit(s[e])) {
            while (e < n && isDigit(s[e])) ++e;
            k = e;
        }
    }
    return k;
}

// The bytes of the UTF-8 character starting at s[i] (the file was checked as UTF-8).
std::string characterAt(const std::string& s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. This needs i to be on a lead
    // byte, which holds in scan because it stops at the first byte outside ASCII.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    return s.substr(i, n);
}

std::string lacking(const std::string& op, const std::string& why) {
    return "'" + op + "' is not an operator of a model file (" + why + "; " + operators + ")";
}

}  // namespace

std::string quoted(const std::string& s) {
    if (s.size() <= quotedLength) return "'" + s + "'";
    // s is longer than 40 bytes here, so s[cut] exists. If a two-byte character fills bytes 39 and
    // 40, s[40] is its continuation byte and the cut moves back to 39, dropping the character
    // whole.
    std::size_t cut = quotedLength;
    // Never inside a UTF-8 character: back up over its continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return "'" + s.substr(0, cut) + "...'";
}

std::string escaped(unsigned char c) {
    // The text takes 6 characters (two quotes, a backslash, x and two hex digits) and the closing
    // null a seventh.
    char buf[8];
    std::snprintf(buf, sizeof buf, "'\\x%02x'", c);
    return buf;
}

std::size_t controlCharacterAt(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // pass for control characters below 0x20.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return i;
    }
    return std::string::npos;
}

bool scan(const std::string& text, const names& known, fault& out) {
    const char* s = text.data();
    const std::size_t n = text.size();
    std::vector<bool> calls;  // for each open parenthesis: whether it holds a call's arguments
    auto refuse = [&](std::size_t at, std::string what) {
        out.at = at;
        out.what = std::move(what);
        return false;
    };
    // Each branch that accepts something leaves i on the last byte it used, and the loop's ++i
    // steps past it. That is why the number and variable branches set i to end - 1.
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t') continue;
        // A point starts a number only with a digit after it; any other point falls through to the
        // switch and is refused there.
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            const std::size_t end = numberEnd(s, n, i);
            std::size_t word = end;
            // The rest of the word, to quote it whole: "0x1p-1", not "0x1p".
            while (word < n && (isNameChar(s[word]) || s[word] == '.' ||
                                ((s[word] == '+' || s[word] == '-') &&
                                 (s[word - 1] == 'p' || s[word - 1] == 'P'))))
                ++word;
            const std::string token = text.substr(i, word - i);
            // Something is stuck to the number. For "0x1p-1" numberEnd stops at 1, after the 0,
            // while word runs to 6; for "1.2.3" they are 3 and 5.
            if (word != end) {
                if (token.size() > 1 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
                    return refuse(i, "the hexadecimal number " + quoted(token) +
                                         ": a model file writes its numbers in decimal");
                return refuse(
                    i, quoted(token) + " is not a number (digits, a point, an exponent e or E)");
            }
            double value = 0;
            // word equals end here, so token is exactly the text that numberEnd accepted.
            if (!readDouble(token, value))
                return refuse(i, "the number " + quoted(token) +
                                     " is beyond the range of a double (magnitude at most "
                                     "1.8e308)");
            i = end - 1;
            continue;
        }
        if (isNameStart(c)) {
            std::size_t end = i;
            while (end < n && isNameChar(s[end])) ++end;
            const std::string name = text.substr(i, end - i);
            if (known.isFunction(name)) {
                // muparser reads a call only with '(' right after the name.
                if (end >= n || s[end] != '(')
                    return refuse(i, quoted(name) +
                                         " is a function: its arguments follow its "
                                         "name in parentheses, as in " +
                                         name + "(x)");
                // The function's own '(' is recorded here, and i = end lands on it so that ++i
                // skips it. Were it left to the switch, it would be pushed again as a plain
                // parenthesis and the call's commas would be refused.
                calls.push_back(true);
                i = end;
                continue;
            }
            if (!known.isVariable(name)) {
                // This only chooses the wording: an undeclared name before a '(' is reported as a
                // function, even with blanks between them.
                std::size_t next = end;
                while (next < n && (s[next] == ' ' || s[next] == '\t')) ++next;
                const bool call = next < n && s[next] == '(';
                return refuse(i, (call ? "unknown function " : "unknown variable ") + quoted(name));
            }
            i = end - 1;
            continue;
        }
        switch (c) {
            case '+':
            case '-':
            case '*':
            case '/':
            case '^':
            case '<':
            case '>':
            case '?':
            case ':':
                continue;
            case '(':
                calls.push_back(false);
                continue;
            case ')':
                // pop_back on an empty vector is undefined, so an unmatched ')' must not reach it.
                if (!calls.empty()) calls.pop_back();
                continue;  // an unbalanced ')' is muparser's to find
            case ',':
                // The innermost open parenthesis decides. In "clamp((x, 0), 1, 2)" the first comma
                // is inside a plain parenthesis and is refused, although a call surrounds it.
                if (calls.empty() || !calls.back())
                    return refuse(i,
                                  "',' outside a function's arguments: an expression has one "
                                  "result");
                continue;
            case '=': {
                // The byte directly before completes <=, >= and !=, so "< =" with a blank is
                // refused. A "==" is taken as a pair below, which leaves the third sign of "==="
                // with '=' before it, and that one is refused.
                const char before = i > 0 ? s[i - 1] : ' ';
                if (i + 1 < n && s[i + 1] == '=') {
                    ++i;  // ==
                    continue;
                }
                if (before == '<' || before == '>' || before == '!') continue;
                return refuse(i,
                              "'=' inside an expression: a model file assigns only in its let "
                              "lines (== compares)");
            }
            case '!':
                // Only the '!' is passed here; the '=' is accepted in the next round, when it
                // finds '!' before it.
                if (i + 1 < n && s[i + 1] == '=') continue;
                return refuse(i, lacking("!", "there is no 'not': x == 0 tests for 0"));
            case '&':
            case '|':
                // Both characters are consumed together, so the third '&' of "&&&" stands alone
                // and is refused, as is a mixed "&|".
                if (i + 1 < n && s[i + 1] == c) {
                    ++i;
                    continue;
                }
                return refuse(i, lacking(std::string(1, c),
                                         std::string(c == '&' ? "&&" : "||") +
                                             " is the logical one; there are no bitwise ones"));
            case '%':
                return refuse(i, lacking("%", "there is no remainder"));
            case ';':
                return refuse(i, lacking(";", "a line holds one expression"));
            case '#':
                return refuse(i, "'#' after an expression: a comment is a line of its own");
            case '"':
            case '\'':
                return refuse(i, std::string("'") + c +
                                     "': an expression computes numbers and holds no quoted text");
            case '.':
                return refuse(i, "'.' without a digit: not a number");
            default:
                break;
        }
        if (u < 0x20 || u == 0x7F)
            return refuse(i, "the control character " + escaped(u) +
                                 ": only blanks and tabs separate the parts of an expression");
        if (u >= 0x80)
            return refuse(i, "'" + characterAt(text, i) +
                                 "' is not a character of an expression (names are ASCII "
                                 "letters, digits and _)");
        return refuse(i, lacking(std::string(1, c), "no such operator"));
    }
    return true;
}

// s points at the rest of the expression while *pos counts from its start, so the length is added
// to *pos, not assigned. On 0 both *pos and *value are left as they were.
int readNumber(const char* s, int* pos, double* value) {
    const std::size_t n = std::strlen(s);
    const std::size_t end = numberEnd(s, n, 0);
    if (end == 0) return 0;
    double v = 0;
    if (!readDouble(std::string(s, end), v)) return 0;
    *pos += static_cast<int>(end);
    *value = v;
    return 1;
}

fault worded(const mu::ParserError& e, const std::string& text) {
    fault f;
    const int pos = e.GetPos();
    // A negative position becomes 0 and a large one the text's length, so at may point just past
    // the last byte but no further. compileModelText passes an empty text, which makes at 0, and
    // uses only the wording.
    f.at = pos < 0 ? 0 : std::min(static_cast<std::size_t>(pos), text.size());
    const std::string token = e.GetToken();
    switch (e.GetCode()) {
        case mu::ecUNEXPECTED_OPERATOR:
            f.what = "unexpected operator " + quoted(token);
            break;
        case mu::ecUNEXPECTED_EOF:
            f.what = "unexpected end of the expression: an operand or ')' is missing";
            break;
        case mu::ecUNEXPECTED_ARG_SEP:
        case mu::ecUNEXPECTED_ARG:
            f.what = "',' outside a function's arguments: an expression has one result";
            break;
        case mu::ecUNEXPECTED_VAL:
            f.what = "unexpected number " + quoted(token) + ": an operator is missing before it";
            break;
        case mu::ecUNEXPECTED_VAR:
            f.what = "unexpected name " + quoted(token) + ": an operator is missing before it";
            break;
        case mu::ecUNEXPECTED_FUN:
            f.what = "unexpected function " + quoted(token) + ": an operator is missing before it";
            break;
        case mu::ecUNEXPECTED_PARENS:
            f.what = "unexpected parenthesis " + quoted(token);
            break;
        case mu::ecMISSING_PARENS:
            f.what = "missing parenthesis: a '(' is not closed";
            break;
        case mu::ecTOO_MANY_PARAMS:
            f.what = "too many arguments for " + quoted(token);
            break;
        case mu::ecTOO_FEW_PARAMS:
            f.what = "too few arguments for " + quoted(token);
            break;
        case mu::ecUNEXPECTED_CONDITIONAL:
            f.what = "unexpected '?': a condition is missing before it";
            break;
        case mu::ecMISSING_ELSE_CLAUSE:
            f.what = "'?' without its ':' (c ? a : b)";
            break;
        case mu::ecMISPLACED_COLON:
            f.what = "':' without its '?' (c ? a : b)";
            break;
        case mu::ecUNASSIGNABLE_TOKEN:
            // Every name was found declared: what is left is a function without its call.
            f.what = "unexpected " + quoted(token) +
                     ": a function is called with its arguments "
                     "in parentheses";
            break;
        default: {
            // A refusal the scan leaves no way to: muparser's words, without its position.
            std::string m = e.GetMsg();
            for (const char* cut : {" at ", " (position", " found at"}) {
                const std::size_t k = m.find(cut);
                if (k != std::string::npos) m.erase(k);
            }
            // The message is to read as part of a longer line, so closing punctuation goes here
            // and a leading ASCII capital is lowered below ('A' is 65, 'a' is 97). Both steps test
            // for an empty string first, since the cuts may leave nothing.
            while (!m.empty() && (m.back() == '.' || m.back() == ' ' || m.back() == '!'))
                m.pop_back();
            if (!m.empty() && m[0] >= 'A' && m[0] <= 'Z') m[0] = static_cast<char>(m[0] + 32);
            f.what = m;
            break;
        }
    }
    return f;
}

}  // namespace modelExpression
