/*
 * Turns the --merl, --channel and --lookup texts kept in a stateArgs into the camera's current
 * model. checkArgs holds the rules for combining them, and both entry points go through it:
 * prepareMeasured reads the file before the work starts, and applyMeasured puts the model into a
 * camera. Two process-wide caches sit underneath, loaded files by path and models by path, channel
 * and lookup, so repeated calls cost a map lookup. The deferred flag makes applyMeasured stop
 * after the checks and use a placeholder model instead of reading the file.
 */
#include "cli/measured_option.h"

#include <map>
#include <memory>
#include <tuple>

#include "brdf/measured.h"
#include "cli/command.h"

namespace {

// Quotes an option as typed, for messages: "channel" and "x" give --channel 'x'.
std::string shown(const std::string& option, const std::string& text) {
    return "--" + option + " '" + text + "'";
}

// The last text given for an option, or null.
const std::string* lastGiven(const stateArgs& args, const char* name) {
    const std::string* text = nullptr;
    // There is no early exit, so a later occurrence overrides an earlier one. The binding is by
    // reference because the returned pointer points into args.given, and it holds only while that
    // list is unchanged.
    for (const auto& [option, value] : args.given)
        if (option == name) text = &value;
    return text;
}

// The file must already have loaded well: its table is used here without a test, and applyMeasured
// makes that test first. The cache owns the model, so callers get a plain pointer they must not
// delete.
brdf* modelOf(const std::string& path, merlChannel channel, merlLookup lookup) {
    static std::map<std::tuple<std::string, merlChannel, merlLookup>, std::unique_ptr<rMeasured>>
        models;
    // A new key gets a null slot, which the next line fills; the same file with another channel or
    // lookup is a separate model.
    std::unique_ptr<rMeasured>& model = models[{path, channel, lookup}];
    if (!model) model = std::make_unique<rMeasured>(loadedMerlFile(path).table, channel, lookup);
    return model.get();
}

// The combination and the words; on success path is the file (null without --merl).
bool checkArgs(const stateArgs& args, const std::string*& path, merlChannel& channel,
               merlLookup& lookup, std::string& error) {
    path = lastGiven(args, "merl");
    const std::string* channelText = lastGiven(args, "channel");
    const std::string* lookupText = lastGiven(args, "lookup");
    const std::string* modelText = lastGiven(args, "model");
    if (!path) {
        if (channelText || lookupText) {
            // With both options given but no file, the message names --channel alone.
            error = (channelText ? shown("channel", *channelText) : shown("lookup", *lookupText)) +
                    ": chooses how a measured file is read, and needs --merl FILE";
            return false;
        }
        // Without --merl, channel and lookup are left as the caller had them, so callers test path
        // before using either.
        return true;
    }
    if (path->empty()) {
        error = "--merl '': expected the path of a file";
        return false;
    }
    if (modelText) {
        error = shown("model", *modelText) + " with " + shown("merl", *path) +
                ": both choose the model; give one of them";
        return false;
    }
    // The defaults go in first, so an option that was not given keeps lum or linear.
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

const merlLoad& loadedMerlFile(const std::string& path) {
    static std::map<std::string, merlLoad> files;
    auto found = files.find(path);
    // The lookup comes before emplace because emplace's arguments are evaluated even when the key
    // exists, which would read the file again. References into a std::map survive later
    // insertions, so the returned one stays good.
    if (found == files.end()) found = files.emplace(path, loadMerlFile(path)).first;
    return found->second;
}

std::vector<stateOption> measuredOptions() {
    std::vector<stateOption> table;
    table.push_back({"merl", "FILE",
                     "a measured isotropic BRDF, a file in the MERL binary format (90 x 90 x 180 "
                     "bins): the model shown, in place of --model; it has no parameters",
                     // The path is checked, and the file read, with the other measured options.
                     [](const std::string&, camera&, std::string&) { return true; }});
    table.push_back({"channel", "NAME",
                     "the measured value shown: lum (0.2126 R + 0.7152 G + 0.0722 B), r, g or b "
                     "(default lum); needs --merl",
                     [](const std::string& text, camera&, std::string& error) {
                         // The parsed value is dropped: this step rejects a bad word, and
                         // checkArgs parses the last one given again when the model is chosen.
                         merlChannel channel;
                         if (parseMerlChannel(text, channel)) return true;
                         error = shown("channel", text) + ": expected one of lum|r|g|b";
                         return false;
                     }});
    table.push_back({"lookup", "NAME",
                     "the measured value between bins: linear (trilinear between bin centres) or "
                     "nearest (the bin's own value) (default linear); needs --merl",
                     [](const std::string& text, camera&, std::string& error) {
                         merlLookup lookup;
                         if (parseMerlLookup(text, lookup)) return true;
                         error = shown("lookup", text) + ": expected one of linear|nearest";
                         return false;
                     }});
    return table;
}

// Usage errors come out before the file is touched. A good read stays in the cache, so a later
// applyMeasured on the same path does not go back to the disk.
int prepareMeasured(const stateArgs& args, std::string& error) {
    const std::string* path = nullptr;
    merlChannel channel;
    merlLookup lookup;
    if (!checkArgs(args, path, channel, lookup, error)) return exitUsage;
    if (!path) return exitOk;
    const merlLoad& file = loadedMerlFile(*path);
    if (file) return exitOk;
    error = file.error;
    return exitFailure;
}

namespace {
bool deferred = false;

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
    // A member array rather than a literal, because paramValues returns a pointer to non-const
    // char.
    char text[1] = "";
};

brdf* unreadMeasured() {
    static unreadModel model;
    return &model;
}
}  // namespace

void deferFileContents(bool d) {
    deferred = d;
}

bool fileContentsDeferred() {
    return deferred;
}

// A false return leaves the camera as it was, since both failures are found before it is changed.
bool applyMeasured(const stateArgs& args, camera& cam, std::string& error) {
    const std::string* path = nullptr;
    merlChannel channel = merlChannel::lum;
    merlLookup lookup = merlLookup::linear;
    if (!checkArgs(args, path, channel, lookup, error)) return false;
    if (!path) return true;
    // Tested after checkArgs, so a wrong combination is still reported while reading is deferred.
    // The placeholder becomes current but does not join addedModels.
    if (deferred) {
        cam.currentModel = unreadMeasured();
        return true;
    }
    if (!loadedMerlFile(*path)) {
        error = loadedMerlFile(*path).error;
        return false;
    }
    // The measured model joins the cycle after the analytic models.
    cam.addedModels.push_back(modelOf(*path, channel, lookup));
    // The camera borrows this pointer from modelOf's cache; other cameras may hold the same one.
    cam.currentModel = cam.addedModels.back();
    return true;
}

// Only the first parameter is named in the message, however many were given.
bool measuredParamsOk(const std::vector<std::string>& params, std::string& error) {
    if (params.empty()) return true;
    error = shown("param", params.front()) + ": a measured model (--merl) has no parameters";
    return false;
}
