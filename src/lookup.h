#pragma once

#include <string>
#include <vector>

// Makes the given paths the texture index, and indexes them by lower-cased base name.
void SetTextureIndex(std::vector<std::string> paths);

// Looks up a texture by base name, without regard to the case of A to Z; the first entry of the
// texture index wins. On a match: prints "<name> - found", sets TextureFound and MeshModified and
// returns the entry's path from its first "textures\" on, less as many characters as the input
// extension has. Otherwise prints why, adds the same words as a missing-texture line and returns
// the name.
std::string FindTexture(std::string name);
