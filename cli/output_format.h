#ifndef LOBESCOPE_CLI_OUTPUT_FORMAT_H
#define LOBESCOPE_CLI_OUTPUT_FORMAT_H

#include <string>
#include <vector>

// The format of an image or mesh file follows its name: other tools go by the extension, so a
// file never holds one format under another's name.
//
// formats are the ones the output can be written in (e.g. {"obj", "ply"}), each also its
// extension. The rules, in order:
//   - standard output ("-" or no name) takes --format, or fallback when none is given;
//   - a name whose extension (after the last '.' of its last component, any case) is one of
//     formats is written in that format; --format, if given, must agree;
//   - any other extension is refused, as is a name without one unless --format says which;
//   - a --format not in formats is refused.
// True with the format in chosen; false with a one-line message naming the option and what it
// accepts (a usage error).
bool chooseFormat(const std::string& path, const std::string& format,
                  const std::vector<std::string>& formats, const std::string& fallback,
                  std::string& chosen, std::string& error);

// The extension of the path's last component, lower case and without the '.'; "" when none.
std::string extensionOf(const std::string& path);

// A JSON string literal of the text, quotes included: '"' and '\\' escaped, control characters
// as \u00XX, every other byte as it is (UTF-8 passes through).
std::string jsonString(const std::string& text);

#endif
