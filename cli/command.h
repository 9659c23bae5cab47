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
// For a state that could not be applied (applyState): a failure when an input an option names
// could not be read (stateFailedOnInput), a usage error otherwise.
int stateError(const std::string& message);

// One subcommand. The state options are added to its App for it; addOptions adds its own.
// run is called after a successful parse and returns the exit status.
class command {
  public:
    stateArgs state;
    virtual ~command() {}
    virtual void addOptions(CLI::App& app) = 0;
    virtual int run() = 0;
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
std::unique_ptr<command> makeTabulateCommand();

#endif
