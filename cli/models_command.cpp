// lobescope-cli models: every offered model with its formula, source and parameters, as text,
// as JSON for scripts or as the Markdown of the models page (docs/models.md).
//
// The JSON is one array, an object per model in cycle order:
//   {"name", "label", "source", "formula", "params": [{"name", "aliases", "start", "min", "max",
//    "step", "unit", "description"}], "groups": [{"name", "params"}]}
// A group's name (ggx's alpha) sets every parameter of its "params" to one value; it is listed
// among the aliases of each of them.
// min and max are numbers, the parameter's box (paramBox): a bound that depends on another
// parameter is given at its widest over that parameter's range (Ks <= 1 - Kd with Kd in [0, 1]
// as 1), and a top without bound as the largest float. The text and the Markdown state such a
// bound as it is ("[0, 1 - Kd]"). Every number is the shortest text that reads back as the float.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "cli/command.h"
#include "cli/output_format.h"
#include "math/number_text.h"

namespace {

// The formula's lines, each with the prefix.
std::string indented(const std::string& text, const std::string& prefix) {
    std::string out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t to = std::min(text.find('\n', from), text.size());
        out += prefix + text.substr(from, to - from) + "\n";
        from = to + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& words, const char* gap) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : gap) + w;
    return s;
}

// The parameters a group sets: "alpha_u and alpha_v".
std::string members(const modelParams& d, const std::string& group) {
    std::vector<std::string> names;
    for (const std::size_t i : d.indicesOf(group)) names.push_back(d.params[i].name);
    std::string s;
    for (std::size_t k = 0; k < names.size(); ++k)
        s += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return s;
}

std::string plainText(const std::vector<offeredModel>& models) {
    std::string s;
    for (const offeredModel& m : models) {
        const modelParams& d = *m.params;
        if (!s.empty()) s += "\n";
        s += d.name + " (" + d.label + "): " + d.description + "\n";
        if (!d.source.empty()) s += "  source: " + d.source + "\n";
        if (!d.formula.empty()) s += "  formula:\n" + indented(d.formula, "    ");
        s += "  parameters:\n";
        for (std::size_t i = 0; i < d.params.size(); ++i) {
            const paramDecl& p = d.params[i];
            s += "    " + p.name;
            if (!p.aliases.empty()) s += " (also " + joined(p.aliases, ", ") + ")";
            for (const std::string& g : d.groupsOf(i))
                s += " (" + g + " sets " + members(d, g) + ")";
            s += ": " + p.description + "; start " + floatText(p.start) + ", range " +
                 paramRangeText(d, i) + ", step " + floatText(p.keyStep);
            if (!p.unit.empty()) s += ", " + p.unit;
            s += "\n";
        }
    }
    return s;
}

std::string jsonText(const std::vector<offeredModel>& models) {
    std::string s = "[";
    for (const offeredModel& m : models) {
        const modelParams& d = *m.params;
        s += std::string(s.size() > 1 ? "," : "") + "\n  {\"name\": " + jsonString(d.name) +
             ", \"label\": " + jsonString(d.label) + ",\n   \"source\": " + jsonString(d.source) +
             ",\n   \"formula\": " + jsonString(d.formula) + ",\n   \"params\": [";
        for (std::size_t i = 0; i < d.params.size(); ++i) {
            const paramDecl& p = d.params[i];
            const paramInterval box = paramBox(d, i);
            std::string aliases;
            // A group's name is accepted for each of its parameters, and sets them all
            // ("groups" says which).
            std::vector<std::string> names = p.aliases;
            for (const std::string& g : d.groupsOf(i)) names.push_back(g);
            for (const std::string& a : names)
                aliases += (aliases.empty() ? "" : ", ") + jsonString(a);
            s += std::string(i ? "," : "") + "\n    {\"name\": " + jsonString(p.name) +
                 ", \"aliases\": [" + aliases + "], \"start\": " + floatText(p.start) +
                 ", \"min\": " + floatText(box.lowest) + ", \"max\": " + floatText(box.highest) +
                 ", \"step\": " + floatText(p.keyStep) + ", \"unit\": " + jsonString(p.unit) +
                 ", \"description\": " + jsonString(p.description) + "}";
        }
        s += "],\n   \"groups\": [";
        for (std::size_t k = 0; k < d.groups.size(); ++k) {
            std::string params;
            for (const std::size_t i : d.groups[k].params)
                params += (params.empty() ? "" : ", ") + jsonString(d.params[i].name);
            s += std::string(k ? ", " : "") + "{\"name\": " + jsonString(d.groups[k].name) +
                 ", \"params\": [" + params + "]}";
        }
        s += "]}";
    }
    return s + "\n]\n";
}

// The sentence of a description, which the declarations write in lower case for their lines.
std::string sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text + ".";
}

// A table cell: '|' would end the cell.
std::string cell(const std::string& text) {
    std::string s;
    for (const char c : text) s += c == '|' ? std::string("\\|") : std::string(1, c);
    return s;
}

std::string markdownText(const std::vector<offeredModel>& models) {
    std::string s =
        "# Models\n\n"
        "The analytic models of `lobescope-cli --model`, in the order `w` cycles them in the\n"
        "viewers. Each section is generated from the model's declaration by `scripts/models-page`\n"
        "(`lobescope-cli models --markdown`); edit the declaration, not this page. In the\n"
        "formulas cos_l = N.L, cos_v = N.V, cos_h = N.H and cos_d = L.H with H the unit half\n"
        "vector; fr is in 1/sr and carries no cosine factor. A range that names another\n"
        "parameter is applied after that parameter's own.\n";
    for (const offeredModel& m : models) {
        const modelParams& d = *m.params;
        s += "\n## " + d.label + " (`" + d.name + "`)\n\n" + sentence(d.description) + "\n\n";
        if (!d.source.empty()) s += "Source: " + d.source + ".\n\n";
        if (!d.formula.empty()) s += "```\n" + d.formula + "\n```\n\n";
        s += "| Parameter | Start | Range | Key step | Unit | Meaning |\n";
        s += "|---|---|---|---|---|---|\n";
        for (std::size_t i = 0; i < d.params.size(); ++i) {
            const paramDecl& p = d.params[i];
            std::string name = "`" + p.name + "`";
            for (const std::string& a : p.aliases) name += " (or `" + a + "`)";
            for (const std::string& g : d.groupsOf(i))
                name += " (or `" + g + "`, which sets " + members(d, g) + ")";
            s += "| " + name + " | " + floatText(p.start) + " | " + cell(paramRangeText(d, i)) +
                 " | " + floatText(p.keyStep) + " | " + cell(p.unit) + " | " + cell(p.description) +
                 " |\n";
        }
    }
    return s;
}

class modelsCommand : public command {
  public:
    void addOptions(CLI::App& app) override {
        CLI::Option* json = app.add_flag("--json", asJson, "print the list as JSON for scripts");
        app.add_flag("--markdown", asMarkdown, "print the models page (docs/models.md)")
            ->excludes(json);
    }

    int run() override {
        const std::vector<offeredModel>& models = offeredModels();
        std::cout << (asJson       ? jsonText(models)
                      : asMarkdown ? markdownText(models)
                                   : plainText(models));
        return exitOk;
    }

  private:
    bool asJson = false, asMarkdown = false;
};

}  // namespace

std::unique_ptr<command> makeModelsCommand() {
    return std::make_unique<modelsCommand>();
}
