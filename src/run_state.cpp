/*
 * Defines the run state with its starting values: every switch false, Flag 0, and every path and
 * container empty until the settings and the texture index are set.
 */
#include "run_state.h"

bool GenerateBSXFlags = false;
std::uint32_t Flag = 0;
bool Normals = false;
bool Log = false;
bool TextureFound = false;
bool MeshModified = false;

// Made in this order, released in the reverse one.
std::vector<std::string> TextureIndex;
std::ofstream LogStream;
std::vector<std::string> MissingTextureLines;
std::string MeshesPath;
std::string TexturesPath;
std::string InTexturesExtension;
std::string OutTexturesExtension;

// Defined last, so it is released before TextureIndex.
std::unordered_map<std::string, std::size_t> TextureIndexByBaseName;
