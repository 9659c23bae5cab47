#include "cli/samples_csv.h"

#include <cmath>
#include <vector>

#include "brdf/fr_batch.h"
#include "brdf/measured.h"
#include "math/number_text.h"
#include "viewer/sampling.h"

namespace {

const pVect normal(0, 0, 1);

// One row before its values: the leading columns, and the outgoing direction.
struct sampleRow {
    std::vector<float> head;
    pVect d;
};

struct material {
    brdf* model;
    const rMeasured* measured;  // the same model when it is a measured one, else null
    std::string suffix;         // "" alone, "_a" or "_b" beside another
};

std::vector<material> materialsOf(const camera& cam) {
    std::vector<material> out;
    const bool two = cam.display.compare != nullptr;
    for (brdf* m : {cam.currentModel, cam.display.compare}) {
        if (!m) continue;
        out.push_back(
            {m, dynamic_cast<const rMeasured*>(m), two ? (out.empty() ? "_a" : "_b") : ""});
    }
    return out;
}

const char* weightSuffix(valueWeight w) {
    return w == valueWeight::cosOut ? "_cos_out" : w == valueWeight::cosIn ? "_cos_in" : "";
}

std::string valueHeader(const std::vector<material>& ms, valueWeight weight) {
    std::string h;
    for (const material& m : ms) h += ",value" + m.suffix;
    if (weight != valueWeight::none)
        for (const material& m : ms) h += ",value" + m.suffix + weightSuffix(weight);
    for (const material& m : ms)
        if (m.measured) h += ",measured" + m.suffix;
    return h + '\n';
}

// The rows with every material's columns, under the header of their leading columns.
std::string csvOf(const camera& cam, const char* head, const std::vector<sampleRow>& rows) {
    const std::vector<material> ms = materialsOf(cam);
    const valueWeight weight = cam.display.weight;
    const pVect L = plotIncidentDirection(cam);
    // Each material at every row in one batch on all cores: every value is the model's own for
    // its direction, however the batch is shared out.
    std::vector<pVect> directions;
    directions.reserve(rows.size());
    for (const sampleRow& row : rows) directions.push_back(row.d);
    std::vector<std::vector<float>> fr(ms.size(), std::vector<float>(rows.size()));
    for (std::size_t i = 0; i < ms.size(); ++i)
        frOnAllCores(*ms[i].model, L, directions.data(), directions.size(), fr[i].data());

    std::string out = head + valueHeader(ms, weight);
    out.reserve(rows.size() * (16 * (rows.empty() ? 0 : rows[0].head.size()) + 48));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const sampleRow& row = rows[r];
        for (const float v : row.head) {
            appendFloat(out, v);
            out += ',';
        }
        appendFloat(out, row.d.x);
        out += ',';
        appendFloat(out, row.d.y);
        out += ',';
        appendFloat(out, row.d.z);
        // The product the views form with the display options off.
        for (std::size_t i = 0; i < ms.size(); ++i) {
            out += ',';
            appendFloat(out, fr[i][r] * cam.brdfScale);
        }
        if (weight != valueWeight::none) {
            for (std::size_t i = 0; i < ms.size(); ++i) {
                out += ',';
                appendFloat(out, weightedValue(weight, fr[i][r], L, row.d) * cam.brdfScale);
            }
        }
        pVect d = row.d;
        const pVect viewRay = -d;  // the models are given -V
        for (const material& m : ms) {
            if (!m.measured) continue;
            out += ',';
            appendFloat(out, static_cast<float>(m.measured->measuredShare(L, viewRay, normal)));
        }
        out += '\n';
    }
    return out;
}

// first + k step for k = 0 .. count - 1, formed in double, rounded once to float.
std::vector<float> anglesFrom(double first, double step, long count) {
    std::vector<float> out(static_cast<std::size_t>(count));
    for (long k = 0; k < count; ++k) out[k] = static_cast<float>(first + double(k) * step);
    return out;
}

}  // namespace

std::string cutPlaneCsv(const camera& cam, double stepDeg) {
    const double step = stepDeg > 0 ? stepDeg : 2;
    // The view's 91 samples for its step of 2; the slack keeps 90 when 180 / step rounds low.
    const long count = static_cast<long>(std::floor(180 / step + 1e-9)) + 1;
    std::vector<sampleRow> rows;
    for (const float a : anglesFrom(-90, step, count))
        rows.push_back({{a}, cutPlaneDirectionAt(cam, a)});
    return csvOf(cam, "angle_deg,x,y,z", rows);
}

std::string cylinderCsv(const camera& cam, double stepDeg) {
    const double step = stepDeg > 0 ? stepDeg : 1;
    // Up to but not including 180, which is -180 again: 360 rows for the view's step of 1.
    const long count = static_cast<long>(std::ceil(360 / step - 1e-9));
    std::vector<sampleRow> rows;
    for (const float a : anglesFrom(-180, step, count))
        rows.push_back({{a}, cylinderDirectionAt(cam, static_cast<float>(double(a) + 360))});
    return csvOf(cam, "azimuth_deg,x,y,z", rows);
}

namespace {

sampleRow diskRow(const diskCell& c) {
    return {{c.px, c.py, c.theta, c.phi}, c.d};
}

// cells x cells centres over the square the disk fills: its radius is sqrt(2) quarter panels.
std::vector<sampleRow> gridCells(const camera& cam, int cells) {
    const double W = cam.width / 2, H = cam.height;
    const double reach = std::sqrt(2.0) / 4;
    std::vector<sampleRow> rows;
    for (int j = 0; j < cells; ++j) {
        const double v = -1 + (j + 0.5) * 2 / cells;
        for (int i = 0; i < cells; ++i) {
            const double u = -1 + (i + 0.5) * 2 / cells;
            diskCell c;
            const float px = static_cast<float>(int(W) / 2 + u * reach * W);
            const float py = static_cast<float>(int(H) / 2 + v * reach * H);
            if (areaDiskCellAt(cam, px, py, c)) rows.push_back(diskRow(c));
        }
    }
    return rows;
}

}  // namespace

std::string areaDiskCsv(const camera& cam, int cells) {
    std::vector<sampleRow> rows;
    if (cells > 0) {
        rows = gridCells(cam, cells);
    } else {
        // Each material at every cell: the window shows B in the lower half only, where for
        // these isotropic materials it mirrors the upper half.
        for (const diskCell& c : areaDiskCells(cam)) rows.push_back(diskRow(c));
    }
    return csvOf(cam, "px,py,theta_rad,phi_rad,x,y,z", rows);
}
