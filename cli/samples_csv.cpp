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

}  // namespace

std::string cutPlaneCsv(const camera& cam) {
    float tab[cutPlaneSamples];
    sampleCutPlane(cam, tab);
    std::string out = "angle_deg,x,y,z,value\n";
    for (int k = 0; k < cutPlaneSamples; ++k)
        appendDirectionRow(out, 2 * k - 90, cutPlaneDirection(cam, k), tab[k]);
    return out;
}

std::string cylinderCsv(const camera& cam) {
    float tab[cylinderSamples];
    sampleCylinderPlane(cam, tab);
    std::string out = "azimuth_deg,x,y,z,value\n";
    for (int i = 0; i < cylinderSamples; ++i)
        appendDirectionRow(out, i - 180, cylinderDirection(cam, i), tab[i]);
    return out;
}

std::string areaDiskCsv(const camera& cam) {
    std::vector<float> values;
    sampleAreaDisk(cam, values);
    const std::vector<diskCell>& cells = areaDiskCells(cam);
    std::string out = "px,py,theta_rad,phi_rad,x,y,z,value\n";
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const diskCell& c = cells[k];
        appendRow(out, {c.px, c.py, c.theta, c.phi, c.d.x, c.d.y, c.d.z, values[k]});
    }
    return out;
}
