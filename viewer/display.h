#ifndef LOBESCOPE_VIEWER_DISPLAY_H
#define LOBESCOPE_VIEWER_DISPLAY_H

#include <cstddef>
#include <cstdint>

#include "brdf/brdf.h"
#include "core/value_mapping.h"
#include "geom/brdf_geom.h"
#include "math/pvect.h"

// What the views show for a BRDF value, and a second material shown beside the current one.
// Everything is off by default; with everything off every view draws exactly what it always has.
// The value mapping itself, and the conventions for L, V and fr, are in core/value_mapping.h.

struct displayOptions {
    valueWeight weight = valueWeight::none;
    // Logarithmic display from logFloor up (see displayValue).
    bool log = false;
    // Material B, drawn beside the current material A under the same light and geometry; null
    // when there is none. Not owned.
    brdf* compare = nullptr;
    // Shown before a material's parameter line in the legend, when set (a file name, say);
    // null shows the parameter line alone. Not owned. They follow their material on a swap.
    const char* currentLabel = nullptr;
    const char* compareLabel = nullptr;
    // A line a program adds to the info block, above the others (a model file's error, say),
    // asked for when the block is drawn, after every value of the frame has been evaluated;
    // null, or an empty text, draws nothing.
    const char* (*notice)() = nullptr;
    // Whether the info block says so when a value the frame drew is beyond the float range
    // (overflowRecord below). The companion turns it on; the viewer leaves it off.
    bool markOverflow = false;

    // Whether a view's values differ from fr * brdfScale.
    bool mapsValues() const { return weight != valueWeight::none || log; }
    // Whether anything is on, the info block's extra line with it.
    bool anyOn() const { return mapsValues() || compare != nullptr; }
};

// The colour of material B's curves and lobe: magenta, outside the views' own code (blue cut
// plane, green cone, yellow light, red mirror, orange lobe, greys).
extern const float compareColour[3];

// The one mapping from a raw fr at (L, V) to what every view shows: the plots' height, the disk's
// grey and the lobe's radius. With the options off it is fr * scale, the very float product the
// views have always drawn. Otherwise the weighted value times scale, then log-mapped when log is
// on: brdfScale multiplies the value before the mapping, as it does without log. It is
// mappedValue with the options' weight and log.
float displayValue(const displayOptions& o, float fr, float scale, const pVect& L, const pVect& V);

// The lobe's radius through displayValue, for brdfGeom's seam.
class displayRadius : public brdfGeom::radiusMap {
  public:
    explicit displayRadius(const displayOptions& o) : options(o) {}
    float radius(float fr, const pVect& in, const pVect& u, float scale) const override {
        return displayValue(options, fr, scale, in, u);
    }

  private:
    const displayOptions& options;
};

// Values beyond the float range. fr * scale overflows where a model file or a measured material
// gives values near the float limit at a large scale, and a model may give inf or NaN itself:
// such a value draws nothing (a curve, a lobe) or a wrong grey. The plots' and the disk's values
// are noted where they are all formed (sampling.h), and the lobe's points by the companion's
// drawing path, so that no view needs a check of its own; a frame clears the record when it
// starts and the info block reads it, after every value of the frame has been evaluated. The
// viewer's own lobe is not noted: the viewer never shows the mark. Frame thread only.
namespace overflowRecord {
void clear();
// Notes count displayed values (plot heights, greys, lobe point coordinates).
void note(const float* values, std::size_t count);
// Whether a value noted since the last clear was infinite or NaN.
bool any();
}  // namespace overflowRecord
// The info block's line for it.
extern const char overflowMark[];

// Texts. The bitmap font has no theta and no middle dot in ASCII, so cosines are written
// "cos theta_o" / "cos theta_i" and the product "*", as formulas are written in plain text.
// The value axis unit: "1/sr", "1/sr * cos theta_o", "1/sr * cos theta_i", followed with log on
// by ", log, floor 1e-3".
char* valueUnitText(char* buf, std::size_t size, const displayOptions& o);
// The label of decade k above the floor (10^(k - 3) 1/sr): "1e-3", "0.01", "0.1", "1", "10",
// "100", "1e3", and "1e<n>" beyond.
char* decadeLabel(char* buf, std::size_t size, int k);
// A legend line: "<letter>: <label> <parameter line>" or "<letter>: <parameter line>".
char* legendLine(char* buf, std::size_t size, char letter, const char* label, brdf& m);
// The info block's line of what is on, e.g. "Display: fr * cos theta_o, log  B: Phong : ...";
// empty when nothing is on.
char* displayStatusText(char* buf, std::size_t size, const displayOptions& o);

#endif
