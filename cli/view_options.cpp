/*
 * Builds the tables of state options, where a row pairs an option's name and help with a setter
 * that reads the option's text into a viewState. Setters are applied one after another to the same
 * state, so each one checks its own text against what earlier options left there and returns false
 * with a one-line message when it is refused. Errors that the core reports as a fieldError are
 * reworded by optionError to name the option and quote the text as typed.
 */
#include "cli/view_options.h"

#include <CLI/CLI.hpp>
#include <limits>

#include "math/number_text.h"

namespace {

// The common start of the messages, for example --size '10x', so that an error shows exactly what
// was typed.
std::string shown(const std::string& option, const std::string& text) {
    return "--" + option + " '" + text + "'";
}

bool setNumber(const numberField& f, const std::string& text, viewState& s, std::string& error) {
    // Only scale accepts "auto", recognised by its member pointer rather than its name. The
    // numeric scale is left as it was, to serve as the start scale.
    if (f.field == &viewState::scale && text == "auto") {
        s.autoScale = true;
        return true;
    }
    float v = 0;
    if (!readFloat(text, v)) {
        error = shown(f.name, text) + ": not a finite decimal number; " + f.name + " is " + f.range;
        return false;
    }
    // The value is tried on a copy because validate looks at a whole state; a refused number
    // therefore never reaches s.
    viewState next = s;
    next.*f.field = v;
    // Every other field is one already checked, so the core's first error is this one's.
    if (const std::optional<fieldError> e = next.validate()) {
        error = optionError(*e, text);
        return false;
    }
    s.*f.field = v;
    return true;
}

// Whole decimal digits, no sign: the sides of --size.
bool readSide(const std::string& text, int& side) {
    // The length limit comes first so that the value fits an int, and the digit loop refuses the
    // signs that readInteger would let through.
    if (text.empty() || text.size() > 6) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    long long read = 0;
    if (!readInteger(text, read)) return false;
    side = static_cast<int>(read);  // six digits at most
    return true;
}

bool setSize(const std::string& text, viewState& s, std::string& error) {
    // The split is at the first 'x', so in "10x20x30" the height part is "20x30", which fails
    // readSide's digit test.
    const std::size_t x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !readSide(text.substr(0, x), w) ||
        !readSide(text.substr(x + 1), h)) {
        error = shown("size", text) + ": expected " + sizeRangeText();
        return false;
    }
    if (const std::optional<fieldError> e = checkSize(w, h)) {
        error = optionError(*e, text);
        return false;
    }
    // Both sides are stored together, after both have been read and checked, so a bad height can't
    // leave a new width beside the old height.
    s.width = w;
    s.height = h;
    return true;
}

// A word of the choice parse reads into field, or the core's choice error.
template <class T>
bool setWord(bool (*parse)(const std::string&, T&), T viewState::*field, const char* name,
             const char* list, const std::string& text, viewState& s, std::string& error) {
    // The parser writes straight into the field, with no trial copy as in setNumber. T is deduced
    // from both the parser and the field, so pairing a parser with a field of another type doesn't
    // compile.
    if (parse(text, s.*field)) return true;
    error = optionError(choiceError(name, text, list), text);
    return false;
}

}  // namespace

// The option shown is taken from e.field, so a core field has to carry the same name as its
// command-line option for the message to point at the right one.
std::string optionError(const fieldError& e, const std::string& text) {
    const std::string given = shown(e.field, text);
    switch (e.what) {
        case fieldError::kind::choice:
            return given + ": expected one of " + e.accepted;
        case fieldError::kind::outOfRange:
            // The size's range names its own terms (WIDTHxHEIGHT, pixels).
            if (e.field == "size") return given + ": outside " + e.accepted;
            return given + ": outside the range of " + e.field + ", " + e.accepted;
        // Takes the remaining kinds, a file error included; e.detail isn't used here, so a caller
        // that wants the reader's own message must take it from the error itself, as viewStateOf
        // does for the environment.
        default:
            return given + ": expected " + e.accepted;
    }
}

