/*
 * Makes the model that a text file declares and installs it as the current one. The load comes
 * from the build's stateFiles, but every call of newModelFileInstance makes a separate model from
 * it, so parameters changed on one do not reach another.
 */
#include "cli/model_file_option.h"

#include <memory>
#include <vector>

namespace {

bool setModelFile(const std::string& path, stateBuild& build, std::string& error) {
    fileModel* model = newModelFileInstance(path, build, error);
    // Returns before the camera is touched, so a bad file leaves the current model and the cycle
    // as they were.
    if (!model) return false;
    // After the library's models, before a measured one (applied after the options).
    build.cam().addedModels.push_back(model);
    build.cam().currentModel = model;
    build.viewer.modelFile = model;
    return true;
}

}  // namespace

bool checkModelFile(const stateArgs& args, std::string& error) {
    const std::string* file = lastGiven(args, "model-file");
    if (!file) return true;
    // Checked in this order: with --model and --merl both given beside --model-file, the message
    // names --model.
    for (const char* other : {"model", "merl"}) {
        if (const std::string* text = lastGiven(args, other)) {
            error = "--model-file '" + *file + "' with --" + other + " '" + *text +
                    "': both choose the model; give one of them";
            return false;
        }
    }
    return true;
}

fileModel* newModelFileInstance(const std::string& path, stateBuild& build, std::string& error) {
    const modelFileLoad& load = build.files.modelFile(path);
    if (!load) {
        error = load.error;
        build.failedOnInput = true;
        return nullptr;
    }
    std::shared_ptr<fileModel> model = makeFileModel(load);
    // The build must hold a share before the local shared_ptr goes away; otherwise the raw pointer
    // returned would dangle. Callers therefore must not delete it.
    build.keep(model);
    return model.get();
}

std::vector<stateOption> modelFileOptions() {
    return {
        {"model-file", "FILE",
         "the model a text file (.lbm) declares and computes: the model shown, in "
         "place of --model; --param sets the parameters it declares",
         setModelFile},
        {"compare-model-file", "FILE",
         "material B a model read from a text file (.lbm), in place of "
         "--compare-model; --compare-param sets its parameters (default none)",
         // Material B is made with the other compare options (cli/compare_options).
         [](const std::string&, stateBuild&, std::string&) { return true; }},
    };
}
