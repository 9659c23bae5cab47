#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>

#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/render_frame.h"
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
                       "the PNG file ('-': standard output); with --sweep a directory for one "
                       "file per step (its last component is created when missing)");
        app.add_option("--sweep", sweepText,
                       "NAME=FROM:TO:STEP: one picture per step of a state value (incident, "
                       "cut, cone, scale, turn, tilt, distance or a parameter name), named "
                       "NAME-INDEX_VALUE.png, e.g. incident-003_30.png, cut-000_-90.png, so "
                       "that they sort in the sweep's order; at most 1000; all of them are "
                       "written or none");
        app.footer(
            "A picture is at most the headless context's drawing limit (EGL's largest pbuffer, "
            "4096x4096 with Mesa's software rasteriser): a larger --size is refused before any "
            "work, with the limit named.");
    }

    int check() override {
        std::string error;
        if (!readPanel(panelText, panel_))
            return usageError("--panel '" + panelText + "': expected one of left|right|both");
        int width = 0, height = 0;
        if (sweepText.empty()) {
            if (!checkStateArgs(state, error, &width, &height)) return usageError(error);
            if (output.empty()) return usageError("--output FILE.png is required");
            return refuseBeyondDrawingLimit(width, height);
        }
        if (!parseSweep(sweepText, plan_, error)) return usageError(error);
        if (output.empty() || output == "-") return usageError("--sweep needs --output DIRECTORY");
        // Every step's state is checked before anything is read or drawn.
        for (std::size_t k = 0; k < plan_.values.size(); ++k) {
            stateArgs args;
            if (!sweepStepArgs(state, plan_, k, args, error)) return usageError(error);
            if (!checkStateArgs(args, error, &width, &height))
                return usageError("--sweep step " + plan_.name + "=" + plan_.values[k] + ": " +
                                  error);
        }
        return refuseBeyondDrawingLimit(width, height);
    }

    std::vector<std::string> outputs() const override {
        if (sweepText.empty()) return {output};
        std::vector<std::string> paths;
        for (const std::string& name : plan_.fileNames) paths.push_back(output + "/" + name);
        return paths;
    }

    int run() override {
        // As in the viewer: the rasteriser's per-frame buffers, and the pictures read back,
        // stay in the process instead of being mapped and zeroed afresh for every frame.
        keepFrameMemoryMapped();
        std::string error;
        if (sweepText.empty()) {
            const stateViewer cam = newStateViewer(state, error);
            if (!cam) return stateError(error);
            return renderOne(*cam, panel_, output);
        }
        std::vector<stateViewer> steps;
        for (std::size_t k = 0; k < plan_.values.size(); ++k) {
            stateArgs args;
            sweepStepArgs(state, plan_, k, args, error);
            stateViewer cam = newStateViewer(args, error);
            if (!cam)
                return stateError("--sweep step " + plan_.name + "=" + plan_.values[k] + ": " +
                                  error);
            steps.push_back(std::move(cam));
        }
        // A missing last component is made, and taken away again when the sweep fails, so
        // that a failed sweep leaves the file system as it found it.
        bool made = false;
        struct stat st;
        if (::stat(output.c_str(), &st) != 0) {
            if (errno != ENOENT || ::mkdir(output.c_str(), 0777) != 0)
                return failure("cannot write into " + output + ": " + std::strerror(errno));
            made = true;
        } else if (!S_ISDIR(st.st_mode)) {
            return failure("cannot write into " + output + ": " + std::strerror(ENOTDIR));
        }
        const int status = drawSweep(steps);
        if (status != exitOk && made) ::rmdir(output.c_str());
        return status;
    }

  private:
    renderPanel panel_ = renderPanel::both;
    sweepPlan plan_;

    // The frames are drawn here, on the thread whose context is current, and each is encoded
    // and written to a complete temporary file by a worker while the next one draws (flushed
    // to the disk there too, which costs the drawing nothing). Only when every picture is
    // complete are they renamed into place, so a sweep leaves all its pictures or none: a
    // failure stops the drawing, removes every temporary and names the first step that
    // failed, and older pictures of the same names stay as they were.
    int drawSweep(const std::vector<stateViewer>& steps) {
        outputBatch batch;
        pictureQueue queue(pictureQueue::defaultWorkers(),
                           [&](std::size_t k, const rgbImage& picture, std::string& error) {
                               const std::string path = output + "/" + plan_.fileNames[k];
                               const std::vector<unsigned char> png = encodePng(picture, error);
                               if (png.empty()) {
                                   error = "cannot render " + path + ": " + error;
                                   return false;
                               }
                               return batch.add(path, png.data(), png.size(), error);
                           });
        std::string error;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            rgbImage picture = renderPanelFrame(*steps[k], panel_, error);
            if (picture.rgb.empty()) {
                const std::string path = output + "/" + plan_.fileNames[k];
                std::string ignored;
                queue.finish(ignored);
                return failure("cannot render " + path + ": " + error);
            }
            if (!queue.submit(k, std::move(picture))) break;
        }
        if (!queue.finish(error) || !batch.commit(error)) return failure(error);
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeRenderCommand() {
    return std::make_unique<renderCommand>();
}
