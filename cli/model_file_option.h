#ifndef LOBESCOPE_CLI_MODEL_FILE_OPTION_H
#define LOBESCOPE_CLI_MODEL_FILE_OPTION_H

#include <string>
#include <vector>

#include "brdf/model_file.h"
#include "cli/state_options.h"

// A model read from a file (brdf/model_file.h) as material A or B, in every subcommand:
//   --model-file FILE           the current model, in place of --model or --merl; it joins the
//                               model cycle after the library's models; --param sets its
//                               parameters by the names the file declares;
//   --compare-model-file FILE   material B, in place of --compare-model; --compare-param sets
//                               its parameters.
// A bad file is a failure (status 1) with the reader's one-line message (file, line, column);
// giving --model-file with --model or --merl is a usage error. A command reads each file once
// (stateFiles), and each viewer made from the options has a model object of its own
// (stateViewer::modelFile, compareModelFile).

// The two options, for the state option table.
std::vector<stateOption> modelFileOptions();

// --model-file against the other options that choose the current model: false with the message
// when it comes with one.
bool checkModelFile(const stateArgs& args, std::string& error);

// A new model of the file at path, kept by the build's viewer; null with the message in error
// (and the build's input failure set) when the file is bad.
fileModel* newModelFileInstance(const std::string& path, stateBuild& build, std::string& error);

#endif
