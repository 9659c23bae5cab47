#ifndef LOBESCOPE_CLI_LOBE_MESH_H
#define LOBESCOPE_CLI_LOBE_MESH_H

#include <string>

#include "core/views.h"

// The solid 3D lobe of a state (core/views.h, lobeMeshOf) as files for other tools: Wavefront
// OBJ (v, vn and f lines, indices from 1) and ASCII PLY 1.0 (x y z nx ny nz per vertex, faces
// as lists of three indices from 0). Floats as the shortest round-trip text.
std::string objText(const lobeMesh& mesh);
std::string plyText(const lobeMesh& mesh);

#endif
