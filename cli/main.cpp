// lobescope-cli: the viewer's views as data, pictures and a viewer started in a given state.

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "cli/command.h"
#include "cli/measured_option.h"
#include "cli/output_file.h"
#include "headless/context.h"
#include "math/one_line.h"

#ifndef LOBESCOPE_VERSION
#define LOBESCOPE_VERSION "unknown"
#endif

const std::vector<commandEntry>& commandTable() {
    static const std::vector<commandEntry> table = {
        {"albedo",
         "write the directional albedo over incident angles (and light azimuths) as CSV, and a "
         "plot",
         makeAlbedoCommand},
        {"check", "report a model's health: albedo, reciprocity, non-finite or negative values",
         makeCheckCommand},
        {"fit", "fit a model's parameters to the state's measured file or model, with the error",
         makeFitCommand},
        {"models",
         "list every model with its formula, source and parameters (text, JSON, Markdown)",
         makeModelsCommand},
        {"render", "write a PNG picture of the window in a state, or one per step of a sweep",
         makeRenderCommand},
        {"sampler",
         "test the model's importance sampler against its own density (chi-square), with its "
         "efficiency",
         makeSamplerCommand},
        {"samples", "write the numbers behind a view: plot samples as CSV, the lobe as OBJ or PLY",
         makeSamplesCommand},
        {"tabulate",
         "write the current material at every bin centre as a measured file (MERL binary)",
         makeTabulateCommand},
        {"view", "open the interactive viewer in a state (needs an X display)", makeViewCommand},
    };
    return table;
}

namespace {

void report(const std::string& message) {
    std::cerr << "lobescope-cli: " << oneLine(message) << "\n";
}

// What went to standard output through the C++ streams (the help, a report) reaches it here or
// the run fails: a full disk or a closed descriptor is not a success.
int flushedStandardOutput(int status) {
    std::cout.flush();
    if (std::fflush(stdout) == 0 && std::cout) return status;
    const int err = errno;
    report(std::string("cannot write to standard output: ") + std::strerror(err));
    return exitFailure;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int refuseOutputOverInput(const command& cmd) {
    std::vector<std::string> inputs = inputFiles(cmd.state);
    for (const std::string& in : cmd.inputs()) inputs.push_back(in);
    return refuseOutputsOver(cmd.outputs(), inputs);
}

}  // namespace

// An output that is one of the inputs (the same file by device and inode, through links or as
// a second hard link) would replace what is about to be read.
int refuseOutputsOver(const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs) {
    for (const std::string& out : outputs) {
        if (out.empty() || out == "-") continue;
        std::string path;
        int err = 0;
        if (!resolveOutputTarget(out, path, err)) continue;  // reported when it is written
        for (const std::string& in : inputs) {
            if (sameFile(path, in))
                return usageError("output " + out + " is the same file as the input " + in +
                                  "; it would be replaced before it is read");
        }
    }
    return exitOk;
}

namespace {

// CLI11 reads "--name=" as "--name" with no value yet and takes the next word for it, so that
// "--plot= --start=n=inf" plotted into a file named "--start=n=inf" and lost the start. Each
// such word of an option that takes a value becomes the option and an empty value, which is
// then refused as any other bad value is. The words come back reversed, as CLI11 parses them.
// sub is the subcommand argv names, or null.
std::vector<std::string> keepEmptyValues(const CLI::App* sub, int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {  // what follows is no option
            words.insert(words.end(), argv + i, argv + argc);
            break;
        }
        const CLI::Option* option = nullptr;
        // "--name=", and "-o=", which CLI11 would take as the value "=".
        const bool named = word.size() > 3 && word.compare(0, 2, "--") == 0;
        const bool letter = word.size() == 3 && word[0] == '-' && word[1] != '-';
        if (sub && (named || letter) && word.back() == '=')
            option = sub->get_option_no_throw(word.substr(0, word.size() - 1));
        if (option && option->get_items_expected_max() > 0) {
            words.push_back(word.substr(0, word.size() - 1));
            words.emplace_back();
        } else {
            words.push_back(word);
        }
    }
    return {words.rbegin(), words.rend()};
}

// The first option of sub given an empty value, or null. Files first: an empty path would
// pass for no file at all (standard output, no plot, no model file), so it is refused before
// the command's own checks, which might read an absent file as a missing required one.
const CLI::Option* emptyValue(const CLI::App& sub, bool files) {
    for (const CLI::Option* option : sub.get_options()) {
        if (option->get_items_expected_max() == 0) continue;  // a flag
        if (files && option->get_type_name() != "FILE" && option->get_type_name() != "PATH")
            continue;
        for (const std::string& value : option->results())
            if (value.empty()) return option;
    }
    return nullptr;
}

// Every other option's own check refuses an empty value as any value that does not parse, and
// names the accepted range; one that took it for "not given" is refused here after those
// checks, with what its help says it takes.
int refuseEmptyValue(const CLI::App& sub, bool files) {
    const CLI::Option* option = emptyValue(sub, files);
    if (!option) return exitOk;
    const std::string type = option->get_type_name();
    const std::string expected = type == "FILE"   ? "the path of a file"
                                 : type == "PATH" ? "a path"
                                 : type == "TEXT"
                                     ? "a value (see lobescope-cli " + sub.get_name() + " --help)"
                                     : type;
    return usageError(option->get_name() + " '': expected " + expected);
}

}  // namespace

