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
    bool averageAzimuth = false;

    void addOptions(CLI::App& app) override {
        app.add_option("-o,--output", output,
                       "the file to write (35 MB), e.g. phong.binary; not standard output")
            ->type_name("FILE")
            ->required();
        app.add_flag("--average-azimuth", averageAzimuth,
                     "tabulate a material that is not isotropic as its mean over 360 turns "
                     "about the normal, one a degree");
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
        brdf& model = *cam->currentModel;
        // A table's bins hold no azimuth of the half vector: it can only hold a material that
        // is the same at every turn about the normal, or such a material's mean.
        if (!model.isotropic() && !averageAzimuth)
            return usageError("tabulate: " + anisotropyReason(model) +
                              "; a MERL table is isotropic (use --average-azimuth)");
        const std::vector<unsigned char> bytes =
            tabulateMerl(model, error, averageAzimuth ? 360 : 1);
        if (bytes.empty()) return failure("cannot tabulate: " + error + "; nothing was written");
        if (!writeOutput(output, bytes.data(), bytes.size(), error)) return failure(error);
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeTabulateCommand() {
    return std::make_unique<tabulateCommand>();
}
