#include "lookup.h"

#include "base_name.h"
#include "console.h"
#include "run_state.h"

void SetTextureIndex(std::vector<std::string> paths) {
  TextureIndex = std::move(paths);
  TextureIndexByBaseName.clear();
  TextureIndexByBaseName.reserve(TextureIndex.size());
  for (std::size_t at = 0; at < TextureIndex.size(); ++at) {
    // emplace keeps an existing key, so each base name stays with its first entry.
    TextureIndexByBaseName.emplace(FileStem(ToLower(TextureIndex[at])), at);
  }
}

std::string FindTexture(std::string name) {
  TextureFound = false;
  auto match = TextureIndexByBaseName.find(ToLower(name));
  if (match == TextureIndexByBaseName.end()) {
    PrintLine(name + " - not found");
    MissingTextureLines.push_back(name + " - not found\n");
    return name;
  }
  const std::string& path = TextureIndex[match->second];
  std::size_t textures_folder = ToLower(path).find("textures\\");
  if (textures_folder == std::string::npos) {
    // The game resolves texture paths from its textures folder; without one in the path there
    // is nothing to store in the mesh.
    const std::string reason = name + " - found outside any textures folder";
    PrintLine(reason);
    MissingTextureLines.push_back(reason + "\n");
    return name;
  }
  TextureFound = true;
  MeshModified = true;
  std::string found = path.substr(textures_folder);
  if (InTexturesExtension.size() <= found.size()) {
    found.resize(found.size() - InTexturesExtension.size());
  }
  PrintLine(name + " - found");
  return found;
}
