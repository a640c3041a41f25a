#pragma once

#include <string>

#include "nif/nif.h"

// Repairs the texture paths of one mesh, saves it when a texture was found, and reports it on
// the console and in the log. A mesh that cannot be read or repaired is reported and left as it
// was; nothing of it ends the run.
void ProcessMesh(std::string mesh_path);

// The game a file was made for, from its version numbers: "Oblivion", "Fallout", "Skyrim", or
// empty for any other version.
std::string GameOf(const nif::NifInfo& info);
