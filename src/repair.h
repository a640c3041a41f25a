#pragma once

#include <string>

// Repairs the texture paths of one mesh, saves it when a texture was found, and reports it.
void ProcessMesh(std::string mesh_path);
