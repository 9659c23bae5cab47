#ifndef LOBESCOPE_CLI_VIEW_OPTIONS_H
#define LOBESCOPE_CLI_VIEW_OPTIONS_H

#include <string>
#include <vector>

#include "cli/state_options.h"
#include "core/state.h"
#include "math/field_error.h"

// The state options that set a view state's own fields (core/state.h), each a row of the state
// option table with a setView: its text read into the typed field (math/number_text.h), the
// range checked by the core (viewState::validate, checkSize, choiceWords) and the core's
// fieldError worded as the option. The help's defaults are a start view state's.

// --incident, --scale (a number or auto), --cut, --cone, --turn, --tilt, --distance: the core's
// numberFields, in its order.
std::vector<stateOption> numberOptions();

// --view, --lobe and --size.
std::vector<stateOption> layoutOptions();

// --weight and --log, the display mapping of every view.
std::vector<stateOption> displayOptions();

// --environment, --spp and --seed: the sphere view's environment lighting (--env-rotate is one
// of the numbers). The map is read once every option is applied (loadEnvironmentOf).
std::vector<stateOption> environmentOptions();

// view's footer: the companion's keys beyond the viewer's and the environment's refinement.
void addViewKeysHelp(CLI::App& app);

// The core's fieldError for text given to an option, as the option's one-line message.
std::string optionError(const fieldError& e, const std::string& text);

#endif
