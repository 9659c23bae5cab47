#include "cli/lobe_mesh.h"

#include "cli/number_text.h"
#include "viewer/sampling.h"

namespace {

class meshSink : public brdfGeom::triangleSink {
  public:
    lobeMesh& mesh;
    explicit meshSink(lobeMesh& m) : mesh(m) {}
    void triangle(const pVect u[3], const pVect p[3]) override {
        for (int k = 0; k < 3; ++k) {
            mesh.points.push_back(p[k]);
            mesh.normals.push_back(u[k]);
        }
    }
};

void appendTriple(std::string& out, const pVect& v) {
    appendFloat(out, v.x);
    out += ' ';
    appendFloat(out, v.y);
    out += ' ';
    appendFloat(out, v.z);
}

}  // namespace

lobeMesh lobeMeshOf(const camera& cam) {
    lobeMesh mesh;
    meshSink sink(mesh);
    brdfGeom geom;
    // The radius the 3D view draws: weighted and log-mapped when the display options say so.
    const displayRadius radius(cam.display);
    geom.mapping = cam.display.mapsValues() ? &radius : nullptr;
    geom.walkIcosaedre(cam.currentModel, lobeIncidentDirection(cam), cam.brdfScale, sink);
    return mesh;
}

std::string objText(const lobeMesh& mesh) {
    std::string out =
        "# BRDF lobe: fr * scale along each outgoing direction; normals are the "
        "directions\no lobe\n";
    for (const pVect& p : mesh.points) {
        out += "v ";
        appendTriple(out, p);
        out += '\n';
    }
    for (const pVect& n : mesh.normals) {
        out += "vn ";
        appendTriple(out, n);
        out += '\n';
    }
    for (std::size_t t = 0; t < mesh.triangles(); ++t) {
        out += 'f';
        for (std::size_t k = 1; k <= 3; ++k) {
            const std::string i = std::to_string(3 * t + k);
            out += ' ' + i + "//" + i;
        }
        out += '\n';
    }
    return out;
}

std::string plyText(const lobeMesh& mesh) {
    std::string out = "ply\nformat ascii 1.0\n";
    out +=
        "comment BRDF lobe: fr * scale along each outgoing direction; normals are the "
        "directions\n";
    out += "element vertex " + std::to_string(mesh.points.size()) + "\n";
    for (const char* p : {"x", "y", "z", "nx", "ny", "nz"})
        out += std::string("property float ") + p + "\n";
    out += "element face " + std::to_string(mesh.triangles()) + "\n";
    out += "property list uchar int vertex_indices\nend_header\n";
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        appendTriple(out, mesh.points[i]);
        out += ' ';
        appendTriple(out, mesh.normals[i]);
        out += '\n';
    }
    for (std::size_t t = 0; t < mesh.triangles(); ++t) {
        out += "3 " + std::to_string(3 * t) + ' ' + std::to_string(3 * t + 1) + ' ' +
               std::to_string(3 * t + 2) + '\n';
    }
    return out;
}
