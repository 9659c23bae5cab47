#ifndef LOBESCOPE_CLI_ANGLE_RANGE_H
#define LOBESCOPE_CLI_ANGLE_RANGE_H

#include <string>

// The angles a subcommand takes as ANGLE or FROM:TO:STEP in degrees (albedo's and sampler's
// --incident, albedo's --azimuth), each number read as the state options read theirs.
struct angleRange {
    double from = 0, to = 90, step = 1;
    int decimals = 0;  // the most decimals FROM, TO and STEP are written with; -1: exponents
};

// Decimals after the point in a number as written ("0.25": 2); -1 when it has an exponent.
int decimalsOf(const std::string& text);

// What a range stands for: the incident angles, bounded by the hemisphere, or the light's
// azimuths, any finite numbers (a turn further is the same light, but the user's numbers are
// labelled as given).
enum class rangeKind { incident, azimuth };

// Reads text into range, or the option's one-line usage error: FROM <= TO, STEP > 0, fewer
// than maxCount steps from FROM to TO.
bool readRange(const std::string& text, rangeKind kind, long maxCount, angleRange& range,
               std::string& error);

#endif
