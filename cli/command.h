#ifndef LOBESCOPE_CLI_COMMAND_H
#define LOBESCOPE_CLI_COMMAND_H

#include <memory>
#include <string>
#include <vector>

#include "cli/state_options.h"

namespace CLI {
class App;
}

// Exit statuses: 0 only when everything asked for was written; 2 when the command line is
// wrong (nothing was attempted); 1 when something failed on the way (a file, a display).
constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// Messages go to standard error as one line, "lobescope-cli: MESSAGE"; these return the status.
int usageError(const std::string& message);
int failure(const std::string& message);
// Reports a state that could not be made (status.ok() false), its message after prefix: a
// failure when an input an option names could not be read, a usage error otherwise. Returns
// the exit status, 0 for a good state.
int reportState(const stateStatus& status, const std::string& prefix = "");

// A usage error when one of outputs is the same file as one of inputs (through links too):
// writing it would replace what is read. Empty names and "-" are no files.
int refuseOutputsOver(const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs);

// For a subcommand that draws: a usage error when width x height (given as the option named)
// is beyond the largest picture the headless context draws on this machine; 0 when it fits or
// the limit cannot be learnt (the drawing then reports why it cannot draw).
int refuseBeyondDrawingLimit(int width, int height, const std::string& option = "--size");

// One subcommand. The state options are added to its App for it; addOptions adds its own.
// After a successful parse, check looks at the whole command line without reading any file
// (its own options, then the state through checkStateArgs) and returns 0 or the status of the
// error it reported; outputs names the files it will write, none of which may be one of its
// inputs or the state's (status 2); the files the state names are then
// read, and run does the work and returns the exit status. The files are read into the
// command's own files, which its check and run share and nothing else does.
class command {
  public:
    stateArgs state;
    stateFiles files;
    virtual ~command() {}
    virtual void addOptions(CLI::App& app) = 0;
    virtual int check() { return checkState(); }
    virtual std::vector<std::string> outputs() const { return {}; }
    // The files it reads besides those the state options name.
    virtual std::vector<std::string> inputs() const { return {}; }
    virtual int run() = 0;

  protected:
    // The state options alone: 0, or the usage error reported.
    int checkState();
};

struct commandEntry {
    const char* name;
    const char* summary;
    std::unique_ptr<command> (*make)();
};

// The subcommands, in the order the help lists them.
const std::vector<commandEntry>& commandTable();

std::unique_ptr<command> makeSamplesCommand();
std::unique_ptr<command> makeRenderCommand();
std::unique_ptr<command> makeViewCommand();
std::unique_ptr<command> makeAlbedoCommand();
std::unique_ptr<command> makeCheckCommand();
std::unique_ptr<command> makeFitCommand();
std::unique_ptr<command> makeTabulateCommand();
std::unique_ptr<command> makeModelsCommand();
std::unique_ptr<command> makeSamplerCommand();

#endif