int usageError(const std::string& message) {
    report(message);
    return exitUsage;
}

int failure(const std::string& message) {
    report(message);
    return exitFailure;
}

int refuseBeyondDrawingLimit(int width, int height, const std::string& option) {
    int maxWidth = 0, maxHeight = 0;
    std::string reason;
    if (!headlessDrawingLimit(maxWidth, maxHeight, reason)) return exitOk;
    if (width <= maxWidth && height <= maxHeight) return exitOk;
    return usageError(option + " " + std::to_string(width) + "x" + std::to_string(height) +
                      ": beyond this machine's drawing limit, " + std::to_string(maxWidth) + "x" +
                      std::to_string(maxHeight) + " pixels (samples, which draws nothing, takes " +
                      "up to " + std::to_string(maxWindowSide) + ")");
}

int command::checkState() {
    return reportState(checkStateArgs(state, files));
}

int reportState(const stateStatus& status, const std::string& prefix) {
    if (status.ok()) return exitOk;
    const std::string message = prefix + status.message;
    return status.what == stateStatus::kind::failure ? failure(message) : usageError(message);
}

int main(int argc, char** argv) {
    removeTemporariesOnSignals();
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
        const CLI::App* named = nullptr;
        for (const auto& [sub, cmd] : commands)
            if (argc > 1 && sub->get_name() == argv[1]) named = sub;
        std::vector<std::string> words = keepEmptyValues(named, argc, argv);
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        // Help and version are what was asked for: on standard output, status 0.
        if (e.get_exit_code() == 0) return flushedStandardOutput(app.exit(e, std::cout, std::cerr));
        return usageError(std::string(e.what()) + " (see lobescope-cli --help)");
    }
    for (auto& [sub, cmd] : commands) {
        if (!sub->parsed()) continue;
        // The whole command line first (status 2), before any file is read; then the files
        // the state names (status 1 when one is bad), so that a bad file is a failure like any
        // other and nothing is written; then the work.
        if (const int status = refuseEmptyValue(*sub, true); status != exitOk) return status;
        if (const int status = cmd->check(); status != exitOk) return status;
        if (const int status = refuseEmptyValue(*sub, false); status != exitOk) return status;
        if (const int status = refuseOutputOverInput(*cmd); status != exitOk) return status;
        if (const int status = reportState(prepareMeasured(cmd->state, cmd->files))) return status;
        return flushedStandardOutput(cmd->run());
    }
    return usageError("no subcommand given (see lobescope-cli --help)");
}
