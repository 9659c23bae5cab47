#ifndef LOBESCOPE_CLI_SWEEP_H
#define LOBESCOPE_CLI_SWEEP_H

#include <string>
#include <vector>

#include "cli/state_options.h"

// A sweep NAME=FROM:TO:STEP steps one state value from FROM to at most TO: FROM, FROM + STEP,
// ... Each of the three is a plain decimal (an optional '-', digits, an optional point and at
// most 6 decimals, no exponent), so every step's value is worked out exactly in decimal and
// then read like the option's own text: step k of incident=0:90:7.5 is exactly "--incident
// 22.5" for k = 3. NAME is a numeric state option (incident, cut, cone, scale, turn, tilt,
// distance) or a parameter name of the chosen model (Kd, Ks, n, Fo, m, sigma), set as --param.
//
// File names: NAME-INDEX_VALUE.png, the step's index from 000 padded to the digits of the
// largest (maxSweepSteps) and then the value as the option reads it (incident-003_22.5.png,
// cut-000_-90.png, Kd-009_1.0.png): listed in name order the pictures come in the sweep's
// order whatever the signs and widths of the values, and no name starts with a sign that a
// shell would read as an option.
struct sweepPlan {
    std::string name;
    bool parameter = false;
    std::vector<std::string> values;     // each step's value as decimal text
    std::vector<std::string> fileNames;  // each step's file name
};

constexpr std::size_t maxSweepSteps = 1000;

// Parses the text of --sweep: syntax, STEP > 0, FROM <= TO, at most maxSweepSteps steps. The
// values' ranges are checked when each step's state is applied.
bool parseSweep(const std::string& text, sweepPlan& plan, std::string& error);

// The state options of step k: args with the swept value added. False when args give the swept
// value themselves.
bool sweepStepArgs(const stateArgs& args, const sweepPlan& plan, std::size_t k, stateArgs& step,
                   std::string& error);

#endif
