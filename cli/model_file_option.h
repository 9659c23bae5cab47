#ifndef LOBESCOPE_CLI_MODEL_FILE_OPTION_H
#define LOBESCOPE_CLI_MODEL_FILE_OPTION_H

#include <string>

#include "brdf/model_file.h"
#include "cli/state_options.h"

// A model read from a file (brdf/model_file.h) as material A or B, in every subcommand:
//   --model-file FILE           the current model, in place of --model or --merl; it joins the
//                               model cycle after the library's models; --param sets its
//                               parameters by the names the file declares;
//   --compare-model-file FILE   material B, in place of --compare-model; --compare-param sets
//                               its parameters.
// A bad file is a failure (status 1) with the reader's one-line message (file, line, column);
// giving --model-file with --model or --merl is a usage error. Each file is read once per
// process, and each viewer made from the options has a model object of its own.

// Adds both options to stateOptions() and their check to stateChecks(); once, before any
// subcommand's options are made. Calling it again adds nothing.
void addModelFileOptions();

// The file as read by this process, good or bad, by its path as given: read on the first call.
const modelFileLoad& loadedModelFile(const std::string& path);

// A new model of the file at path, kept until the process ends; null with the message in error
// (the input failure marked) when the file is bad.
fileModel* newModelFileInstance(const std::string& path, std::string& error);

// The models that cam shows from files: material A's (--model-file) and B's
// (--compare-model-file), or null.
fileModel* modelFileOf(const camera& cam);
fileModel* compareModelFileOf(const camera& cam);
void setCompareModelFileOf(const camera& cam, fileModel* model);

// The last path given for option in args (without "--"), or null.
const std::string* modelFilePath(const stateArgs& args, const char* option);

#endif
