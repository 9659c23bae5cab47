#include "cli/state_values.h"

#include <memory>
#include <vector>

#include "math/number_text.h"

namespace {

std::vector<std::string> allGiven(const stateArgs& args, const std::string& name) {
    std::vector<std::string> texts;
    for (const auto& [option, value] : args.given)
        if (option == name) texts.push_back(value);
    return texts;
}

// Each NAME=VALUE as the typed pair the core takes. A value is read as --param reads it: an
// integer parameter's as an integer, any other's as the float nearest the decimal, so that the
// core holds the very float the option names.
bool namedValues(const modelParams* decl, const std::vector<std::string>& texts,
                 std::vector<namedValue>& out, std::string& error) {
    for (const std::string& arg : texts) {
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            error = "'" + arg + "': expected NAME=VALUE";
            return false;
        }
        const std::string name = arg.substr(0, eq), text = arg.substr(eq + 1);
        // A group (ggx's alpha) is of one kind (declarationProblem): its first parameter's.
        const std::vector<std::size_t> named =
            decl ? decl->indicesOf(name) : std::vector<std::size_t>();
        const int i = named.empty() ? -1 : static_cast<int>(named.front());
        if (i >= 0 && decl->params[i].kind == paramKind::integer) {
            long long n = 0;
            if (!readInteger(text, n)) {
                error = "'" + arg + "': expected an integer";
                return false;
            }
            out.push_back({name, static_cast<double>(n)});
            continue;
        }
        float v = 0;
        if (!readFloat(text, v)) {
            error = "'" + arg + "': expected a decimal number";
            return false;
        }
        out.push_back({name, v});
    }
    return true;
}

std::string wording(const fieldError& e) {
    if (e.what == fieldError::kind::file) return e.detail;
    return e.field + " '" + e.value + "': expected " + e.accepted;
}

// An analytic model, a model file or a measured file, whichever the options name; false with
// the message when none can be made.
bool materialOf(const std::string* model, const std::string* modelFile, const std::string* merl,
                merlChannel channel, merlLookup lookup, const std::vector<std::string>& params,
                stateFiles& files, material& out, std::string& error) {
    if (merl) {
        const merlLoad& file = files.merl(*merl);
        if (!file) {
            error = file.error;
            return false;
        }
        out = makeMeasured(file.table, channel, lookup, *merl);
        return true;
    }
    std::vector<namedValue> values;
    if (modelFile) {
        const modelFileLoad& file = files.modelFile(*modelFile);
        // The parameters' kinds are the file's declaration's.
        std::unique_ptr<brdf> declares;
        if (file) declares = makeFileModel(file);
        if (!namedValues(declares ? declares->params() : nullptr, params, values, error))
            return false;
        if (std::optional<fieldError> e = makeFileMaterial(file, *modelFile, values, out)) {
            error = wording(*e);
            return false;
        }
        return true;
    }
    const std::string name = model ? *model : out.name();
    const offeredModel* entry = findOfferedModel(name);
    if (!namedValues(entry ? entry->params : nullptr, params, values, error)) return false;
    if (std::optional<fieldError> e = makeModel(name, values, out)) {
        error = wording(*e);
        return false;
    }
    return true;
}

}  // namespace

bool viewStateOf(const stateArgs& args, stateFiles& files, viewState& out, std::string& error) {
    viewState s;
    merlChannel channel = merlChannel::lum;
    merlLookup lookup = merlLookup::linear;
    if (const std::string* t = lastGiven(args, "channel")) parseMerlChannel(*t, channel);
    if (const std::string* t = lastGiven(args, "lookup")) parseMerlLookup(*t, lookup);
    if (!materialOf(lastGiven(args, "model"), lastGiven(args, "model-file"),
                    lastGiven(args, "merl"), channel, lookup, args.params, files, s.a, error))
        return false;

    const std::string* bModel = lastGiven(args, "compare-model");
    const std::string* bFile = lastGiven(args, "compare-model-file");
    const std::string* bMerl = lastGiven(args, "compare-merl");
    if (bModel || bFile || bMerl) {
        merlChannel bChannel = merlChannel::lum;
        if (const std::string* t = lastGiven(args, "compare-channel"))
            parseMerlChannel(*t, bChannel);
        material b;
        if (!materialOf(bModel, bFile, bMerl, bChannel, merlLookup::linear,
                        allGiven(args, "compare-param"), files, b, error))
            return false;
        s.b = std::move(b);
    }

    // The view's own fields through the options' own readers (cli/view_options.h).
    for (const auto& [name, text] : args.given)
        for (const stateOption& o : stateOptions())
            if (o.name == name && o.setView && !o.setView(text, s, error)) return false;
    if (const std::optional<fieldError> e = loadEnvironmentOf(s)) {
        error = e->detail;
        return false;
    }
    out = std::move(s);
    return true;
}
