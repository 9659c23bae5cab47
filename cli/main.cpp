// lobescope-cli: the viewer's views as data, pictures and a viewer started in a given state.

#include <CLI/CLI.hpp>
#include <iostream>
#include <utility>

#include "cli/command.h"
#include "cli/compare_options.h"
#include "cli/measured_option.h"
#include "cli/model_file_option.h"

#ifndef LOBESCOPE_VERSION
#define LOBESCOPE_VERSION "unknown"
#endif

const std::vector<commandEntry>& commandTable() {
    static const std::vector<commandEntry> table = {
        {"albedo", "write the directional albedo over incident angles as CSV, and a plot",
         makeAlbedoCommand},
        {"check", "report a model's health: albedo, reciprocity, non-finite or negative values",
         makeCheckCommand},
        {"render", "write a PNG picture of the window in a state, or one per step of a sweep",
         makeRenderCommand},
        {"samples", "write the numbers behind a view: plot samples as CSV, the lobe as OBJ or PLY",
         makeSamplesCommand},
        {"tabulate",
         "write the current material at every bin centre as a measured file (MERL binary)",
         makeTabulateCommand},
        {"view", "open the interactive viewer in a state (needs an X display)", makeViewCommand},
    };
    return table;
}

int usageError(const std::string& message) {
    std::cerr << "lobescope-cli: " << message << "\n";
    return exitUsage;
}

int failure(const std::string& message) {
    std::cerr << "lobescope-cli: " << message << "\n";
    return exitFailure;
}

int stateError(const std::string& message) {
    return stateFailedOnInput() ? failure(message) : usageError(message);
}

int main(int argc, char** argv) {
    addCompareOptions();
    addModelFileOptions();
    CLI::App app("Lobescope's companion: the views of a reflectance model as data and pictures.",
                 "lobescope-cli");
    app.set_version_flag("--version", "lobescope-cli " LOBESCOPE_VERSION);
    app.require_subcommand(1, 1);

    std::vector<std::pair<CLI::App*, std::unique_ptr<command>>> commands;
    for (const commandEntry& entry : commandTable()) {
        CLI::App* sub = app.add_subcommand(entry.name, entry.summary);
        std::unique_ptr<command> cmd = entry.make();
        addStateOptions(*sub, cmd->state);
        cmd->addOptions(*sub);
        commands.emplace_back(sub, std::move(cmd));
    }

    // CLI11 reports a misspelt subcommand as a missing one; name it instead.
    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        std::string names;
        for (const commandEntry& entry : commandTable()) {
            known = known || std::string(argv[1]) == entry.name;
            names += (names.empty() ? "" : ", ") + std::string(entry.name);
        }
        if (!known)
            return usageError("unknown subcommand '" + std::string(argv[1]) +
                              "'; expected one of " + names + " (see lobescope-cli --help)");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version are what was asked for: on standard output, status 0.
        if (e.get_exit_code() == 0) return app.exit(e, std::cout, std::cerr);
        return usageError(std::string(e.what()) + " (see lobescope-cli --help)");
    }
    for (auto& [sub, cmd] : commands) {
        if (!sub->parsed()) continue;
        // A measured file is read before the command runs, so that a bad one is a failure
        // (status 1) like any other file, and nothing is written.
        std::string error;
        const int status = prepareMeasured(cmd->state, error);
        if (status == exitUsage) return usageError(error);
        if (status != exitOk) return failure(error);
        return cmd->run();
    }
    return usageError("no subcommand given (see lobescope-cli --help)");
}
