/*
 * Turns a lobe's triangle mesh into the full text of an OBJ or a PLY file, returned as one string.
 * Both writers share the description and the number formatting, and read the mesh as parallel
 * arrays: normals[i] belongs to points[i], and corners holds three vertex indices per triangle.
 */
#include "cli/lobe_mesh.h"

#include "math/number_text.h"

namespace {

void appendTriple(std::string& out, const pVect& v) {
    appendFloat(out, v.x);
    out += ' ';
    appendFloat(out, v.y);
    out += ' ';
    appendFloat(out, v.z);
}

// Must stay on one line: it is put after OBJ's "#" and PLY's "comment", which both end at the
// newline.
std::string describe(const lobeMesh& mesh) {
    return "BRDF lobe: fr * scale along each outgoing direction; " +
           std::to_string(mesh.points.size()) + " vertices, " + std::to_string(mesh.triangles()) +
           " triangles";
}

}  // namespace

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
            // The mesh counts vertices from 0 and OBJ from 1, so corners 0, 1, 2 give "f 1//1 2//2
            // 3//3". One index serves position and normal because both lists are written in the
            // same order; the gap between the slashes is the absent texture coordinate.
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
    // The order of these names must match the order in which the vertex loop writes its six
    // numbers.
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
        // The leading 3 is the length of the index list that the header declares as uchar.
        out += "3 " + std::to_string(mesh.corners[3 * t]) + ' ' +
               std::to_string(mesh.corners[3 * t + 1]) + ' ' +
               std::to_string(mesh.corners[3 * t + 2]) + '\n';
    }
    return out;
}
