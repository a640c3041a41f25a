// The state of one run: process-wide, made before main starts and kept until the process ends.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

// Settings, set once at the start of the run.
extern std::string MeshesPath;
extern std::string TexturesPath;
extern std::string InTexturesExtension;
extern std::string OutTexturesExtension;
extern bool GenerateBSXFlags;
extern std::uint32_t Flag;  // the value a generated BSX block holds
extern bool Normals;
extern bool Log;

// Every texture file found under the textures folder, in listing order. Set once, through
// SetTextureIndex, before the first mesh.
extern std::vector<std::string> TextureIndex;
// Lower-cased base name -> position of its first entry in TextureIndex.
extern std::unordered_map<std::string, std::size_t> TextureIndexByBaseName;

// One "<name> - not found\n" line per failed lookup of the mesh being repaired.
extern std::vector<std::string> MissingTextureLines;

// Whether the latest lookup found its texture.
extern bool TextureFound;
// Whether any lookup of the mesh being repaired found its texture: the mesh is then saved.
extern bool MeshModified;

// "log.txt", opened at the first mesh with textures that were not found.
extern std::ofstream LogStream;
