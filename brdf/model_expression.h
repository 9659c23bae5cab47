#ifndef LOBESCOPE_BRDF_MODEL_EXPRESSION_H
#define LOBESCOPE_BRDF_MODEL_EXPRESSION_H

#include <muParserError.h>

#include <cstddef>
#include <functional>
#include <string>

// The expressions of a model file (brdf/model_file.h) as the file's own language, before and
// after muparser reads them. muparser tokenizes more than the language has (its own number
// reader takes "0x10" as 0 followed by a name, a stray '%' becomes an unknown name holding the
// rest of the line) and words its errors in its own terms; the scan here refuses every
// character, operator and number the language lacks, so that what muparser still refuses is
// grammar, and the wording turns those refusals into the file's terms.

namespace modelExpression {

// A fault at a byte of the expression's text (0-based).
struct fault {
    std::size_t at = 0;
    std::string what;
};

// s in single quotes, cut to its first 40 characters and "..." where it is longer, so that a
// 4,000-digit number or name does not fill the message.
std::string quoted(const std::string& s);
// A control character written as C writes it, e.g. '\x01'.
std::string escaped(unsigned char c);
// The index of the first control character of s other than a tab (bytes 0x00 to 0x1f and 0x7f),
// or npos.
std::size_t controlCharacterAt(const std::string& s);

// The names an expression may read: isVariable for the direction pair's variables, the
// parameters, the lets before and pi; isFunction for the functions.
struct names {
    std::function<bool(const std::string&)> isVariable, isFunction;
};

// Checks the characters, numbers and names of one expression: every number decimal and within
// the double range, every name declared, only the language's operators, '=' only in == <= >=
// !=, and ',' only between a function's arguments. False and the first fault otherwise.
bool scan(const std::string& text, const names& known, fault& out);

// muparser's value reader for the numbers of an expression (mu::ParserBase::AddValIdent): the
// decimal at s read with readDouble, the one reader of numbers (math/number_text.h), so that a
// number in a formula means the double it means everywhere else. 1 and the value, with *pos
// moved past it; 0 where s holds no number.
int readNumber(const char* s, int* pos, double* value);

// muparser's refusal of text in the file's terms, and where in text it points.
fault worded(const mu::ParserError& e, const std::string& text);

}  // namespace modelExpression

#endif
