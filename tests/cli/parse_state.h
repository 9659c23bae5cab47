#ifndef LOBESCOPE_TESTS_CLI_PARSE_STATE_H
#define LOBESCOPE_TESTS_CLI_PARSE_STATE_H

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/state_options.h"

// The state options of a command line as a subcommand parses them (CLI11 with the state
// table), then applied to a start viewer made without GL.
struct parsedState {
    stateArgs args;
    std::shared_ptr<camera> cam;  // null on error
    std::string error;            // CLI11's message or the state's
};

inline parsedState parseState(std::vector<std::string> args) {
    CLI::App app;
    parsedState out;
    addStateOptions(app, out.args);
    std::reverse(args.begin(), args.end());  // CLI11 takes the vector last argument first
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        out.error = e.what();
        return out;
    }
    out.cam = newStateViewer(out.args, out.error);
    return out;
}

#endif
