/*
 * Writes the numbers behind one of the viewer's plots as CSV, or the 3D lobe as an OBJ or PLY
 * mesh. addOptions ties the options to fields, check() tests them against the chosen plot, and
 * run() works out the view state, builds the whole output as one string and writes it last. A step
 * or cell count of 0 is passed on to mean the view's own sampling. Values found not to be finite
 * stop the command before the output is touched.
 */
#include <CLI/CLI.hpp>
#include <cmath>

#include "cli/command.h"
#include "cli/lobe_mesh.h"
#include "cli/output_file.h"
#include "cli/output_format.h"
#include "cli/samples_csv.h"
#include "cli/state_values.h"
#include "core/views.h"
#include "math/number_text.h"

namespace {

bool finite(const lobeMesh& mesh) {
    for (const pVect& p : mesh.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

// The step as the decimal given, in double: 0.01 is then a hundredth to double precision and
// -90 + 18000 steps lands on 90. The text is read as every number option is.
bool readStep(const std::string& text, double& step) {
    // Read into a local first, so that step keeps its value when the text is refused.
    double read = 0;
    // Written as a negated range so that nan is refused too, since each comparison with it is
    // false. The two limits themselves pass.
    if (!readDouble(text, read) || !(read >= minStepDeg && read <= maxStepDeg)) return false;
    step = read;
    return true;
}

class samplesCommand : public command {
  public:
    std::string plot, format, output, stepText, normalsText = "surface", upText = "z";
    // 0 stands for not given. check() tests the range only when the option is present, so --cells
    // 0 on the command line is refused while this default is not.
    int cells = 0;
    double step = 0;     // read by check
    std::string chosen;  // the lobe's format, chosen by check

    void addOptions(CLI::App& app) override {
        app.add_option(
               "--plot", plot,
               "what to write: cut (the cut-plane plot, 91 rows), cylinder (the cylinder "
               "plot, 360 rows), disk (one row per hemisphere-disk cell), halfdiff (the "
               "theta_h curve's 91 rows, then the theta_d curve's), slice (one row per "
               "cell of the theta_h x theta_d image), polar (the cut plane, as cut), sphere "
               "(one row per pixel on the lit sphere), lobe (the 3D lobe's mesh)")
            ->required();
        app.add_option("--format", format,
                       "csv for every plot but lobe (the default, any file name); obj or ply "
                       "for lobe, which the name's extension chooses (--format must agree; "
                       "standard output: obj unless given)");
        app.add_option("-o,--output", output, "output file; '-' or none: standard output")
            ->type_name("FILE");
        app.add_option("--step", stepText,
                       "cut, polar and cylinder: degrees between samples, in [0.01, 90] (default "
                       "the view's own: 2 for cut and polar, 1 for cylinder)")
            ->type_name("DEG");
        app.add_option(
               "--cells", cells,
               "disk: cells across the disk's diameter, in [1, 1000] (default the "
               "view's own 4-pixel cells); slice: cells across each axis, in [1, 1000] "
               "(default the view's own 90); sphere: pixels across the sphere, in [1, 2048] "
               "(default the view's own)")
            ->type_name("N");
        app.add_option("--normals", normalsText,
                       "lobe: surface (the mesh's own, area-weighted face normals; the default) "
                       "or direction (the outgoing directions, the 3D view's look)");
        app.add_option("--up", upText,
                       "lobe: z (the project's frame, +z the surface normal; the default) or y "
                       "(turned for tools that take +y as up)");
        // Keeps a reference to app, so the parser must live as long as the command asks it. It
        // tells an option given with its default value from one left out, which the fields alone
        // cannot.
        given = [&app](const char* name) { return app.count(name) > 0; };
    }

    int check() override {
        const bool lobe = plot == "lobe";
        if (!lobe && plot != "cut" && plot != "cylinder" && plot != "disk" && plot != "halfdiff" &&
            plot != "slice" && plot != "polar" && plot != "sphere")
            return usageError(
                "--plot '" + plot +
                "': expected one of cut|cylinder|disk|halfdiff|slice|polar|sphere|lobe");
        std::string error;
        // The fit is tested before the values: --step 500 with a disk plot is told that --step
        // does not belong there, not that 500 is out of range.
        if (!optionsFitPlot(error)) return usageError(error);
        if (!stepText.empty() && !readStep(stepText, step))
            return usageError("--step '" + stepText + "': expected degrees in [0.01, 90]");
        // The limit depends on the plot: by the ranges in the help, --cells 1500 is accepted for
        // sphere and refused for disk and slice.
        const int mostCells = plot == "sphere" ? maxSphereCells : maxDiskCells;
        if (given("--cells") && (cells < 1 || cells > mostCells))
            return usageError("--cells '" + std::to_string(cells) + "': expected [1, " +
                              std::to_string(mostCells) + "]");
        if (normalsText != "surface" && normalsText != "direction")
            return usageError("--normals '" + normalsText + "': expected surface|direction");
        if (upText != "z" && upText != "y")
            return usageError("--up '" + upText + "': expected z|y");
        // The two cases share one test. For lobe, chooseFormat also fills chosen, so -o a.ply
        // gives ply and standard output without --format gives obj; for the other plots the file
        // name has no say and --format is either absent or csv.
        if (lobe ? !chooseFormat(output, format, {"obj", "ply"}, "obj", chosen, error)
                 : !format.empty() && format != "csv") {
            return usageError(lobe ? error
                                   : "--format '" + format + "': the " + plot +
                                         " samples are written as csv");
        }
        for (const auto& option : state.given)
            if (lobe && (option.first == "compare-model" || option.first == "compare-merl"))
                return usageError(
                    "--plot lobe writes the current material's lobe alone; material B "
                    "(--compare-model, --compare-merl) goes with the other plots");
        return checkState();
    }

    std::vector<std::string> outputs() const override { return {output}; }

    int run() override {
        std::string error;
        viewState s;
        if (!viewStateOf(state, files, s, error)) return failure(error);
        session ses;
        // The data hold the scale the views would show: auto is worked out once, here.
        if (s.autoScale) s.scale = autoScaleOf(s, ses);
        // s.scale is fixed from here on, and the tables and the mesh are all built from that one
        // number.
        s.autoScale = false;
        const bool lobe = plot == "lobe";

        std::string text;
        // check() let only the known names through, so exactly one of these cases applies and text
        // is filled once.
        if (plot == "cut") text = csvText(cutTable(s, ses, step));
        if (plot == "cylinder") text = csvText(cylinderTable(s, ses, step));
        if (plot == "disk") text = csvText(diskTable(s, ses, cells));
        if (plot == "halfdiff") text = csvText(halfDiffTable(s, ses));
        if (plot == "slice") text = csvText(sliceTable(s, ses, cells));
        if (plot == "polar") text = csvText(polarTable(s, ses, step));
        if (plot == "sphere") text = csvText(sphereTable(s, ses, cells));
        if (lobe) {
            const lobeMesh mesh = lobeMeshOf(
                s, ses, normalsText == "direction" ? meshNormals::direction : meshNormals::surface,
                upText == "y" ? meshUp::y : meshUp::z);
            // OBJ and PLY readers do not take "inf" or "nan".
            if (!finite(mesh))
                return failure(
                    "the lobe of this state has points that are not "
                    "finite numbers; nothing was written");
            text = chosen == "ply" ? plyText(mesh) : objText(mesh);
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

  private:
    // Set by addOptions, which must run before check(): calling an empty std::function throws.
    std::function<bool(const char*)> given;

    // Each sampling option belongs to some plots; elsewhere it would change nothing.
    bool optionsFitPlot(std::string& error) const {
        // fits is worked out for the current plot, and plots is the text for the message: --cells
        // with a cut plot gives "--cells goes with --plot disk, slice and sphere, not cut". A new
        // sampling option needs a row here, or it is accepted with every plot.
        const struct {
            const char* option;
            bool fits;
            const char* plots;
        } rules[] = {
            {"--step", plot == "cut" || plot == "cylinder" || plot == "polar",
             "cut, cylinder and polar"},
            {"--cells", plot == "disk" || plot == "slice" || plot == "sphere",
             "disk, slice and sphere"},
            {"--normals", plot == "lobe", "lobe"},
            {"--up", plot == "lobe", "lobe"},
        };
        for (const auto& r : rules) {
            if (given(r.option) && !r.fits) {
                error = std::string(r.option) + " goes with --plot " + r.plots + ", not " + plot;
                return false;
            }
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<command> makeSamplesCommand() {
    return std::make_unique<samplesCommand>();
}
