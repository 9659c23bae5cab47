#ifndef LOBESCOPE_CLI_MEASURED_OPTION_H
#define LOBESCOPE_CLI_MEASURED_OPTION_H

#include <string>
#include <vector>

#include "brdf/merl_file.h"
#include "cli/state_options.h"

// A measured material as the current model: --merl FILE (a file in the MERL binary format, see
// brdf/merl_file.h), --channel lum|r|g|b and --lookup linear|nearest (brdf/measured.h). With
// --merl the measured model is current, and it is the last of the viewer's added models, the one
// the model cycle reaches after the analytic ones. It has no parameters.
//
// The rules. --channel and --lookup mean nothing without --merl, and --model chooses the model
// as --merl does: either combination is a usage error naming the options, as is any --param
// with --merl. A file that cannot be read or is not a valid table is a failure: the reader's
// message, which names the file.
//
// A command reads each file once (stateFiles), and makes one model per file, channel and lookup
// that every viewer it makes shares (a sweep makes one viewer per step): a model keeps no state
// between evaluations.

// The three options, for the state option table; their apply checks the word alone.
std::vector<stateOption> measuredOptions();

// What a command does before it applies its state: checks the combination of the options
// above and reads the file --merl names. ok when all is well (or no --merl is given); otherwise
// a usage error, or a failure with the reader's message for a bad file. Nothing has been
// written when it fails.
stateStatus prepareMeasured(const stateArgs& args, stateFiles& files);

// Called once the given options are applied: with --merl makes the measured model current and
// the last model of the viewer's cycle (reading the file when prepareMeasured has not; a stand-in
// while build.readMeasured is false). False with the message when the combination is wrong or
// the file bad.
bool applyMeasured(const stateArgs& args, stateBuild& build, std::string& error);

// The parameters given for a measured model: none is accepted.
bool measuredParamsOk(const std::vector<std::string>& params, std::string& error);

#endif
