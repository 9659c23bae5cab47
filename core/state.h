#ifndef LOBESCOPE_CORE_STATE_H
#define LOBESCOPE_CORE_STATE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/environment_map.h"
#include "core/material.h"
#include "core/plot_directions.h"
#include "core/value_mapping.h"
#include "math/field_error.h"

// A view state as a value: what a window, a picture or a table of numbers shows. Every field's
// start and range is written once, here (numberFields, the choices below); the front ends read
// them for their options, keywords and help. The start state is the viewer's own at start-up.
//
// Angles are in degrees. The light lies at polar angle incident and azimuth azimuth, the
// direction (sin incident cos azimuth, sin incident sin azimuth, cos incident) in the surface's
// fixed frame (+x the tangent, +z the normal); everything a view evaluates is formed from these
// fields as core/plot_directions.h says.
// The left half's view: the cut and cylinder plots, the 3D lobe, the theta_h and theta_d plots,
// the image of fr over theta_h x theta_d, the cut plane as a polar plot, or a sphere of the
// material lit by the light (core/sphere_image.h).
enum class leftHalf : std::uint8_t { plots, lobe3d, halfDiff, slice, polar, sphere };
enum class thetaHAxis : std::uint8_t { sqrtSpacing, linear };  // the slice's theta_h spacing
enum class colourMap : std::uint8_t { grey, viridis };
enum class lobeStyle : std::uint8_t { both, wire, solid };  // solid with wireframe, or either

struct viewState {
    material a;                 // the current material: the viewer's start model, Phong
    std::optional<material> b;  // a second one beside it, under the same light
    float incident = 30;        // the light's polar angle
    float azimuth = 180;        // the light's azimuth from the tangent; any finite number
    float scale = 1;            // display scale of the values
    bool autoScale = false;     // scale so that the disk's largest (weighted) value shows as 1
    float cut = 0;              // the vertical cut plane's turn
    float cone = 30;            // the cylinder plot's cone
    float turn = 0;             // the 3D view's turn about the normal
    float tilt = -45;           // the 3D view's tilt about x
    float distance = 1.7f;      // the 3D eye's distance from the origin
    // The half/difference views' fixed angles (core/views.h): theta_d of the theta_h curve,
    // theta_h of the theta_d curve, and phi_d of both and of the slice.
    float thetaD = 45;
    float thetaH = 0;
    float phiD = 90;
    // The sphere view's exposure in EV: its radiance is multiplied by 2^exposure before the
    // tone mapping.
    float exposure = 0;
    // What lights the sphere view: "none" (the point light above), or an environment
    // (core/environment_render.h) named as loadEnvironment takes it: "default", "constant:L" or
    // a .hdr or .exr file. envRotate turns it about the vertical, degrees; its picture is the
    // mean of spp samples a pixel, their random numbers keyed by seed. envMap is the
    // map the name reads to, unturned (loadEnvironmentOf), null for "none".
    std::string environment = "none";
    float envRotate = 0;
    int spp = 64;
    std::uint64_t seed = 1;
    std::shared_ptr<const environmentMap> envMap;
    leftHalf view = leftHalf::plots;
    lobeStyle lobe = lobeStyle::both;
    thetaHAxis sliceAxis = thetaHAxis::sqrtSpacing;
    colourMap colours = colourMap::grey;
    int width = 1024, height = 512;  // the window size the layout follows, pixels
    valueWeight weight = valueWeight::none;
    bool log = false;

    viewState();
    // The first field outside its range, or nothing. Materials are checked when they are made.
    std::optional<fieldError> validate() const;
    plotGeometry geometry() const;
};

// The numeric fields: name (as options and keywords spell it), help, the field, the inclusive
// range and the range as messages state it.
struct numberField {
    const char* name;
    const char* help;
    float viewState::*field;
    float lowest, highest;
    const char* range;
};
const std::vector<numberField>& numberFields();
const numberField* findNumberField(const std::string& name);

// The samples a pixel of an environment-lit sphere: 2^20 at most, hours of a large
// picture on every core, and far past the point where its noise is seen.
constexpr int minSpp = 1;
constexpr int maxSpp = 1 << 20;
std::string sppRangeText();
// The words and forms of the environment field, '|'-separated.
const char* environmentList();
// Whether the state's sphere is lit by an environment rather than the point light.
inline bool environmentLit(const viewState& s) {
    return s.environment != "none";
}
// Reads the state's environment into s.envMap (null for "none"), or the file error
// (kind file, detail the reader's one line).
std::optional<fieldError> loadEnvironmentOf(viewState& s);
// The map turned by rotateDeg about the vertical (the same map for 0; null for null).
std::shared_ptr<const environmentMap> turnedMap(std::shared_ptr<const environmentMap> map,
                                                float rotateDeg);
// The state's map turned by its envRotate; null for "none" or a map not yet loaded.
std::shared_ptr<const environmentMap> turnedEnvironment(const viewState& s);

// The bounds of the window size. The layout halves the width (two panels side by side), so it
// must be even; below 64 pixels the plots' frames and labels overlap, and 8192 keeps a picture
// of the whole window within 200 MB of RGB bytes.
constexpr int minWindowSide = 64;
constexpr int maxWindowSide = 8192;
std::optional<fieldError> checkSize(int width, int height);
std::string sizeRangeText();

// The word choices, each list in the order help shows it, '|'-separated.
struct choiceWords {
    static const char* view(leftHalf v);
    static const char* lobe(lobeStyle s);
    static const char* weight(valueWeight w);
    static const char* axis(thetaHAxis a);
    static const char* colours(colourMap c);
    static bool parseView(const std::string& word, leftHalf& v);
    static bool parseLobe(const std::string& word, lobeStyle& s);
    static bool parseWeight(const std::string& word, valueWeight& w);
    static bool parseAxis(const std::string& word, thetaHAxis& a);
    static bool parseColours(const std::string& word, colourMap& c);
    static const char* viewList() { return "plots|3d|halfdiff|slice|polar|sphere"; }
    static const char* lobeList() { return "both|wire|solid"; }
    static const char* weightList() { return "none|cos-out|cos-in"; }
    static const char* axisList() { return "sqrt|linear"; }
    static const char* coloursList() { return "grey|viridis"; }
};

// A choice error for field with word, accepting list.
fieldError choiceError(const std::string& field, const std::string& word, const std::string& list);

#endif
