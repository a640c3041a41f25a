#include "repair.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "console.h"
#include "platform/platform.h"
#include "rewrite.h"
#include "run_state.h"
#include "verdict.h"

namespace {

using nif::DynamicCast;
using nif::Ref;

// Nothing is merged, so an object linked from several places is taken once per link. Real meshes
// stay far below this; a file whose links fan out further would make the walk explode.
constexpr std::size_t kMostWalkEntries = 100000;

// `what` names the objects counted and where they are linked from.
void CheckWalkSize(std::size_t count, const char* what) {
  if (count > kMostWalkEntries) {
    throw std::length_error("more than " + std::to_string(kMostWalkEntries) + " " + what +
                            ", each counted once per link; the mesh is left as it was");
  }
}

bool IsShape(const std::string& type) {
  return type == "NiTriStrips" || type == "NiTriShape" || type == "BSLODTriShape";
}

// Texture-bearing properties of one mesh, gathered over the whole walk before any lookup. Only
// the list of the mesh's game is filled.
struct TextureCarriers {
  std::vector<Ref<nif::BSShaderPPLightingProperty>> fallout;
  std::vector<Ref<nif::BSLightingShaderProperty>> skyrim;
  std::vector<Ref<nif::NiTexturingProperty>> oblivion;
};

void CollectFromShape(const Ref<nif::NiGeometry>& shape, const std::string& game,
                      TextureCarriers& carriers) {
  if (game == "Fallout") {
    for (const Ref<nif::NiProperty>& property : shape->GetProperties()) {
      if (property && property->GetType().GetTypeName() == "BSShaderPPLightingProperty")
        carriers.fallout.push_back(DynamicCast<nif::BSShaderPPLightingProperty>(property));
    }
  } else if (game == "Skyrim") {
    for (short slot = 0; slot < 2; ++slot) {
      Ref<nif::NiProperty> property = shape->GetBSProperty(slot);
      if (property && property->GetType().GetTypeName() == "BSLightingShaderProperty") {
        carriers.skyrim.push_back(DynamicCast<nif::BSLightingShaderProperty>(property));
        break;
      }
    }
  } else if (game == "Oblivion") {
    for (const Ref<nif::NiProperty>& property : shape->GetProperties()) {
      if (property && property->GetType().GetTypeName() == "NiTexturingProperty")
        carriers.oblivion.push_back(DynamicCast<nif::NiTexturingProperty>(property));
    }
  }
}

// Breadth-first over the root's children, descending only into plain NiNodes: other node
// classes, and whatever a shape holds, are passed over. An object linked twice is taken twice.
TextureCarriers CollectTextureCarriers(const Ref<nif::NiNode>& root, const std::string& game) {
  TextureCarriers carriers;
  std::vector<Ref<nif::NiAVObject>> walk = root->GetChildren();
  for (std::size_t at = 0; at < walk.size(); ++at) {
    Ref<nif::NiAVObject> entry = walk[at];
    if (!entry) continue;
    const std::string& type = entry->GetType().GetTypeName();
    if (IsShape(type)) {
      CollectFromShape(DynamicCast<nif::NiGeometry>(entry), game, carriers);
    } else if (type == "NiNode") {
      for (Ref<nif::NiAVObject>& child : DynamicCast<nif::NiNode>(entry)->GetChildren())
        walk.push_back(std::move(child));
      CheckWalkSize(walk.size(), "objects linked below the mesh's root");
    }
    CheckWalkSize(carriers.fallout.size() + carriers.skyrim.size() + carriers.oblivion.size(),
                  "texture-bearing properties linked from the mesh's shapes");
  }
  return carriers;
}

template <class ShaderProperty>
void RewriteTextureSets(const std::vector<Ref<ShaderProperty>>& properties) {
  for (const Ref<ShaderProperty>& property : properties) {
    Ref<nif::BSShaderTextureSet> texture_set = property->GetTextureSet();
    // A set without any path has nothing to look up.
    if (!texture_set || texture_set->GetTextureCount() < 1) continue;
    UpdateTextureSet(texture_set->GetTexture(0), texture_set);
  }
}

// Every source texture is gathered before the first lookup, once per slot that links it.
void RewriteSourceTextures(const std::vector<Ref<nif::NiTexturingProperty>>& properties) {
  std::vector<Ref<nif::NiSourceTexture>> sources;
  for (const Ref<nif::NiTexturingProperty>& property : properties) {
    // A property has twelve slots; a larger count in the file names no more.
    const int count = std::min(property->GetTextureCount(), 12);
    for (int slot = 0; slot < count; ++slot) {
      Ref<nif::NiSourceTexture> source = property->GetTexture(slot).source;
      if (source) sources.push_back(source);
    }
    CheckWalkSize(sources.size(), "source textures linked from the mesh's texturing properties");
  }
  for (const Ref<nif::NiSourceTexture>& source : sources)
    UpdateSourceTexture(source->GetTextureFileName(), source);
}

}  // namespace

std::string GameOf(const nif::NifInfo& info) {
  const nif::Version version = info.GetVersion();
  if (version == nif::kFallout3) return "Fallout";
  if (version == nif::kSkyrim) return "Skyrim";
  if (version == nif::kOblivion) return "Oblivion";
  return "";
}

void ProcessMesh(std::string mesh_path) {
  nif::NifInfo info;
  Ref<nif::NiNode> root;
  try {
    Ref<nif::NiObject> object = nif::ReadNifTree(platform::SystemPath(mesh_path), &info);
    const std::string type = object ? object->GetType().GetTypeName() : "";
    if (type == "BSFadeNode" || type == "NiNode") {
      root = DynamicCast<nif::NiNode>(object);
    } else {
      WriteText("Unknown MainRoot");
      // The version of a file with an unknown root is not taken, so no game matches it.
      info = nif::NifInfo();
    }

    const std::string game = GameOf(info);
    if (game.empty()) PrintLine("Unknown nif version!");

    if (GenerateBSXFlags && root) {
      Ref<nif::BSXFlags> bsx = new nif::BSXFlags();
      bsx->SetName("BSX");
      bsx->SetData(Flag);
      root->AddExtraData(DynamicCast<nif::NiExtraData>(bsx), 0x0A000100);
    }

    if (root) {
      TextureCarriers carriers = CollectTextureCarriers(root, game);
      if (game == "Skyrim") {
        RewriteTextureSets(carriers.skyrim);
      } else if (game == "Fallout") {
        RewriteTextureSets(carriers.fallout);
      } else if (game == "Oblivion") {
        RewriteSourceTextures(carriers.oblivion);
      }
    }
  } catch (const std::exception& error) {
    // A mesh the library cannot read or change is reported, never saved, and the run goes on.
    ReportFailedMesh(mesh_path, error.what());
    return;
  }
  ReportVerdict(mesh_path, root, info);
}
