#ifndef LOBESCOPE_MATH_NUMBER_TEXT_H
#define LOBESCOPE_MATH_NUMBER_TEXT_H

#include <string>

// Numbers as the command line and the model files read them and as the data files print them,
// independent of the locale: '.' is the decimal point whatever LC_NUMERIC says. Every reading
// of a number from text goes through here, so that a number means the same float everywhere.
//
// Reading takes the whole text or nothing: an optional '+' or '-', then a decimal number with
// an optional exponent. Leading or trailing blanks, hexadecimal, "inf", "nan", an empty text
// and anything after the number are refused, and so is a number beyond the float (or integer)
// range. The float is the one nearest the decimal value (correctly rounded, once), so a number
// too small for the smallest float, such as 1e-46, is 0; minus zero is read as zero, as the
// viewer's clamps would leave it.
bool readFloat(const std::string& text, float& value);
// The same syntax read to the nearest double, for figures a float would round too early.
bool readDouble(const std::string& text, double& value);
// What appendFloat prints read back to the very float, "inf", "-inf" and "nan" included: for
// data this program wrote, where a value beyond the float range is a fact to keep.
bool readPrintedFloat(const std::string& text, float& value);
// Decimal digits with an optional sign; no exponent, no point.
bool readInteger(const std::string& text, long long& value);

// The shortest text that reads back as exactly this float (or double), e.g. "0.6", "1e-06".
std::string floatText(float value);
std::string doubleText(double value);
void appendFloat(std::string& out, float value);
// The double with this many decimals, exactly rounded, as printf's "%.*f" in the C locale.
std::string fixedText(double value, int decimals);
// A figure worked out in double as a person reads it: the float nearest, printed shortest, or
// the double itself where it lies beyond the float range (so that it never reads "inf" where
// the data say 7.43e+38).
std::string figureText(double value);

#endif
