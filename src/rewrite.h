#pragma once

#include <string>

#include "nif/nif.h"

// Looks up the texture that slot 0 of a texture set names and, when found, stores its path with
// the output extension in slot 0, and in slot 1 its normal map (or nothing, while normal maps
// are off). Other slots stay. A texture that is not found changes nothing.
void UpdateTextureSet(std::string texture_path, nif::Ref<nif::BSShaderTextureSet> texture_set);

// Looks up the texture a source texture names and, when found, makes the source texture refer
// to that file as an external one.
void UpdateSourceTexture(std::string texture_path, nif::Ref<nif::NiSourceTexture> source);
