#ifndef LOBESCOPE_MATH_ONE_LINE_H
#define LOBESCOPE_MATH_ONE_LINE_H

#include <string>

// A message is one line whatever the text it echoes (a path, a name, a value as given): each
// control character is written as a C escape, a newline as \n, a tab as \t, a carriage return
// as \r, the others (NUL and DEL included) as \xHH. Bytes from 0x80 up pass as they are.
std::string oneLine(const std::string& text);

// The text as one word of a POSIX shell line: as it is when it holds only letters, digits and
// ._/:=+,- (and is not empty), in single quotes otherwise, a quote written as '\''.
std::string shellWord(const std::string& text);

#endif
