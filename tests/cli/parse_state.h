#ifndef LOBESCOPE_TESTS_CLI_PARSE_STATE_H
#define LOBESCOPE_TESTS_CLI_PARSE_STATE_H

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/state_options.h"

// The state options of a command line as a subcommand parses them (CLI11 with the state
// table), then applied to a start viewer made without GL. Each parse reads its files afresh
// unless it is given the files of another, as one command's viewers share them.
struct parsedState {
    stateArgs args;
    std::shared_ptr<stateFiles> files;
    std::shared_ptr<stateViewer> viewer;  // null on error
    std::shared_ptr<camera> cam;          // the viewer's camera, null on error
    stateStatus status;                   // the state's, when CLI11 took the line
    std::string error;                    // CLI11's message or the state's
};

inline parsedState parseState(std::vector<std::string> args,
                              std::shared_ptr<stateFiles> files = nullptr) {
    CLI::App app;
    parsedState out;
    out.files = files ? files : std::make_shared<stateFiles>();
    addStateOptions(app, out.args);
    std::reverse(args.begin(), args.end());  // CLI11 takes the vector last argument first
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        out.error = e.what();
        return out;
    }
    stateViewer viewer = newStateViewer(out.args, *out.files, out.status);
    out.error = out.status.message;
    if (!viewer) return out;
    out.viewer = std::make_shared<stateViewer>(std::move(viewer));
    out.cam = std::shared_ptr<camera>(out.viewer, out.viewer->cam.get());
    return out;
}

#endif
