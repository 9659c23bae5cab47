/*
 * Makes models from text files and remembers which camera shows which one. A path is loaded once
 * into a cache, and newModelFileInstance builds a separate model from that load on every call, so
 * parameters changed in one viewer do not reach another. A static list owns these models, while
 * the two maps, for material A and material B, hold borrowed pointers keyed by camera address.
 * addModelFileOptions connects this to the shared option and check tables.
 */
#include "cli/model_file_option.h"

#include <map>
#include <memory>
#include <vector>

namespace {

// The key is the camera's address, so a copy of a camera has no entry of its own.
std::map<const camera*, fileModel*>& aModels() {
    static std::map<const camera*, fileModel*> models;
    return models;
}

std::map<const camera*, fileModel*>& bModels() {
    static std::map<const camera*, fileModel*> models;
    return models;
}

fileModel* found(const std::map<const camera*, fileModel*>& m, const camera& cam) {
    const auto it = m.find(&cam);
    return it == m.end() ? nullptr : it->second;
}

// The model is made before the camera is touched, so a bad file leaves both the camera and the map
// unchanged.
bool setModelFile(const std::string& path, camera& cam, std::string& error) {
    fileModel* model = newModelFileInstance(path, error);
    if (!model) return false;
    // After the library's models, before a measured one (applied after the options).
    cam.addedModels.push_back(model);
    cam.currentModel = model;
    aModels()[&cam] = model;
    return true;
}

// --model-file against the other options that choose the current model.
bool checkModelFile(const stateArgs& args, camera&, std::string& error) {
    const std::string* file = modelFilePath(args, "model-file");
    if (!file) return true;
    // Stops at the first conflict: with both --model and --merl given, the message names --model.
    for (const char* other : {"model", "merl"}) {
        if (const std::string* text = modelFilePath(args, other)) {
            error = "--model-file '" + *file + "' with --" + other + " '" + *text +
                    "': both choose the model; give one of them";
            return false;
        }
    }
    return true;
}

}  // namespace

// Works for any option name, as checkModelFile uses it for "model" and "merl". The last occurrence
// wins, and the pointer refers into args.
const std::string* modelFilePath(const stateArgs& args, const char* option) {
    const std::string* text = nullptr;
    for (const auto& [name, value] : args.given)
        if (name == option) text = &value;
    return text;
}

const modelFileLoad& loadedModelFile(const std::string& path) {
    static std::map<std::string, modelFileLoad> files;
    auto it = files.find(path);
    if (it == files.end()) it = files.emplace(path, loadModelFile(path)).first;
    return it->second;
}

fileModel* newModelFileInstance(const std::string& path, std::string& error) {
    const modelFileLoad& load = loadedModelFile(path);
    if (!load) {
        error = load.error;
        // The mark tells a bad file, status 1, from a usage error, status 2, since both come back
        // as error text.
        markInputFailure();
        return nullptr;
    }
    // Growing the vector moves the owning pointers, not the models, so pointers handed out earlier
    // stay valid.
    static std::vector<std::unique_ptr<fileModel>> instances;
    instances.push_back(makeFileModel(load));
    return instances.back().get();
}

fileModel* modelFileOf(const camera& cam) {
    return found(aModels(), cam);
}

fileModel* compareModelFileOf(const camera& cam) {
    return found(bModels(), cam);
}

void setCompareModelFileOf(const camera& cam, fileModel* model) {
    bModels()[&cam] = model;
}

void addModelFileOptions() {
    std::vector<stateOption>& table = stateOptions();
    // Finding "model-file" stands for all three additions below, the check included, so a second
    // call cannot duplicate any of them.
    for (const stateOption& o : table)
        if (o.name == "model-file") return;
    table.push_back({"model-file", "FILE",
                     "the model a text file (.lbm) declares and computes: the model shown, in "
                     "place of --model; --param sets the parameters it declares",
                     setModelFile});
    table.push_back({"compare-model-file", "FILE",
                     "material B a model read from a text file (.lbm), in place of "
                     "--compare-model; --compare-param sets its parameters (default none)",
                     // Material B is made with the other compare options (cli/compare_options).
                     [](const std::string&, camera&, std::string&) { return true; }});
    // The conflict test is a separate check because an option's own callback sees its text but not
    // the other options.
    stateChecks().push_back(checkModelFile);
}
