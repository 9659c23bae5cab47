#ifndef LOBESCOPE_CLI_COMPARE_OPTIONS_H
#define LOBESCOPE_CLI_COMPARE_OPTIONS_H

#include <string>
#include <vector>

#include "cli/state_options.h"
#include "viewer/camera.h"

// Material B as state options (cli/state_options.h), so that view, render and samples all
// take them:
//   --compare-model NAME         B an analytic model (the names of --model), a model object of
//                                its own: Phong against Phong with another n is two objects;
//   --compare-param NAME=VALUE   B's parameters, repeatable, with the names, ranges and checks
//                                of --param; needs --compare-model;
//   --compare-merl FILE          B a measured file (brdf/merl_file.h); a file that cannot be
//                                read is a failure (status 1) with the reader's message;
//   --compare-channel WORD       lum|r|g|b, the measured B's channel (default lum); needs
//                                --compare-merl.
// The display options beside them, --weight and --log, are the view's (cli/view_options.h).
// The compare options may come in any order; they are checked together once every state option
// has been applied. B is the viewer's (stateViewer), its file's table the command's (stateFiles).

// The options of material B, for the state option table.
std::vector<stateOption> compareOptions();

// Material B from the compare options, whatever their order among the others, set on the
// build's camera: false with the message when they do not go together or B cannot be made.
bool applyCompare(const stateArgs& args, stateBuild& build, std::string& error);

// For the subcommands that evaluate the model itself (albedo, check), where a second material
// or a display mapping would have nothing to change, so they refuse it rather than ignore it:
// false, with the message naming the first of these options given and the subcommand, when
// args holds any of them.
bool noDisplayOptions(const stateArgs& args, const std::string& subcommand, std::string& error);

// The legend's label of a measured B, shown before its parameter line (file name and channel).
// An analytic model's parameter line starts with the model's name, so it needs none.
extern const char* const measuredLabel;

#endif
