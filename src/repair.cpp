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

// One texture that a mesh names: the first path of a texture set (Fallout, Skyrim) or the file
// name of a source texture (Oblivion). The name is read when it is looked up, so an object met
// twice is looked up the second time by what the first lookup wrote.
struct TextureReference {
  Ref<nif::BSShaderTextureSet> texture_set;
  Ref<nif::NiSourceTexture> source;
};

using References = std::vector<TextureReference>;

// The texture set of a shader property; a set without any path has nothing to look up.
template <class ShaderProperty>
void AddTextureSet(const Ref<nif::NiProperty>& property, References& into) {
  Ref<nif::BSShaderTextureSet> texture_set = DynamicCast<ShaderProperty>(property)->GetTextureSet();
  if (texture_set && texture_set->GetTextureCount() >= 1) into.push_back({texture_set, {}});
}

void CollectOblivion(const Ref<nif::NiGeometry>& shape, References& into) {
  for (const Ref<nif::NiProperty>& property : shape->GetProperties()) {
    if (!property || property->GetType().GetTypeName() != "NiTexturingProperty") continue;
    Ref<nif::NiTexturingProperty> texturing = DynamicCast<nif::NiTexturingProperty>(property);
    // A property has twelve slots; a larger count in the file names no more.
    const int count = std::min(texturing->GetTextureCount(), 12);
    for (int slot = 0; slot < count; ++slot) {
      Ref<nif::NiSourceTexture> source = texturing->GetTexture(slot).source;
      if (source) into.push_back({{}, source});
    }
  }
}

void CollectFallout(const Ref<nif::NiGeometry>& shape, References& into) {
  for (const Ref<nif::NiProperty>& property : shape->GetProperties()) {
    if (property && property->GetType().GetTypeName() == "BSShaderPPLightingProperty")
      AddTextureSet<nif::BSShaderPPLightingProperty>(property, into);
  }
}

// The first of the two shader-property slots that holds a lighting shader.
void CollectSkyrim(const Ref<nif::NiGeometry>& shape, References& into) {
  for (short slot = 0; slot < 2; ++slot) {
    Ref<nif::NiProperty> property = shape->GetBSProperty(slot);
    if (property && property->GetType().GetTypeName() == "BSLightingShaderProperty") {
      AddTextureSet<nif::BSLightingShaderProperty>(property, into);
      return;
    }
  }
}

// A game the tool repairs: the version of its meshes, and where a shape of them keeps its
// textures.
struct Game {
  const char* name;
  nif::Version version;
  void (*collect)(const Ref<nif::NiGeometry>& shape, References& into);
};

constexpr Game kGames[] = {
    {"Fallout", nif::kFallout3, CollectFallout},
    {"Skyrim", nif::kSkyrim, CollectSkyrim},
    {"Oblivion", nif::kOblivion, CollectOblivion},
};

// The game whose version the file has; nullptr for any other.
const Game* FindGame(const nif::NifInfo& info) {
  for (const Game& game : kGames) {
    if (info.GetVersion() == game.version) return &game;
  }
  return nullptr;
}

// Breadth-first over the root's children, descending only into plain NiNodes: other node
// classes, and whatever a shape holds, are passed over. An object linked twice is taken twice.
// Every reference is gathered before the first lookup.
References CollectTextureReferences(const Ref<nif::NiNode>& root, const Game& game) {
  References references;
  std::vector<Ref<nif::NiAVObject>> walk = root->GetChildren();
  for (std::size_t at = 0; at < walk.size(); ++at) {
    Ref<nif::NiAVObject> entry = walk[at];
    if (!entry) continue;
    const std::string& type = entry->GetType().GetTypeName();
    if (IsShape(type)) {
      game.collect(DynamicCast<nif::NiGeometry>(entry), references);
      CheckWalkSize(references.size(), "textures named by the mesh's shapes");
    } else if (type == "NiNode") {
      for (Ref<nif::NiAVObject>& child : DynamicCast<nif::NiNode>(entry)->GetChildren())
        walk.push_back(std::move(child));
      CheckWalkSize(walk.size(), "objects linked below the mesh's root");
    }
  }
  return references;
}

void RewriteTextures(const References& references) {
  for (const TextureReference& reference : references) {
    if (reference.texture_set) {
      UpdateTextureSet(reference.texture_set->GetTexture(0), reference.texture_set);
    } else {
      UpdateSourceTexture(reference.source->GetTextureFileName(), reference.source);
    }
  }
}

}  // namespace

std::string GameOf(const nif::NifInfo& info) {
  const Game* game = FindGame(info);
  return game ? game->name : "";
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

    const Game* game = FindGame(info);
    if (!game) PrintLine("Unknown nif version!");

    if (GenerateBSXFlags && root) {
      Ref<nif::BSXFlags> bsx = new nif::BSXFlags();
      bsx->SetName("BSX");
      bsx->SetData(Flag);
      // From 10.0.1.0 on the block goes at the end of the root's extra-data list.
      root->AddExtraData(DynamicCast<nif::NiExtraData>(bsx), nif::FormatVersion(10, 0, 1, 0));
    }

    if (root && game) RewriteTextures(CollectTextureReferences(root, *game));
  } catch (const std::exception& error) {
    // A mesh the library cannot read or change is reported, never saved, and the run goes on.
    ReportFailedMesh(mesh_path, error.what());
    return;
  }
  ReportVerdict(mesh_path, root, info);
}
