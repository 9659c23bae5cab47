#ifndef LOBESCOPE_CLI_LOBE_MESH_H
#define LOBESCOPE_CLI_LOBE_MESH_H

#include <string>
#include <vector>

#include "viewer/camera.h"

// The solid 3D lobe of a state as a triangle mesh: the triangles geom/brdf_geom forms, in its
// order, three vertices each (the mesh is adaptive, so neighbouring triangles need not share
// corners, and none are merged). Normals are the ones GL is given: the unit outgoing direction
// of each corner, not the lobe surface's own.
struct lobeMesh {
    std::vector<pVect> points;   // 3 per triangle, counter-clockwise seen from outside
    std::vector<pVect> normals;  // one per point
    std::size_t triangles() const { return points.size() / 3; }
};

// The lobe the 3D view draws for cam: its model, incident direction and display scale, and the
// radius its display options map (viewer/display.h). Material A's alone.
lobeMesh lobeMeshOf(const camera& cam);

// Wavefront OBJ (v, vn and f lines, indices from 1) and ASCII PLY 1.0 (x y z nx ny nz per
// vertex, faces as lists of three indices from 0). Floats as the shortest round-trip text.
std::string objText(const lobeMesh& mesh);
std::string plyText(const lobeMesh& mesh);

#endif
