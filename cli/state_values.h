#ifndef LOBESCOPE_CLI_STATE_VALUES_H
#define LOBESCOPE_CLI_STATE_VALUES_H

#include <string>

#include "cli/state_options.h"
#include "core/state.h"

// The state the options describe as a core view state (core/state.h): the materials made from
// --model, --merl, --model-file and their parameters, B from the compare options, the numbers,
// the choices and the size. The options must have passed checkStateArgs, which words every
// error of the command line; what can still fail here is a file (the message is the reader's).
// With --scale auto the state says autoScale and keeps the start scale. The files are read
// through files.
bool viewStateOf(const stateArgs& args, stateFiles& files, viewState& out, std::string& error);

#endif
