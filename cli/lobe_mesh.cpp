#include "cli/lobe_mesh.h"

#include <cmath>

#include "brdf/fr_batch.h"
#include "geom/lobe_arrays.h"
#include "math/number_text.h"
#include "viewer/sampling.h"

namespace {

struct vec3 {
    double x = 0, y = 0, z = 0;
};

// The cross product of two edges is the face's normal times twice its area: summed as they
// are, larger faces weigh more. In double, then rounded once.
void surfaceNormals(lobeMesh& mesh) {
    std::vector<vec3> sum(mesh.points.size());
    for (std::size_t t = 0; t < mesh.triangles(); ++t) {
        const std::uint32_t* c = &mesh.corners[3 * t];
        const pVect &a = mesh.points[c[0]], &b = mesh.points[c[1]], &d = mesh.points[c[2]];
        const vec3 e1{double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const vec3 e2{double(d.x) - a.x, double(d.y) - a.y, double(d.z) - a.z};
        const vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                     e1.x * e2.y - e1.y * e2.x};
        for (int k = 0; k < 3; ++k) {
            sum[c[k]].x += n.x;
            sum[c[k]].y += n.y;
            sum[c[k]].z += n.z;
        }
    }
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const double len =
            std::sqrt(sum[i].x * sum[i].x + sum[i].y * sum[i].y + sum[i].z * sum[i].z);
        if (!(len > 0) || !std::isfinite(len)) continue;  // keeps the direction
        mesh.normals[i] =
            pVect(float(sum[i].x / len), float(sum[i].y / len), float(sum[i].z / len));
    }
}

pVect yUp(const pVect& v) {
    return pVect(v.x, v.z, -v.y);
}

void appendTriple(std::string& out, const pVect& v) {
    appendFloat(out, v.x);
    out += ' ';
    appendFloat(out, v.y);
    out += ' ';
    appendFloat(out, v.z);
}

std::string describe(const lobeMesh& mesh) {
    return "BRDF lobe: fr * scale along each outgoing direction; " +
           std::to_string(mesh.points.size()) + " vertices, " + std::to_string(mesh.triangles()) +
           " triangles";
}

}  // namespace

lobeMesh lobeMeshOf(const camera& cam, meshNormals normals, meshUp up) {
    // The radius the 3D view draws: weighted and log-mapped when the display options say so.
    const displayRadius radius(cam.display);
    lobeArrays arrays;
    arrays.build(*cam.currentModel, lobeIncidentDirection(cam), cam.brdfScale,
                 cam.display.mapsValues() ? &radius : nullptr, frOnAllCores);
    lobeMesh mesh;
    mesh.points = std::move(arrays.points);
    mesh.normals = std::move(arrays.directions);
    mesh.corners = std::move(arrays.corners);
    if (normals == meshNormals::surface) surfaceNormals(mesh);
    if (up == meshUp::y) {
        for (pVect& p : mesh.points) p = yUp(p);
        for (pVect& n : mesh.normals) n = yUp(n);
    }
    return mesh;
}

std::string objText(const lobeMesh& mesh) {
    std::string out = "# " + describe(mesh) + "\no lobe\n";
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
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string i = std::to_string(mesh.corners[3 * t + k] + 1);
            out += ' ' + i + "//" + i;
        }
        out += '\n';
    }
    return out;
}

std::string plyText(const lobeMesh& mesh) {
    std::string out = "ply\nformat ascii 1.0\ncomment " + describe(mesh) + "\n";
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
        out += "3 " + std::to_string(mesh.corners[3 * t]) + ' ' +
               std::to_string(mesh.corners[3 * t + 1]) + ' ' +
               std::to_string(mesh.corners[3 * t + 2]) + '\n';
    }
    return out;
}
