#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>

#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/sweep.h"
#include "headless/picture_queue.h"
#include "headless/png_codec.h"
#include "headless/render_png.h"
#include "viewer/allocator.h"

namespace {

bool readPanel(const std::string& text, renderPanel& panel) {
    const struct {
        const char* name;
        renderPanel panel;
    } panels[] = {
        {"left", renderPanel::left}, {"right", renderPanel::right}, {"both", renderPanel::both}};
    for (const auto& p : panels) {
        if (text == p.name) {
            panel = p.panel;
            return true;
        }
    }
    return false;
}

int renderOne(camera& cam, renderPanel panel, const std::string& path) {
    std::string error;
    const std::vector<unsigned char> png = renderPng(cam, panel, error);
    if (png.empty()) return failure("cannot render " + path + ": " + error);
    if (!writeOutput(path, png.data(), png.size(), error)) return failure(error);
    return exitOk;
}

class renderCommand : public command {
  public:
    std::string panelText = "both", output, sweepText;

    void addOptions(CLI::App& app) override {
        app.add_option("--panel", panelText,
                       "what the picture shows: left (the plots or the 3D view), right (the "
                       "disk and the text) or both, the whole window (default both)");
        app.add_option("-o,--output", output,
                       "the PNG file ('-': standard output); with --sweep an existing directory "
                       "for one file per step");
        app.add_option("--sweep", sweepText,
                       "NAME=FROM:TO:STEP: one picture per step of a state value (incident, "
                       "cut, cone, scale, turn, tilt, distance or a parameter name), named "
                       "NAME-VALUE.png, e.g. incident-030.png, cut-m045.png; at most 1000");
    }

    int run() override {
        // As in the viewer: the rasteriser's per-frame buffers, and the pictures read back,
        // stay in the process instead of being mapped and zeroed afresh for every frame.
        keepFrameMemoryMapped();
        std::string error;
        renderPanel panel;
        if (!readPanel(panelText, panel))
            return usageError("--panel '" + panelText + "': expected one of left|right|both");
        if (sweepText.empty()) {
            camera* cam = newStateViewer(state, error);
            if (!cam) return stateError(error);
            if (output.empty()) return usageError("--output FILE.png is required");
            return renderOne(*cam, panel, output);
        }
        return runSweep(panel);
    }

    int runSweep(renderPanel panel) {
        std::string error;
        sweepPlan plan;
        if (!parseSweep(sweepText, plan, error)) return usageError(error);
        if (output.empty() || output == "-")
            return usageError("--sweep needs --output DIRECTORY, an existing directory");
        // Every step's state is checked before the first picture is drawn.
        std::vector<camera*> steps;
        for (std::size_t k = 0; k < plan.values.size(); ++k) {
            stateArgs args;
            if (!sweepStepArgs(state, plan, k, args, error)) return usageError(error);
            camera* cam = newStateViewer(args, error);
            if (!cam)
                return stateError("--sweep step " + plan.name + "=" + plan.values[k] + ": " +
                                  error);
            steps.push_back(cam);
        }
        struct stat st;
        if (::stat(output.c_str(), &st) != 0)
            return failure("cannot write into " + output + ": " + std::strerror(errno));
        if (!S_ISDIR(st.st_mode))
            return failure("cannot write into " + output + ": " + std::strerror(ENOTDIR));
        return drawSweep(panel, plan, steps);
    }

    // The frames are drawn here, on the thread whose context is current, and each is encoded
    // and written by a worker while the next one draws. Each file is still complete before it
    // is renamed into place, and flushed to the disk before that: on the workers the flush
    // costs the drawing nothing, and a machine that stops just after the sweep leaves whole
    // pictures rather than empty files under their names. A failure stops the drawing; files
    // already being written are finished, and the message names the first step that failed.
    int drawSweep(renderPanel panel, const sweepPlan& plan, const std::vector<camera*>& steps) {
        pictureQueue queue(pictureQueue::defaultWorkers(),
                           [&](std::size_t k, const rgbImage& picture, std::string& error) {
                               const std::string path = output + "/" + plan.fileNames[k];
                               const std::vector<unsigned char> png = encodePng(picture, error);
                               if (png.empty()) {
                                   error = "cannot render " + path + ": " + error;
                                   return false;
                               }
                               return writeFileAtomically(path, png.data(), png.size(), error);
                           });
        std::string error;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            rgbImage picture = renderPanelFrame(*steps[k], panel, error);
            if (picture.rgb.empty()) {
                const std::string path = output + "/" + plan.fileNames[k];
                std::string ignored;
                queue.finish(ignored);
                return failure("cannot render " + path + ": " + error);
            }
            if (!queue.submit(k, std::move(picture))) break;
        }
        if (!queue.finish(error)) return failure(error);
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeRenderCommand() {
    return std::make_unique<renderCommand>();
}
