#ifndef LOBESCOPE_BRDF_PARAMS_H
#define LOBESCOPE_BRDF_PARAMS_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brdf/brdf.h"

// The declaration of a model's parameters: what every reader of a model's parameters (the
// companion's options, its help and parameter line, the albedo and health reports, a fitter, a
// script binding) works from, so that no reader keeps a table of its own.
//
// A declaration is plain data built at run time (a model read from a text file builds one from
// its lines); the models of this library build theirs once, next to the model, and return it
// from brdf::params().
//
// Values are in the user's units (each parameter's unit) and held as floats, the precision the
// models hold them in. get and set read and write one parameter of a model
// instance in those units; set stores the value as given, without any clamp.

// How the model holds a parameter.
enum class paramKind {
    real,        // the float itself
    squareRoot,  // the model holds float(sqrt(double(value))) (Cook-Torrance's Fo)
    integer,     // an int; the value is a whole number (Phong's n)
};

// One bound of a parameter: constant + the sum of factor * (the value of an earlier parameter),
// evaluated in float in that order, as a model's clamp is (Ks <= 1 - Kd is {1, {{Kd, -1}}}).
// Referring only to earlier parameters keeps the clamps of declaration order well defined, and
// lets a fitter turn the bounds into a box (paramBox) or a linear constraint.
struct paramBound {
    struct term {
        std::size_t param;  // index in the declaration
        float factor;
    };
    float constant = 0;
    std::vector<term> terms;

    paramBound() = default;
    paramBound(float c) : constant(c) {}  // NOLINT: a constant bound reads as a number
    paramBound(float c, std::vector<term> t) : constant(c), terms(std::move(t)) {}
};

struct paramDecl {
    std::string name;                  // the --param name, as the parameter line shows it
    std::vector<std::string> aliases;  // other names accepted for it (Cook-Torrance's F0)
    float start = 0;
    paramBound lowest, highest;  // inclusive
    float keyStep = 0.01f;       // what one digit key adds in view
    std::string description;     // short; what the value means, without its unit
    // "unitless" for a ratio, a reflectance or an exponent; otherwise a symbol such as "rad".
    // Empty when the declaration does not say (a model file's may not).
    std::string unit;
    paramKind kind = paramKind::real;
    // The range as messages state it, when the bounds alone would say it badly (a limit that
    // comes from how the model holds the value). Empty: paramRangeText derives it.
    std::string range;
    // Whether the parameter only makes the model anisotropic (the principled material's
    // anisotropic): a fit of one roughness holds it at its start, which is isotropic.
    bool anisotropy = false;
    // Whether the parameter is a reflectance that may differ from one colour channel to the
    // next while the lobe's shape stays the same (Kd, Ks, F0): a joint fit of a measured
    // table's r, g and b fits it once per channel and every other parameter once for all three.
    bool colour = false;
    std::function<float(const brdf&)> get;
    std::function<void(brdf&, float)> set;
};

// A plain real parameter held in a float member of the model class.
template <class model>
paramDecl memberParam(std::string name, float model::*field, float start, paramBound lowest,
                      paramBound highest, float keyStep, std::string unit,
                      std::string description) {
    paramDecl p;
    p.name = std::move(name);
    p.start = start;
    p.lowest = std::move(lowest);
    p.highest = std::move(highest);
    p.keyStep = keyStep;
    p.unit = std::move(unit);
    p.description = std::move(description);
    p.get = [field](const brdf& b) { return static_cast<const model&>(b).*field; };
    p.set = [field](brdf& b, float v) { static_cast<model&>(b).*field = v; };
    return p;
}

// The same declaration marked as a reflectance of each colour channel (paramDecl::colour).
inline paramDecl colourParam(paramDecl p) {
    p.colour = true;
    return p;
}

