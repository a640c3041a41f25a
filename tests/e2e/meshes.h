// Meshes built with our own NIF library, for the runs of the tool, and what a mesh holds, read
// back through the library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "nif/nif.h"

namespace e2e {

using nif::kFallout3;
using nif::kOblivion;
using nif::kSkyrim;

// A node of the given type ("NiNode", "BSFadeNode", "BSMultiBoundNode"...) with its children.
nif::Ref<nif::NiNode> Node(const std::string& type,
                           const std::vector<nif::Ref<nif::NiAVObject>>& children = {});
// A shape of the given type with a property list (Oblivion, Fallout).
nif::Ref<nif::NiAVObject> Shape(const std::string& type,
                                const std::vector<nif::Ref<nif::NiProperty>>& properties);
// A shape of the given type with its two shader-property slots (Skyrim).
nif::Ref<nif::NiAVObject> SkyrimShape(const std::string& type, nif::Ref<nif::NiProperty> slot0,
                                      nif::Ref<nif::NiProperty> slot1 = {});

// Shader properties whose texture set holds these paths (none: a set without any path).
nif::Ref<nif::NiProperty> Lighting(const std::vector<std::string>& paths);
nif::Ref<nif::NiProperty> PPLighting(const std::vector<std::string>& paths);
// A shader property of the given type that links no texture set.
nif::Ref<nif::NiProperty> WithoutTextureSet(const std::string& type);
// Any other block type, with its defaults.
nif::Ref<nif::NiProperty> Property(const std::string& type);

nif::Ref<nif::NiSourceTexture> Source(const std::string& file_name);
// A source texture that holds its pixels in the mesh.
nif::Ref<nif::NiSourceTexture> EmbeddedSource(const std::string& file_name);
// A texturing property with these slots filled.
nif::Ref<nif::NiProperty> Texturing(
    const std::vector<std::pair<int, nif::Ref<nif::NiSourceTexture>>>& slots);

nif::Ref<nif::NiExtraData> Bsx(unsigned value);
nif::Ref<nif::NiNode> WithExtraData(nif::Ref<nif::NiNode> node,
                                    const std::vector<nif::Ref<nif::NiExtraData>>& extra);

std::vector<std::uint8_t> MeshBytes(const nif::Ref<nif::NiObject>& root, const nif::NifInfo& info);
// A written mesh with the texture count of the texturing property named marker (Oblivion: its
// name is stored in the block) set to count, which the library never writes above the slots.
std::vector<std::uint8_t> WithTextureCount(std::vector<std::uint8_t> file,
                                           const std::string& marker, unsigned count);
// The same file with other user versions in its header, for versions the library does not write.
std::vector<std::uint8_t> WithUserVersions(std::vector<std::uint8_t> file, unsigned user_version,
                                           unsigned user_version2);

// What a mesh file holds, read back: its root type, the root's extra data, then each texture
// set and source texture once, depth first over every node, shape and property.
//   "BSFadeNode"  "extra BSXFlags BSX=2"  "set a.dds | a_n.dds"  "source a.dds"
//   "source a.dds [embedded]"
std::vector<std::string> Describe(const std::filesystem::path& mesh);

}  // namespace e2e
