// lobescope-cli tabulate: the current material at every bin centre, as a measured file.

#include <CLI/CLI.hpp>

#include "brdf/merl_tabulate.h"
#include "cli/command.h"
#include "cli/compare_options.h"
#include "cli/output_file.h"

namespace {

class tabulateCommand : public command {
  public:
    std::string output;

    void addOptions(CLI::App& app) override {
        app.add_option("-o,--output", output,
                       "the file to write (35 MB), e.g. phong.binary; not standard output")
            ->type_name("FILE")
            ->required();
        app.footer(
            "The MERL binary format: the header 90 90 180, then the red, green and blue blocks "
            "of 1,458,000 doubles each, the same BRDF value in all three (stored x 1500, "
            "x 1500/1.15 and x 1500/1.66), bins whose centre pair lies below the surface "
            "stored as unmeasured (-1). Read it back with --merl.");
    }

    int check() override {
        std::string error;
        // The file holds the material's own fr: no weight, log or second material applies.
        if (!noDisplayOptions(state, "tabulate", error)) return usageError(error);
        if (output == "-")
            return usageError("--output '-': a measured file is binary; give a file name");
        return checkState();
    }

    std::vector<std::string> outputs() const override { return {output}; }

    int run() override {
        std::string error;
        stateStatus status;
        const stateViewer cam = newStateViewer(state, files, status);
        if (!cam) return reportState(status);
        const std::vector<unsigned char> bytes = tabulateMerl(*cam->currentModel, error);
        if (bytes.empty()) return failure("cannot tabulate: " + error + "; nothing was written");
        if (!writeOutput(output, bytes.data(), bytes.size(), error)) return failure(error);
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeTabulateCommand() {
    return std::make_unique<tabulateCommand>();
}