// One row for each entry of numberFields(), so a number added to that table gets its option, help
// text and setter from here without further code. The default in the help is read from a fresh
// viewState and follows its initial value.
std::vector<stateOption> numberOptions() {
    const viewState start;
    std::vector<stateOption> rows;
    for (const numberField& f : numberFields()) {
        stateOption row{
            f.name, "NUMBER",
            std::string(f.help) + ", " + f.range + " (default " + floatText(start.*f.field) + ")"};
        // The setter keeps a reference to the table's entry, not a copy, so the table behind
        // numberFields() has to outlive the rows returned here.
        row.setView = [&f](const std::string& text, viewState& s, std::string& error) {
            return setNumber(f, text, s, error);
        };
        rows.push_back(std::move(row));
    }
    return rows;
}

// The local start serves the help texts alone. No setter captures it, which matters because the
// setters are called after this function has returned.
std::vector<stateOption> layoutOptions() {
    const viewState start;
    stateOption view{
        "view", "NAME",
        "left half: the cut and cylinder plots, the 3D view, the theta_h and theta_d plots, the "
        "image of fr over theta_h x theta_d, the cut plane's polar plot or the material's "
        "sphere under the light: " +
            std::string(choiceWords::viewList()) + " (default " + choiceWords::view(start.view) +
            ")"};
    view.setView = [](const std::string& text, viewState& s, std::string& error) {
        // The name is repeated here because setWord puts it in the error; it has to match the
        // row's name above. The same holds for the other choices below.
        return setWord(choiceWords::parseView, &viewState::view, "view", choiceWords::viewList(),
                       text, s, error);
    };
    stateOption lobe{"lobe", "NAME",
                     "3D lobe: solid with wireframe, wireframe alone or solid alone: " +
                         std::string(choiceWords::lobeList()) + " (default " +
                         choiceWords::lobe(start.lobe) + ")"};
    lobe.setView = [](const std::string& text, viewState& s, std::string& error) {
        return setWord(choiceWords::parseLobe, &viewState::lobe, "lobe", choiceWords::lobeList(),
                       text, s, error);
    };
    stateOption size{"size", "WxH",
                     "window size the layout follows, WIDTHxHEIGHT in pixels, each in [" +
                         std::to_string(minWindowSide) + ", " + std::to_string(maxWindowSide) +
                         "], the width even (default " + std::to_string(start.width) + "x" +
                         std::to_string(start.height) + ")"};
    // setSize already has a setter's signature, so it needs no lambda around it.
    size.setView = setSize;
    stateOption axis{"theta-h-axis", "NAME",
                     "slice view: theta_h's spacing across the image, sqrt (a measured table's, "
                     "finer near the normal) or linear: " +
                         std::string(choiceWords::axisList()) + " (default " +
                         choiceWords::axis(start.sliceAxis) + ")"};
    axis.setView = [](const std::string& text, viewState& s, std::string& error) {
        return setWord(choiceWords::parseAxis, &viewState::sliceAxis, "theta-h-axis",
                       choiceWords::axisList(), text, s, error);
    };
    stateOption colours{"colormap", "NAME",
                        "slice view: the colours of its values, " +
                            std::string(choiceWords::coloursList()) + " (default " +
                            choiceWords::colours(start.colours) + ")"};
    colours.setView = [](const std::string& text, viewState& s, std::string& error) {
        return setWord(choiceWords::parseColours, &viewState::colours, "colormap",
                       choiceWords::coloursList(), text, s, error);
    };
    return {view, lobe, size, axis, colours};
}

// Unlike the other tables, the defaults here are written out in the help text, so a change to
// viewState's initial weight or log has to be made in these strings as well.
std::vector<stateOption> displayOptions() {
    stateOption weight{"weight", "NAME",
                       "what every view shows: none (fr), cos-out (fr * cos theta_o, where the "
                       "reflected energy goes) or cos-in (fr * cos theta_i) (default none)"};
    weight.setView = [](const std::string& text, viewState& s, std::string& error) {
        return setWord(choiceWords::parseWeight, &viewState::weight, "weight",
                       choiceWords::weightList(), text, s, error);
    };
    stateOption log{"log", "",
                    "logarithmic display: the plots' axis, the disk's grey and the lobe's radius, "
                    "six decades from 1e-3 (default off)"};
    // A flag has no text to read, so this can't fail; it can only switch the display on, and
    // giving it twice changes nothing.
    log.setView = [](const std::string&, viewState& s, std::string&) {
        s.log = true;
        return true;
    };
    // Marks the option as one without a value; the empty placeholder above goes with it.
    log.takes = stateOption::form::flag;
    return {weight, log};
}

