/*
 * Both functions cut a texture path down to its file stem and look it up through FindTexture. They
 * change the block only when that lookup set TextureFound, and they append the output extension to
 * the path it returned.
 */
#include "rewrite.h"

#include "base_name.h"
#include "lookup.h"
#include "run_state.h"

void UpdateTextureSet(std::string texture_path, nif::Ref<nif::BSShaderTextureSet> texture_set) {
  texture_path = FileStem(texture_path);
  std::string found = FindTexture(texture_path);
  if (!TextureFound) return;
  texture_set->SetTexture(0, found + OutTexturesExtension);
  // Slot 1 gets the found path plus "_n" while normal maps are on, and is emptied while they are
  // off.
  texture_set->SetTexture(1, Normals ? found + "_n" + OutTexturesExtension : std::string());
}

void UpdateSourceTexture(std::string texture_path, nif::Ref<nif::NiSourceTexture> source) {
  texture_path = FileStem(texture_path);
  std::string found = FindTexture(texture_path);
  if (!TextureFound) return;
  source->SetExternalTexture(found + OutTexturesExtension);
}
