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
// Each file is read once per process, and one model is made per file, channel and lookup and
// shared by every viewer that shows it (a sweep makes one viewer per step): a model keeps no
// state between evaluations. They live until the process ends, as the viewer's own models do.

// A measured file as read by this process, good or bad, by its path as given: read on the
// first call, kept until the process ends. Material A and material B share it.
const merlLoad& loadedMerlFile(const std::string& path);

// The three options, for the state option table; their apply checks the word alone.
std::vector<stateOption> measuredOptions();

// What a command does before it applies its state: checks the combination of the options
// above and reads the file --merl names. 0 when all is well (or no --merl is given); otherwise
// the exit status, 2 for a usage error and 1 for a bad file, with the one-line message in
// error. Nothing has been written when it fails.
int prepareMeasured(const stateArgs& args, std::string& error);

// Called by applyState once the given options are applied: with --merl makes the measured
// model current and the last model of the viewer's cycle (reading the file when prepareMeasured has
// not). False with the message when the combination is wrong or the file bad.
bool applyMeasured(const stateArgs& args, camera& cam, std::string& error);

// While deferred, applyMeasured and material B's measured file read nothing: the camera's own
// Lambert stands in for the measured model, so that a whole command line can be checked before
// any file is read (checkStateArgs). Nothing is evaluated or drawn in such a state.
void deferFileContents(bool deferred);
bool fileContentsDeferred();

// The parameters given for a measured model: none is accepted.
bool measuredParamsOk(const std::vector<std::string>& params, std::string& error);

#endif
