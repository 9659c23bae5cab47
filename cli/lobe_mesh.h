#ifndef LOBESCOPE_CLI_LOBE_MESH_H
#define LOBESCOPE_CLI_LOBE_MESH_H

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/camera.h"

// The solid 3D lobe of a state as an indexed triangle mesh for other tools: the triangles
// geom/brdf_geom forms, in its order, over one vertex per distinct corner direction
// (geom/lobe_arrays.h; the walk is adaptive, so an edge may still meet a finer neighbour's
// midpoint without a shared vertex there).
//
// Normals, one per vertex:
//   surface    the lobe surface's own: the area-weighted sum of the faces' normals around the
//              vertex, made unit (a vertex whose faces all have no area keeps its direction);
//   direction  the unit outgoing direction of the vertex, the normal the 3D view gives GL: the
//              view's look, not the shape's shading.
// Up: z is the project's frame (+z the surface normal); y turns the mesh a quarter turn about
// x, (x, y, z) -> (x, z, -y), for tools that take +y as up. Both are rotations, so faces keep
// their counter-clockwise winding seen from outside.
enum class meshNormals { surface, direction };
enum class meshUp { z, y };

struct lobeMesh {
    std::vector<pVect> points;
    std::vector<pVect> normals;          // one per point
    std::vector<std::uint32_t> corners;  // 3 per triangle, counter-clockwise seen from outside
    std::size_t triangles() const { return corners.size() / 3; }
};

// The lobe the 3D view draws for cam: its model, incident direction and display scale, and the
// radius its display options map (viewer/display.h), so that the file has the view's shape.
// Material A's alone.
lobeMesh lobeMeshOf(const camera& cam, meshNormals normals = meshNormals::surface,
                    meshUp up = meshUp::z);

// Wavefront OBJ (v, vn and f lines, indices from 1) and ASCII PLY 1.0 (x y z nx ny nz per
// vertex, faces as lists of three indices from 0). Floats as the shortest round-trip text.
std::string objText(const lobeMesh& mesh);
std::string plyText(const lobeMesh& mesh);

#endif
