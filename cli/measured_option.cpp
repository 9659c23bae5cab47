/*
 * Handles the options that put a measured material in place of an analytic model. The table's
 * callbacks look at one word at a time; the rules between options sit in checkArgs, which both
 * prepareMeasured and applyMeasured run, so either can be called first and gives the same message.
 * prepareMeasured only loads the file and reports on it, while applyMeasured changes the camera.
 * Both reach the file through the shared stateFiles.
 */
#include "cli/measured_option.h"

#include <memory>

#include "brdf/measured.h"

namespace {

std::string shown(const std::string& option, const std::string& text) {
    return "--" + option + " '" + text + "'";
}

// The combination and the words; on success path is the file (null without --merl).
bool checkArgs(const stateArgs& args, const std::string*& path, merlChannel& channel,
               merlLookup& lookup, std::string& error) {
    path = lastGiven(args, "merl");
    const std::string* channelText = lastGiven(args, "channel");
    const std::string* lookupText = lastGiven(args, "lookup");
    const std::string* modelText = lastGiven(args, "model");
    // Without a file there is nothing to choose a model from, so channel and lookup keep the
    // caller's values. If both were given, the message names only --channel.
    if (!path) {
        if (channelText || lookupText) {
            error = (channelText ? shown("channel", *channelText) : shown("lookup", *lookupText)) +
                    ": chooses how a measured file is read, and needs --merl FILE";
            return false;
        }
        return true;
    }
    // Tested before the clash with --model, so an empty path is reported as such even when both
    // options are present.
    if (path->empty()) {
        error = "--merl '': expected the path of a file";
        return false;
    }
    if (modelText) {
        error = shown("model", *modelText) + " with " + shown("merl", *path) +
                ": both choose the model; give one of them";
        return false;
    }
    // The defaults go in before the words are parsed: an option left out gives lum or linear
    // whatever the caller's variables held.
    channel = merlChannel::lum;
    lookup = merlLookup::linear;
    if (channelText && !parseMerlChannel(*channelText, channel)) {
        error = shown("channel", *channelText) + ": expected one of lum|r|g|b";
        return false;
    }
    if (lookupText && !parseMerlLookup(*lookupText, lookup)) {
        error = shown("lookup", *lookupText) + ": expected one of linear|nearest";
        return false;
    }
    return true;
}

}  // namespace

std::vector<stateOption> measuredOptions() {
    std::vector<stateOption> table;
    table.push_back({"merl", "FILE",
                     "a measured isotropic BRDF, a file in the MERL binary format (90 x 90 x 180 "
                     "bins): the model shown, in place of --model; it has no parameters",
                     // The path is checked, and the file read, with the other measured options.
                     [](const std::string&, stateBuild&, std::string&) { return true; }});
    table.push_back({"channel", "NAME",
                     "the measured value shown: lum (0.2126 R + 0.7152 G + 0.0722 B), r, g or b "
                     "(default lum); needs --merl",
                     [](const std::string& text, stateBuild&, std::string& error) {
                         // The parsed value is dropped. Options may come in any order, so the
                         // choice takes effect only when applyMeasured parses the word again with
                         // the whole set known; the same holds for lookup.
                         merlChannel channel;
                         if (parseMerlChannel(text, channel)) return true;
                         error = shown("channel", text) + ": expected one of lum|r|g|b";
                         return false;
                     }});
    table.push_back({"lookup", "NAME",
                     "the measured value between bins: linear (trilinear between bin centres) or "
                     "nearest (the bin's own value) (default linear); needs --merl",
                     [](const std::string& text, stateBuild&, std::string& error) {
                         merlLookup lookup;
                         if (parseMerlLookup(text, lookup)) return true;
                         error = shown("lookup", text) + ": expected one of linear|nearest";
                         return false;
                     }});
    return table;
}

// Separates the two kinds of error: a bad combination is a usage error and is found before the
// file is touched, while a file that does not load is a failure carrying the reader's message.
stateStatus prepareMeasured(const stateArgs& args, stateFiles& files) {
    const std::string* path = nullptr;
    merlChannel channel;
    merlLookup lookup;
    std::string error;
    if (!checkArgs(args, path, channel, lookup, error)) return {stateStatus::kind::usage, error};
    // channel and lookup are not used here, since the load depends on the path alone; they are
    // applied when the model is made.
    if (!path || files.merl(*path)) return {};
    return {stateStatus::kind::failure, files.merl(*path).error};
}

namespace {

// Stands in for a measured model whose file is not read yet: like one, it declares no
// parameters; it is never evaluated.
class unreadModel : public brdf {
  public:
    float fr(pVect, pVect, pVect) override { return 0; }
    int nbParam() override { return 0; }
    void resetParam(int) override {}
    void changeParam(int, float) override {}
    char* paramValues() override { return text; }

  private:
    // paramValues must return a writable char*, so the empty text is a member and the pointer
    // stays valid as long as the model does.
    char text[1] = "";
};

}  // namespace

// Needs to run after the other options are applied, because it overwrites the current model and
// appends to the end of addedModels. On false the camera is unchanged.
bool applyMeasured(const stateArgs& args, stateBuild& build, std::string& error) {
    const std::string* path = nullptr;
    merlChannel channel = merlChannel::lum;
    merlLookup lookup = merlLookup::linear;
    if (!checkArgs(args, path, channel, lookup, error)) return false;
    if (!path) return true;
    camera& cam = build.cam();
    if (!build.readMeasured) {
        cam.currentModel = build.keep(std::make_shared<unreadModel>());
        return true;
    }
    if (const merlLoad& file = build.files.merl(*path); !file) {
        error = file.error;
        // Marks the error as one of input, to tell it from the usage error that checkArgs reports
        // through the same false return.
        build.failedOnInput = true;
        return false;
    }
    // The measured model joins the cycle after the analytic models.
    cam.addedModels.push_back(build.keep(build.files.measured(*path, channel, lookup)));
    // Current model and last cycle entry must be the same object, so the pointer is taken from the
    // list and not made a second time.
    cam.currentModel = cam.addedModels.back();
    return true;
}

// With several parameters only the first is named, as one is enough to refuse them all.
bool measuredParamsOk(const std::vector<std::string>& params, std::string& error) {
    if (params.empty()) return true;
    error = shown("param", params.front()) + ": a measured model (--merl) has no parameters";
    return false;
}