struct modelParams {
    std::string name;         // the --model name, e.g. "cook-torrance"
    std::string label;        // the parameter line's prefix, e.g. "CookT"
    std::string description;  // one line: what the model is
    std::vector<paramDecl> params;
    // fr in plain text, one equation a line, in the parameters' names: cos_l = N.L, cos_v = N.V,
    // cos_h = N.H and cos_d = L.H with H the unit half vector, pi the constant. Empty for a
    // model read from a file, whose formula is its file.
    std::string formula;
    // Where the model comes from: authors, year and title, one line.
    std::string source;
    // Names that set several parameters to one value: ggx's alpha sets alpha_u and alpha_v, the
    // roughnesses along the tangent and the bitangent. The parameter line shows the group's name
    // while its parameters hold equal values, and a fit of one roughness moves them together,
    // every later one with the first.
    struct group {
        std::string name;
        std::vector<std::size_t> params;  // indices in the declaration, at least two, ascending
    };
    std::vector<group> groups;

    // The index of the parameter called name or one of its aliases, or -1 (also for a group's
    // name, which names several).
    int indexOf(const std::string& name) const;
    // The indices of the parameters a name sets: one for a parameter's name or alias, a group's
    // for its name, none for an unknown name.
    std::vector<std::size_t> indicesOf(const std::string& name) const;
    // The group's names whose parameters include parameter i.
    std::vector<std::string> groupsOf(std::size_t i) const;
};

// What is wrong with a declaration, as one line, or "" when nothing is: every name (aliases
// and groups included) given once, every group of two or more ascending parameters of one
// range, get and set present, a key step above 0, bounds that refer only to
// earlier parameters, a box that is not empty and holds the start value (with the other
// parameters at their starts, every bound must hold too). A declaration built at run time (a
// model file's) is checked with it before use.
std::string declarationProblem(const modelParams& decl);

// A bound's value on a model instance.
float boundValue(const paramBound& bound, const modelParams& decl, const brdf& model);

// The box [lowest, highest] of parameter i whatever the others are: each dependent bound at
// the extreme of the parameters it refers to (Ks <= 1 - Kd with Kd in [0, 1] gives Ks <= 1).
struct paramInterval {
    float lowest, highest;
};
paramInterval paramBox(const modelParams& decl, std::size_t i);

// The range as the messages state it: "[0, 1]", "[0, 1 - Kd]", "at least 0.01", "an integer in
// [0, 16777216]", or the declaration's own text.
std::string paramRangeText(const modelParams& decl, std::size_t i);

// ---- the rules a model without rules of its own takes from its declaration ----

// The keys pass a step of +-0.01 (viewer/bindings); a declared parameter moves by
// keyStep * step / 0.01, so one key press is one declared step.
constexpr float keyStepUnit = 0.01f;

// Every declared bound applied in declaration order, each parameter's upper bound before its
// lower one, as the four original models clamp.
void clampDeclared(const modelParams& decl, brdf& model);

// The name each parameter is shown by at values (one per parameter, in declaration order): its
// own, or, for the first parameter of a group whose parameters all hold one value, the group's
// name, the group's other parameters then "" (not shown). ggx at alpha_u = alpha_v shows alpha.
std::vector<std::string> shownNames(const modelParams& decl, const std::vector<float>& values);

// The parameter line: "LABEL : NAME=VALUE   NAME=VALUE ...", each value with as many decimals
// as show one key step (0.01: 2, 0.005: 3, 2: none). Into the model's paramText.
char* formatParamLine(const modelParams& decl, brdf& model);

// The base of a model whose stepping, clamping and parameter line come from its declaration.
// Parameters are numbered from 1 as brdf.h says; a number the model does not have steps
// nothing, and every bound is applied whatever the number was.
class declaredBrdf : public brdf {
  public:
    int nbParam() override;
    void resetParam(int i) override;  // the lowest value of its box
    void changeParam(int i, float step) override;
    char* paramValues() override;
};

// ---- the models a program offers ----

struct offeredModel {
    const modelParams* params;  // the name is params->name
    std::function<std::unique_ptr<brdf>()> make;
};

#endif
