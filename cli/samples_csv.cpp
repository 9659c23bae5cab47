#include "cli/samples_csv.h"

#include <vector>

#include "cli/number_text.h"
#include "viewer/sampling.h"

namespace {

void appendRow(std::string& out, std::initializer_list<float> values) {
    bool first = true;
    for (const float v : values) {
        if (!first) out += ',';
        appendFloat(out, v);
        first = false;
    }
    out += '\n';
}

void appendDirectionRow(std::string& out, int label, const pVect& d, float value) {
    out += std::to_string(label);
    out += ',';
    appendRow(out, {d.x, d.y, d.z, value});
}

void appendDirectionRow(std::string& out, int label, const pVect& d, float a, float b) {
    out += std::to_string(label);
    out += ',';
    appendRow(out, {d.x, d.y, d.z, a, b});
}

// The header's value columns: one, or one per material when there is a material B.
std::string valueColumns(const camera& cam) {
    return cam.display.compare ? "value_a,value_b\n" : "value\n";
}

template <int count, class Sample, class Direction>
std::string directionCsv(const camera& cam, const char* head, int first, int step, Sample sample,
                         Direction direction) {
    float a[count], b[count];
    sample(cam, *cam.currentModel, a);
    if (cam.display.compare) sample(cam, *cam.display.compare, b);
    std::string out = head + valueColumns(cam);
    for (int k = 0; k < count; ++k) {
        if (cam.display.compare) {
            appendDirectionRow(out, first + step * k, direction(cam, k), a[k], b[k]);
        } else {
            appendDirectionRow(out, first + step * k, direction(cam, k), a[k]);
        }
    }
    return out;
}

}  // namespace

std::string cutPlaneCsv(const camera& cam) {
    return directionCsv<cutPlaneSamples>(
        cam, "angle_deg,x,y,z,", -90, 2,
        [](const camera& c, brdf& m, float* tab) { sampleCutPlane(c, m, tab); }, cutPlaneDirection);
}

std::string cylinderCsv(const camera& cam) {
    return directionCsv<cylinderSamples>(
        cam, "azimuth_deg,x,y,z,", -180, 1,
        [](const camera& c, brdf& m, float* tab) { sampleCylinderPlane(c, m, tab); },
        cylinderDirection);
}

std::string areaDiskCsv(const camera& cam) {
    // Each material at every cell: the window shows B in the lower half only, where for these
    // isotropic materials it mirrors the upper half.
    std::vector<float> a, b;
    sampleAreaDisk(cam, *cam.currentModel, a);
    if (cam.display.compare) sampleAreaDisk(cam, *cam.display.compare, b);
    const std::vector<diskCell>& cells = areaDiskCells(cam);
    std::string out = "px,py,theta_rad,phi_rad,x,y,z," + valueColumns(cam);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const diskCell& c = cells[k];
        if (cam.display.compare) {
            appendRow(out, {c.px, c.py, c.theta, c.phi, c.d.x, c.d.y, c.d.z, a[k], b[k]});
        } else {
            appendRow(out, {c.px, c.py, c.theta, c.phi, c.d.x, c.d.y, c.d.z, a[k]});
        }
    }
    return out;
}
