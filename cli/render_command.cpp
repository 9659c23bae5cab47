/*
 * Draws the viewer's window for a given state into a PNG, or a sweep of states into a directory of
 * PNG files. check() settles the options, the sweep plan and the picture size before anything is
 * drawn, and run() relies on what it left in panel_ and plan_. A single picture goes through
 * renderOne; a sweep builds all its viewers first and hands them to drawSweep. The pictures carry
 * the command line that draws them, which --from-png reads back through stateFromPicture to draw
 * the same state again.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brdf/input_file.h"
#include "cli/command.h"
#include "cli/measured_option.h"
#include "cli/output_file.h"
#include "cli/output_format.h"
#include "cli/state_text.h"
#include "cli/sweep.h"
#include "headless/picture_queue.h"
#include "headless/png_codec.h"
#include "headless/render_png.h"
#include "viewer/allocator.h"

namespace {

// The match is exact, case included, and panel is written only on a match.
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

#ifndef LOBESCOPE_VERSION
#define LOBESCOPE_VERSION "unknown"
#endif

// What each picture carries besides its pixels: the command line that draws it again.
std::vector<pngText> pictureTexts(const stateArgs& args, const std::string& panel) {
    // The panel is not part of stateArgs, so it is added as an extra option. stateFromPicture
    // looks for stateTextKey and expects this text to begin with lobescope-cli render, so the two
    // must change together.
    return {{stateTextKey, stateCommandLine("render", args, {{"--panel", panel}})},
            {softwareTextKey, "lobescope-cli " LOBESCOPE_VERSION}};
}

// The environment-lit sphere's estimated noise, for judging the samples a pixel: its line, or
// nothing for a picture without it.
std::string noiseLine(const camera& cam, renderPanel panel) {
    if (!cam.environment || cam.leftHalfView() != leftHalf::sphere || panel == renderPanel::right)
        return "";
    char line[128];
    // With an error of 0.01234 and 64 samples the line reads "noise: 0.01234 (mean relative
    // standard error, 64 samples a pixel)". Even the longest values stay under 90 characters, so
    // 128 bytes do not cut it.
    std::snprintf(line, sizeof line, "noise: %.4g (mean relative standard error, %zu samples a pixel)",
                  cam.environmentNoise(), cam.environmentSamples());
    return line;
}

int renderOne(camera& cam, renderPanel panel, const std::vector<pngText>& texts,
              const std::string& path) {
    std::string error;
    const rgbImage picture = renderPanelFrame(cam, panel, error);
    // An empty picture skips the encoder, so error still holds the drawing's reason; otherwise an
    // empty PNG means that the encoder failed. The one test below covers both.
    const std::vector<unsigned char> png =
        picture.rgb.empty() ? std::vector<unsigned char>() : encodePng(picture, error, texts);
    if (png.empty()) return failure("cannot render " + path + ": " + error);
    if (!writeOutput(path, png.data(), png.size(), error)) return failure(error);
    const std::string noise = noiseLine(cam, panel);
    // The noise goes to standard error, because with an output of "-" standard output carries the
    // PNG bytes.
    if (!noise.empty()) std::fprintf(stderr, "%s\n", noise.c_str());
    return exitOk;
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    inputFile in;
    openInputFile(path, in);
    if (in.kind) {
        error = "--from-png " + path + ": " + in.kind + ", not a PNG file";
        return false;
    }
    std::FILE* f = in ? fdopen(in.fd, "rb") : nullptr;
    if (!f) {
        // Two failures meet here: in is false when the open failed, with its code in in.error;
        // when in is true, fdopen failed and errno has the reason.
        error = "--from-png " + path + ": " + std::strerror(in ? errno : in.error);
        return false;
    }
    // The stream owns the descriptor from here on and fclose closes it; without the release, in
    // would still hold it as its own.
    in.release();
    unsigned char block[1 << 16];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    // fread returns 0 both at the end of the file and on an error, and only ferror tells them
    // apart. errno is read before fclose, which may change it.
    const bool ok = !std::ferror(f);
    if (!ok) error = "--from-png " + path + ": " + std::strerror(errno);
    std::fclose(f);
    return ok;
}

// The state a picture of render carries, read back as the options of a command line.
int stateFromPicture(const std::string& path, stateArgs& args, stateFiles& files,
                     std::string& panel) {
    std::string error;
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes, error)) return failure(error);
    std::vector<pngText> texts;
    if (!readPngText(bytes.data(), bytes.size(), texts, error))
        return failure("--from-png " + path + ": " + error);
    const pngText* line = nullptr;
    // The loop runs to the end, so of several texts with this key the last is used. line points
    // into texts, which must therefore stay unchanged.
    for (const pngText& t : texts)
        if (t.key == stateTextKey) line = &t;
    if (!line)
        return failure("--from-png " + path + ": the picture carries no '" +
                       std::string(stateTextKey) + "' text; it was not drawn by render");
    std::vector<std::string> words;
    const std::string bad = "--from-png " + path + ": its command line '" + line->text + "' ";
    if (!splitCommandLine(line->text, words, error)) return failure(bad + "has " + error);
    // The length is tested first, which keeps words[0], words[1] and the rend() - 2 below in
    // range.
    if (words.size() < 2 || words[0] != "lobescope-cli" || words[1] != "render")
        return failure(bad + "is not a render command");
    // A fresh parser that knows the state options and --panel alone, so a text with another
    // option, such as --output, fails to parse instead of being obeyed.
    CLI::App app;
    addStateOptions(app, args);
    app.add_option("--panel", panel);
    try {
        // CLI11 takes a vector of arguments last first, and rend() - 2 drops the first two words:
        // lobescope-cli render --panel left becomes {"left", "--panel"}.
        app.parse(std::vector<std::string>(words.rbegin(), words.rend() - 2));
    } catch (const CLI::ParseError& e) {
        return failure(bad + "does not parse: " + e.what());
    }
    const stateStatus status = prepareMeasured(args, files);
    if (!status.ok()) return failure("--from-png " + path + ": " + status.message);
    return exitOk;
}

// One class serves three modes: one picture, a sweep when sweepText is set, and a redraw when
// fromPng is set. An empty string stands for an option not given.
class renderCommand : public command {
  public:
    std::string panelText = "both", output, sweepText, format, fromPng;

    void addOptions(CLI::App& app) override {
        app.add_option("--panel", panelText,
                       "what the picture shows: left (the plots or the 3D view), right (the "
                       "disk and the text) or both, the whole window (default both)");
        app.add_option("-o,--output", output,
                       "the PNG file ('-': standard output); with --sweep a directory for one "
                       "file per step (its last component is created when missing)")
            ->type_name("PATH");
        app.add_option("--sweep", sweepText,
                       "NAME=FROM:TO:STEP: one picture per step of a state value (incident, "
                       "cut, cone, scale, turn, tilt, distance or a parameter name), named "
                       "NAME-INDEX_VALUE.png, e.g. incident-003_30.png, cut-000_-90.png, so "
                       "that they sort in the sweep's order; at most 1000; all of them are "
                       "written or none")
            ->type_name("NAME=FROM:TO:STEP");
        app.add_option("--format", format,
                       "png, the one format; needed only for a file name without the .png "
                       "extension")
            ->type_name("png");
        app.add_option("--from-png", fromPng,
                       "draw the state a picture of render carries again (its text chunk holds "
                       "the command line); takes no state options, --panel or --sweep")
            ->type_name("FILE");
        app.footer(
            "A picture is at most the headless context's drawing limit (EGL's largest pbuffer, "
            "4096x4096 with Mesa's software rasteriser): a larger --size is refused before any "
            "work, with the limit named.");
        subcommand = &app;
    }

    int check() override {
        std::string error;
        if (!readPanel(panelText, panel_))
            return usageError("--panel '" + panelText + "': expected one of left|right|both");
        if (!fromPng.empty()) return checkFromPng();
        int width = 0, height = 0;
        if (sweepText.empty()) {
            if (output.empty()) return usageError("--output FILE.png is required");
            std::string chosen;
            if (!chooseFormat(output, format, {"png"}, "png", chosen, error))
                return usageError(error);
            // checkStateArgs also gives the picture's width and height, so it has to run before
            // the drawing limit is tested.
            if (const int status = reportState(checkStateArgs(state, files, &width, &height)))
                return status;
            return refuseBeyondDrawingLimit(width, height);
        }
        // With a sweep, output is a directory and has no extension to follow, so --format is
        // simply either absent or png.
        if (!format.empty() && format != "png")
            return usageError("--format '" + format + "': expected png");
        if (!parseSweep(sweepText, plan_, error)) return usageError(error);
        if (output.empty() || output == "-") return usageError("--sweep needs --output DIRECTORY");
        // Every step's state is checked before anything is read or drawn.
        for (std::size_t k = 0; k < plan_.values.size(); ++k) {
            stateArgs args;
            if (!sweepStepArgs(state, plan_, k, args, error)) return usageError(error);
            if (const int status =
                    reportState(checkStateArgs(args, files, &width, &height), stepPrefix(k)))
                return status;
        }
        // Uses the size left by the last step. The values a sweep can change, as the --sweep help
        // lists them, do not include the size, so one test serves for the whole sweep.
        return refuseBeyondDrawingLimit(width, height);
    }

    // For a sweep the names come from plan_, so check() must have parsed it. drawSweep builds its
    // paths in the same way, and the two have to stay alike.
    std::vector<std::string> outputs() const override {
        if (sweepText.empty()) return {output};
        std::vector<std::string> paths;
        for (const std::string& name : plan_.fileNames) paths.push_back(output + "/" + name);
        return paths;
    }

    std::vector<std::string> inputs() const override {
        if (fromPng.empty()) return {};
        return {fromPng};
    }

    int run() override {
        // As in the viewer: the rasteriser's per-frame buffers, and the pictures read back,
        // stay in the process instead of being mapped and zeroed afresh for every frame.
        keepFrameMemoryMapped();
        if (!fromPng.empty()) return runFromPng();
        stateStatus status;
        if (sweepText.empty()) {
            const stateViewer cam = newStateViewer(state, files, status);
            if (!cam) return reportState(status);
            return renderOne(*cam, panel_, pictureTexts(state, panelText), output);
        }
        // Every viewer is built before drawSweep makes the directory, so a step whose state cannot
        // be loaded ends the run with nothing created. steps, stepTexts and the plan's fileNames
        // share the index k.
        std::vector<stateViewer> steps;
        for (std::size_t k = 0; k < plan_.values.size(); ++k) {
            stateArgs args;
            std::string error;
            // The result is not tested: check() made the same call for each k and stopped on a
            // failure.
            sweepStepArgs(state, plan_, k, args, error);
            stateViewer cam = newStateViewer(args, files, status);
            if (!cam) return reportState(status, stepPrefix(k));
            steps.push_back(std::move(cam));
            stepTexts.push_back(pictureTexts(args, panelText));
        }
        return drawSweep(steps);
    }

  private:
    CLI::App* subcommand = nullptr;  // asked which options were given
    renderPanel panel_ = renderPanel::both;
    sweepPlan plan_;
    std::vector<std::vector<pngText>> stepTexts;

    std::string stepPrefix(std::size_t k) const {
        return "--sweep step " + plan_.name + "=" + plan_.values[k] + ": ";
    }

    int checkFromPng() {
        // panelText cannot show whether --panel was given, since its default is a valid word too,
        // so the parser is asked for the count.
        if (!state.given.empty() || !state.params.empty() || subcommand->count("--panel") > 0 ||
            !sweepText.empty())
            return usageError(
                "--from-png takes its state from the picture: give it with -o "
                "alone, without state options, --panel or --sweep");
        if (output.empty()) return usageError("--output FILE.png is required");
        std::string chosen, error;
        if (!chooseFormat(output, format, {"png"}, "png", chosen, error)) return usageError(error);
        return exitOk;
    }

    int runFromPng() {
        stateArgs args;
        std::string panelWord = "both";
        // panelWord keeps "both" when the picture's command line has no --panel.
        if (const int status = stateFromPicture(fromPng, args, files, panelWord)) return status;
        // The picture's state names files of its own, known only now that it is read.
        if (const int status = refuseOutputsOver({output}, inputFiles(args))) return status;
        renderPanel panel;
        stateStatus status;
        const stateViewer cam = newStateViewer(args, files, status);
        // stateFromPicture takes the panel word as it stands, so it is tested here. The message
        // below uses cam to tell a state that could not be loaded from a bad panel.
        if (!cam || !readPanel(panelWord, panel))
            return failure("--from-png " + fromPng + ": " +
                           (cam ? "--panel '" + panelWord + "' is not a panel" : status.message));
        // The texts are made from the state just read, not from the member state, so the new
        // picture can itself be given to --from-png.
        return renderOne(*cam, panel, pictureTexts(args, panelWord), output);
    }

    // The frames are drawn here, on the thread whose context is current, and each is encoded
    // and written to a complete temporary file by a worker while the next one draws (flushed
    // to the disk there too, which costs the drawing nothing). Only when every picture is
    // complete are they renamed into place, so a sweep leaves all its pictures or none: a
    // failure stops the drawing, removes every temporary and names the first step that
    // failed, and older pictures of the same names stay as they were.
    int drawSweep(const std::vector<stateViewer>& steps) {
        outputBatch batch;
        // A missing last component is made, and taken away again when the sweep fails or is
        // ended by a signal, so that a failed sweep leaves the file system as it found it.
        std::string error;
        if (!batch.makeDirectory(output, error)) return failure(error);
        // The workers' function refers to batch, so queue is declared after it and destroyed
        // before it. Its error parameter hides the outer one, which the drawing thread is using at
        // the same time.
        pictureQueue queue(pictureQueue::defaultWorkers(),
                           [&](std::size_t k, const rgbImage& picture, std::string& error) {
                               const std::string path = output + "/" + plan_.fileNames[k];
                               const std::vector<unsigned char> png =
                                   encodePng(picture, error, stepTexts[k]);
                               if (png.empty()) {
                                   error = "cannot render " + path + ": " + error;
                                   return false;
                               }
                               return batch.add(path, png.data(), png.size(), error);
                           });
        std::vector<std::string> noise;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            rgbImage picture = renderPanelFrame(*steps[k], panel_, error);
            // Kept until the end, so that a failed sweep prints no noise. One entry is added per
            // drawn step, so the index matches the file names.
            noise.push_back(noiseLine(*steps[k], panel_));
            if (picture.rgb.empty()) {
                const std::string path = output + "/" + plan_.fileNames[k];
                std::string ignored;
                queue.finish(ignored);
                return failure("cannot render " + path + ": " + error);
            }
            if (!queue.submit(k, std::move(picture))) break;
        }
        // The order matters: commit puts the files in place, so it may run only after finish has
        // reported success. A false finish skips it, and error then holds that failure's message.
        if (!queue.finish(error) || !batch.commit(error)) return failure(error);
        // Each picture's noise once all are in place, named by its file.
        for (std::size_t k = 0; k < noise.size(); ++k)
            if (!noise[k].empty())
                std::fprintf(stderr, "%s/%s: %s\n", output.c_str(), plan_.fileNames[k].c_str(),
                             noise[k].c_str());
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeRenderCommand() {
    return std::make_unique<renderCommand>();
}
