#ifndef LOBESCOPE_CLI_STATE_TEXT_H
#define LOBESCOPE_CLI_STATE_TEXT_H

#include <string>
#include <vector>

#include "cli/state_options.h"

// A state as the command line that makes it, for a picture to carry (headless/png_codec.h) and
// to be remade from: "lobescope-cli SUBCOMMAND", then every state option as given, in the order
// applied, then each --param, then the extra options (e.g. {"--panel", "right"}). A value is
// written in single quotes unless it is plain (letters, digits and ._/:=+,-), a quote inside
// as '\'' the way a POSIX shell reads it, so the line can also be pasted into a shell. A flag
// (--log) stands alone.
std::string stateCommandLine(const std::string& subcommand, const stateArgs& args,
                             const std::vector<std::pair<std::string, std::string>>& extra);

// Each word of such a line is quoted as math/one_line.h's shellWord quotes it.

// The words of such a line, quotes removed, as a POSIX shell splits words quoted this way.
// False, with a one-line reason, on an unclosed quote or a character the writer never leaves
// bare (a backslash or a double quote outside quotes, a control character).
bool splitCommandLine(const std::string& line, std::vector<std::string>& words, std::string& error);

// The PNG text keywords: the command line, and the program and version that drew the picture.
extern const char* const stateTextKey;
extern const char* const softwareTextKey;

#endif
