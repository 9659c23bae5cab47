#include "core/state.h"

#include <cfloat>
#include <cmath>

#include "math/number_text.h"

namespace {

material startMaterial() {
    material m;
    makeModel("phong", {}, m);
    return m;
}

const std::vector<numberField> numberTable = {
    {"incident", "light's polar angle from the normal, degrees", &viewState::incident, 0, 90,
     "[0, 90]"},
    // The views measure the cut plane and the cone's azimuths from the plane of incidence, so
    // any turn is meaningful and none needs folding into one revolution.
    {"azimuth", "light's azimuth from the surface's tangent (+x), degrees", &viewState::azimuth,
     -FLT_MAX, FLT_MAX, "any finite number"},
    // Below 1 is a state the viewer's drag never reaches but a figure may want; 1e6 keeps every
    // analytic model's largest value, about 3e6 for Phong at n = 2^24, far inside the float
    // range once scaled.
    {"scale", "display scale of the BRDF values, or auto (the disk's largest value shown as 1)",
     &viewState::scale, 1e-6f, 1e6f, "[1e-06, 1e+06] or auto"},
    {"cut", "angle of the vertical cut plane, degrees", &viewState::cut, -90, 90, "[-90, 90]"},
    {"cone", "polar angle of the cylinder plot's cone, degrees", &viewState::cone, 1, 90,
     "[1, 90]"},
    {"turn", "3D view's turn about the normal, degrees", &viewState::turn, -FLT_MAX, FLT_MAX,
     "any finite number"},
    {"tilt", "3D view's tilt about x, degrees", &viewState::tilt, -150, -1, "[-150, -1]"},
    {"distance", "3D eye's distance from the origin", &viewState::distance, 0.5f, 10, "[0.5, 10]"},
    // Both theta angles reach the horizon: at 90 one of the two directions lies on it or below.
    {"theta-d", "difference angle of the halfdiff view's theta_h curve, degrees",
     &viewState::thetaD, 0, 90, "[0, 90]"},
    {"theta-h", "half angle of the halfdiff view's theta_d curve, degrees", &viewState::thetaH, 0,
     90, "[0, 90]"},
    // Reciprocity makes phi_d and phi_d + 180 the same pair with the directions swapped, so half
    // a turn holds every pair.
    {"phi-d", "difference azimuth of the halfdiff and slice views, degrees", &viewState::phiD, 0,
     180, "[0, 180]"},
    // 2^20 either way spans a measured table's darkest reflectance to the brightest analytic
    // peak; beyond it every pixel is black or white.
    {"exposure", "sphere view's exposure, EV: the radiance is multiplied by 2^EV",
     &viewState::exposure, -20, 20, "[-20, 20]"},
    // Any turn is meaningful: the map's azimuth is folded into one turn where it is looked up.
    {"env-rotate", "sphere view's environment turned about the vertical, degrees",
     &viewState::envRotate, -FLT_MAX, FLT_MAX, "any finite number"},
};

bool endsWith(const std::string& s, const char* end) {
    const std::string e(end);
    return s.size() > e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

fieldError rangeError(const char* field, const std::string& value, const std::string& lowest,
                      const std::string& highest, const std::string& accepted) {
    fieldError e;
    e.what = fieldError::kind::outOfRange;
    e.field = field;
    e.value = value;
    e.lowest = lowest;
    e.highest = highest;
    e.accepted = accepted;
    return e;
}

// The environment's name as loadEnvironment takes it, before any file is read.
std::optional<fieldError> checkEnvironment(const std::string& name) {
    if (name == "none" || name == "default" || endsWith(name, ".hdr") || endsWith(name, ".exr"))
        return std::nullopt;
    const std::string constant = "constant:";
    if (name.compare(0, constant.size(), constant) != 0)
        return choiceError("environment", name, environmentList());
    float L = 0;
    const std::string text = name.substr(constant.size());
    if (readFloat(text, L) && L >= 0) return std::nullopt;
    return rangeError("environment", name, "", "", "constant:L with L a finite number >= 0");
}

}  // namespace

viewState::viewState() : a(startMaterial()) {}

const std::vector<numberField>& numberFields() {
    return numberTable;
}

const numberField* findNumberField(const std::string& name) {
    for (const numberField& f : numberTable)
        if (name == f.name) return &f;
    return nullptr;
}

std::string sizeRangeText() {
    return "WIDTHxHEIGHT, each in [" + std::to_string(minWindowSide) + ", " +
           std::to_string(maxWindowSide) + "] pixels, the width even";
}

std::optional<fieldError> checkSize(int w, int h) {
    if (w >= minWindowSide && w <= maxWindowSide && h >= minWindowSide && h <= maxWindowSide &&
        w % 2 == 0)
        return std::nullopt;
    fieldError e;
    e.what = fieldError::kind::outOfRange;
    e.field = "size";
    e.value = std::to_string(w) + "x" + std::to_string(h);
    e.lowest = std::to_string(minWindowSide);
    e.highest = std::to_string(maxWindowSide);
    e.accepted = sizeRangeText();
    return e;
}

std::optional<fieldError> viewState::validate() const {
    for (const numberField& f : numberTable) {
        if (autoScale && f.field == &viewState::scale) continue;
        const float v = this->*f.field;
        if (v >= f.lowest && v <= f.highest) continue;
        fieldError e;
        e.what = fieldError::kind::outOfRange;
        e.field = f.name;
        e.value = floatText(v);
        e.accepted = f.range;
        if (f.lowest > -FLT_MAX) e.lowest = floatText(f.lowest);
        if (f.highest < FLT_MAX) e.highest = floatText(f.highest);
        return e;
    }
    if (!(spp >= minSpp && spp <= maxSpp))
        return rangeError("spp", std::to_string(spp), std::to_string(minSpp),
                          std::to_string(maxSpp), sppRangeText());
    if (std::optional<fieldError> e = checkEnvironment(environment)) return e;
    return checkSize(width, height);
}

std::string sppRangeText() {
    return "[" + std::to_string(minSpp) + ", " + std::to_string(maxSpp) + "]";
}

const char* environmentList() {
    return "none|default|constant:L|FILE.hdr|FILE.exr";
}

std::optional<fieldError> loadEnvironmentOf(viewState& s) {
    s.envMap = nullptr;
    if (!environmentLit(s)) return std::nullopt;
    environmentLoad load = loadEnvironment(s.environment);
    if (load) {
        s.envMap = std::move(load.map);
        return std::nullopt;
    }
    fieldError e;
    e.what = fieldError::kind::file;
    e.field = "environment";
    e.value = s.environment;
    e.detail = load.error;
    return e;
}

std::shared_ptr<const environmentMap> turnedMap(std::shared_ptr<const environmentMap> map,
                                                float rotateDeg) {
    if (!map || rotateDeg == 0) return map;
    // In one turn first, so that a large turn keeps the precision of a small one.
    return std::make_shared<environmentMap>(map->rotated(std::fmod(double(rotateDeg), 360.0)));
}

std::shared_ptr<const environmentMap> turnedEnvironment(const viewState& s) {
    if (!environmentLit(s)) return nullptr;
    return turnedMap(s.envMap, s.envRotate);
}

plotGeometry viewState::geometry() const {
    plotGeometry g;
    g.incidentTheta = incident;
    // In one turn before any radians are formed from it, so that a large azimuth keeps the
    // precision of a small one (180 is itself).
    g.incidentPhi = static_cast<float>(plotDirections::oneTurn(azimuth));
    g.cutPlaneAngle = cut;
    g.cylPlaneAngle = cone;
    g.width = static_cast<std::uint16_t>(width);
    g.height = static_cast<std::uint16_t>(height);
    return g;
}

namespace {
template <class T>
struct wordOf {
    T value;
    const char* word;
};
const wordOf<leftHalf> viewWords[] = {
    {leftHalf::plots, "plots"}, {leftHalf::lobe3d, "3d"},   {leftHalf::halfDiff, "halfdiff"},
    {leftHalf::slice, "slice"}, {leftHalf::polar, "polar"}, {leftHalf::sphere, "sphere"}};
const wordOf<thetaHAxis> axisWords[] = {{thetaHAxis::sqrtSpacing, "sqrt"},
                                        {thetaHAxis::linear, "linear"}};
const wordOf<colourMap> colourWords[] = {{colourMap::grey, "grey"},
                                         {colourMap::viridis, "viridis"}};
const wordOf<lobeStyle> lobeWords[] = {
    {lobeStyle::both, "both"}, {lobeStyle::wire, "wire"}, {lobeStyle::solid, "solid"}};
const wordOf<valueWeight> weightWords[] = {
    {valueWeight::none, "none"}, {valueWeight::cosOut, "cos-out"}, {valueWeight::cosIn, "cos-in"}};

template <class T, std::size_t N>
const char* wordFor(const wordOf<T> (&words)[N], T v) {
    for (const auto& w : words)
        if (w.value == v) return w.word;
    return "";
}

template <class T, std::size_t N>
bool parseWord(const wordOf<T> (&words)[N], const std::string& word, T& v) {
    for (const auto& w : words) {
        if (word != w.word) continue;
        v = w.value;
        return true;
    }
    return false;
}
}  // namespace

const char* choiceWords::view(leftHalf v) {
    return wordFor(viewWords, v);
}
const char* choiceWords::lobe(lobeStyle s) {
    return wordFor(lobeWords, s);
}
const char* choiceWords::weight(valueWeight w) {
    return wordFor(weightWords, w);
}
const char* choiceWords::axis(thetaHAxis a) {
    return wordFor(axisWords, a);
}
const char* choiceWords::colours(colourMap c) {
    return wordFor(colourWords, c);
}
bool choiceWords::parseAxis(const std::string& word, thetaHAxis& a) {
    return parseWord(axisWords, word, a);
}
bool choiceWords::parseColours(const std::string& word, colourMap& c) {
    return parseWord(colourWords, word, c);
}
bool choiceWords::parseView(const std::string& word, leftHalf& v) {
    return parseWord(viewWords, word, v);
}
bool choiceWords::parseLobe(const std::string& word, lobeStyle& s) {
    return parseWord(lobeWords, word, s);
}
bool choiceWords::parseWeight(const std::string& word, valueWeight& w) {
    return parseWord(weightWords, word, w);
}

fieldError choiceError(const std::string& field, const std::string& word, const std::string& list) {
    fieldError e;
    e.what = fieldError::kind::choice;
    e.field = field;
    e.value = word;
    e.accepted = list;
    return e;
}