namespace {

// A whole number in [lowest, highest]: digits with an optional sign, nothing else.
bool readWhole(const std::string& text, long long lowest, long long highest, long long& out) {
    long long n = 0;
    // Both bounds are inclusive, and out keeps its old value when the text is refused.
    if (!readInteger(text, n) || n < lowest || n > highest) return false;
    out = n;
    return true;
}

}  // namespace

std::vector<stateOption> environmentOptions() {
    const viewState start;
    stateOption environment{
        "environment", "SOURCE",
        "what lights the sphere view: none (the point light), default (the built-in sky), "
        "constant:L (uniform radiance L >= 0) or a FILE.hdr or FILE.exr latitude-longitude "
        "picture (default none)"};
    environment.setView = [](const std::string& text, viewState& s, std::string& error) {
        // As in setNumber, a copy is validated first, so a refused source leaves both the old name
        // and the old map in place.
        viewState next = s;
        next.environment = text;
        if (const std::optional<fieldError> e = next.validate()) {
            error = optionError(*e, text);
            return false;
        }
        s.environment = text;
        // A map loaded for an earlier source must not stay beside the new name. With two
        // --environment options just the last is loaded, since viewStateOf calls loadEnvironmentOf
        // after its loop over the setters.
        s.envMap = nullptr;  // read once every option is applied
        return true;
    };
    stateOption spp{"spp", "N",
                    "environment-lit sphere: samples a pixel, " + sppRangeText() +
                        "; view refines up to it (default " + std::to_string(start.spp) + ")"};
    spp.setView = [](const std::string& text, viewState& s, std::string& error) {
        long long n = 0;
        // readWhole gives no fieldError, so the message is worded here; sppRangeText keeps its
        // range the same as the one in the help.
        if (!readWhole(text, minSpp, maxSpp, n)) {
            error = "--spp '" + text + "': expected a whole number in " + sppRangeText();
            return false;
        }
        s.spp = static_cast<int>(n);
        return true;
    };
    stateOption seed{"seed", "S",
                     "environment-lit sphere: the seed of its random numbers, a whole number in "
                     "[0, 9223372036854775807] (default " +
                         std::to_string(start.seed) + ")"};
    seed.setView = [](const std::string& text, viewState& s, std::string& error) {
        long long n = 0;
        // The upper bound is the largest long long, so the range test can turn away only negative
        // numbers; refusing longer digit strings rests on readInteger. What passes converts to the
        // unsigned seed without wrapping.
        if (!readWhole(text, 0, std::numeric_limits<long long>::max(), n)) {
            error = "--seed '" + text + "': expected a whole number in [0, 9223372036854775807]";
            return false;
        }
        s.seed = static_cast<std::uint64_t>(n);
        return true;
    };
    return {environment, spp, seed};
}

// Fixed text, not derived from the key bindings, so a changed key or step size has to be changed
// here too. CLI11 holds one footer for an app: a later call to footer on the same app would
// replace this one.
void addViewKeysHelp(CLI::App& app) {
    app.footer(
        "Keys beyond the viewer's own: C cycles the weight, L the log display, B swaps "
        "materials A and B, V cycles the left half's view, [ and ] turn the light's azimuth by "
        "1 degree ({ and } by 15), , and . turn the sphere's environment by 15 degrees; a "
        "middle-button drag turns the light. Under --environment the sphere refines while "
        "nothing changes, a round of samples a frame, up to --spp samples a pixel, and starts "
        "again on any change; its caption names the environment and shows the samples so far "
        "and the estimated noise.");
}
