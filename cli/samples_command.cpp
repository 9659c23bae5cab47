#include <CLI/CLI.hpp>
#include <cmath>

#include "cli/command.h"
#include "cli/lobe_mesh.h"
#include "cli/output_file.h"
#include "cli/samples_csv.h"

namespace {

bool finite(const lobeMesh& mesh) {
    for (const pVect& p : mesh.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

class samplesCommand : public command {
  public:
    std::string plot, format, output;

    void addOptions(CLI::App& app) override {
        app.add_option("--plot", plot,
                       "what to write: cut (the cut-plane plot, 91 rows), cylinder (the cylinder "
                       "plot, 360 rows), disk (one row per hemisphere-disk cell), lobe (the 3D "
                       "lobe's mesh)")
            ->required();
        app.add_option("--format", format,
                       "csv for cut, cylinder and disk (the default); obj or ply for lobe "
                       "(default obj)");
        app.add_option("-o,--output", output, "output file; '-' or none: standard output");
    }

    int check() override {
        const bool lobe = plot == "lobe";
        if (!lobe && plot != "cut" && plot != "cylinder" && plot != "disk")
            return usageError("--plot '" + plot + "': expected one of cut|cylinder|disk|lobe");
        if (lobe && !format.empty() && format != "obj" && format != "ply")
            return usageError("--format '" + format + "': the lobe is written as obj or ply");
        if (!lobe && !format.empty() && format != "csv")
            return usageError("--format '" + format + "': the " + plot +
                              " samples are written as csv");
        for (const auto& given : state.given)
            if (lobe && (given.first == "compare-model" || given.first == "compare-merl"))
                return usageError(
                    "--plot lobe writes the current material's lobe alone; material B "
                    "(--compare-model, --compare-merl) goes with --plot cut, cylinder or disk");
        return checkState();
    }

    std::vector<std::string> outputs() const override { return {output}; }

    int run() override {
        std::string error;
        const stateViewer cam = newStateViewer(state, error);
        if (!cam) return stateError(error);
        const bool lobe = plot == "lobe";

        std::string text;
        if (plot == "cut") text = cutPlaneCsv(*cam);
        if (plot == "cylinder") text = cylinderCsv(*cam);
        if (plot == "disk") text = areaDiskCsv(*cam);
        if (lobe) {
            const lobeMesh mesh = lobeMeshOf(*cam);
            // OBJ and PLY readers do not take "inf" or "nan".
            if (!finite(mesh))
                return failure(
                    "the lobe of this state has points that are not "
                    "finite numbers; nothing was written");
            text = format == "ply" ? plyText(mesh) : objText(mesh);
        }
        // A value beyond the float range (a scale times a huge fr) is not a number to write.
        const std::size_t rows = text.find('\n');
        if (!lobe && (text.find("inf", rows) != std::string::npos ||
                      text.find("nan", rows) != std::string::npos))
            return failure("the " + plot +
                           " samples of this state hold values beyond the float range (inf or "
                           "nan); nothing was written");
        if (!writeOutput(output, text, error)) return failure(error);
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeSamplesCommand() {
    return std::make_unique<samplesCommand>();
}
