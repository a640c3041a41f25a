/*
 * Builds object trees for the end-to-end tests through the nif library, turns them into file
 * bytes, patches header and block fields in those bytes, and reads a mesh file back as text lines.
 * Make creates each object by type name and checks its class; the node, shape and property
 * builders are composed by callers into a tree, which MeshBytes writes with the given header info.
 * WithUserVersions and WithTextureCount then edit the written bytes in place, and WithTextureCount
 * reads its result back to confirm the edit. Describe reads a file, lists the root's extra data
 * and hands the root to Describer, which walks it depth first and reports each texture set and
 * source texture once.
 */
#include "meshes.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

namespace e2e {

using nif::DynamicCast;
using nif::Ref;

namespace {

// Creates the object by type name and casts it to T; a null result or an object of another class
// throws with the type name, so a misspelled or wrong type fails when the tree is built.
template <class T>
Ref<T> Make(const std::string& type) {
  Ref<T> object = DynamicCast<T>(nif::CreateObject(type));
  if (!object) throw std::runtime_error(type + " is not of the class asked for");
  return object;
}

// Path i goes into slot i in list order, so {"a.dds", "a_n.dds"} fills slots 0 and 1; an empty
// list sets no slot.
Ref<nif::BSShaderTextureSet> TextureSet(const std::vector<std::string>& paths) {
  Ref<nif::BSShaderTextureSet> set = new nif::BSShaderTextureSet;
  for (std::size_t slot = 0; slot < paths.size(); ++slot) {
    set->SetTexture(static_cast<unsigned>(slot), paths[slot]);
  }
  return set;
}

// Only the two shader property classes shown link a texture set; any other property gives an empty
// reference, and so does one of these two that links no set.
Ref<nif::BSShaderTextureSet> TextureSetOf(const Ref<nif::NiProperty>& property) {
  if (auto lighting = DynamicCast<nif::BSLightingShaderProperty>(property)) {
    return lighting->GetTextureSet();
  }
  if (auto lighting = DynamicCast<nif::BSShaderPPLightingProperty>(property)) {
    return lighting->GetTextureSet();
  }
  return {};
}

// Collects the lines for Describe; seen_ holds every object, property, texture set and source
// texture already reported, so a block linked from several places gives one line.
class Describer {
 public:
  std::vector<std::string> lines;

  // Depth first: the object's property list, then on geometry its two shader-property slots, then
  // each child in order; a null or already seen object ends the walk at that point.
  void Object(const Ref<nif::NiAVObject>& object) {
    if (!object || !Visit(object.operator->())) return;
    for (const Ref<nif::NiProperty>& property : object->GetProperties()) Property(property);
    if (auto shape = DynamicCast<nif::NiGeometry>(object)) {
      Property(shape->GetBSProperty(0));
      Property(shape->GetBSProperty(1));
    }
    if (auto node = DynamicCast<nif::NiNode>(object)) {
      for (const Ref<nif::NiAVObject>& child : node->GetChildren()) Object(child);
    }
  }

 private:
  // Addresses only, with the types dropped, since identity is all that matters here.
  std::set<const void*> seen_;

  // True only the first time an address is passed, because set::insert reports whether it added
  // it.
  bool Visit(const void* object) { return seen_.insert(object).second; }

  // A set with paths a.dds and a_n.dds gives "set a.dds | a_n.dds", and a set with no slots gives
  // just "set"; a set already reached through another property adds nothing.
  void Property(const Ref<nif::NiProperty>& property) {
    if (!property || !Visit(property.operator->())) return;
    if (Ref<nif::BSShaderTextureSet> set = TextureSetOf(property)) {
      if (!Visit(set.operator->())) return;
      std::string line = "set";
      for (int slot = 0; slot < set->GetTextureCount(); ++slot) {
        line += (slot == 0 ? " " : " | ") + set->GetTexture(static_cast<unsigned>(slot));
      }
      lines.push_back(line);
    }
    if (auto texturing = DynamicCast<nif::NiTexturingProperty>(property)) {
      // At most 12 slots are read even when the stored count is higher, as it is after
      // WithTextureCount; each source shows once, with " [embedded]" when it is not marked
      // external.
      for (int slot = 0; slot < std::min(texturing->GetTextureCount(), 12); ++slot) {
        Ref<nif::NiSourceTexture> source = texturing->GetTexture(slot).source;
        if (!source || !Visit(source.operator->())) continue;
        lines.push_back("source " + source->GetTextureFileName() +
                        (source->IsTextureExternal() ? "" : " [embedded]"));
      }
    }
  }
};

}  // namespace

// Children are added in list order, which is the order Describer visits them.
Ref<nif::NiNode> Node(const std::string& type, const std::vector<Ref<nif::NiAVObject>>& children) {
  Ref<nif::NiNode> node = Make<nif::NiNode>(type);
  for (const Ref<nif::NiAVObject>& child : children) node->AddChild(child);
  return node;
}

// The properties go onto the shape's property list in the order given.
Ref<nif::NiAVObject> Shape(const std::string& type,
                           const std::vector<Ref<nif::NiProperty>>& properties) {
  Ref<nif::NiGeometry> shape = Make<nif::NiGeometry>(type);
  for (const Ref<nif::NiProperty>& property : properties) shape->AddProperty(property);
  return shape;
}

// A null slot is not set, so the shape keeps its default for that slot.
Ref<nif::NiAVObject> SkyrimShape(const std::string& type, Ref<nif::NiProperty> slot0,
                                 Ref<nif::NiProperty> slot1) {
  Ref<nif::NiGeometry> shape = Make<nif::NiGeometry>(type);
  if (slot0) shape->SetBSProperty(0, slot0);
  if (slot1) shape->SetBSProperty(1, slot1);
  return shape;
}

Ref<nif::NiProperty> Lighting(const std::vector<std::string>& paths) {
  Ref<nif::BSLightingShaderProperty> property = new nif::BSLightingShaderProperty;
  property->SetTextureSet(TextureSet(paths));
  return property;
}

Ref<nif::NiProperty> PPLighting(const std::vector<std::string>& paths) {
  Ref<nif::BSShaderPPLightingProperty> property = new nif::BSShaderPPLightingProperty;
  property->SetTextureSet(TextureSet(paths));
  return property;
}

// Its body is the same as Property's: an object of the given type with its defaults.
Ref<nif::NiProperty> WithoutTextureSet(const std::string& type) {
  return Make<nif::NiProperty>(type);
}

Ref<nif::NiProperty> Property(const std::string& type) {
  return Make<nif::NiProperty>(type);
}

Ref<nif::NiSourceTexture> Source(const std::string& file_name) {
  Ref<nif::NiSourceTexture> source = new nif::NiSourceTexture;
  source->SetExternalTexture(file_name);
  return source;
}

// Starts from Source, so the file name is set, then attaches a newly created NiPixelData block.
Ref<nif::NiSourceTexture> EmbeddedSource(const std::string& file_name) {
  Ref<nif::NiSourceTexture> source = Source(file_name);
  source->SetPixelData(nif::CreateObject("NiPixelData"));
  return source;
}

// Each pair puts its source into that slot index and leaves the slots not named alone; one source
// may appear in several pairs or properties.
Ref<nif::NiProperty> Texturing(
    const std::vector<std::pair<int, Ref<nif::NiSourceTexture>>>& slots) {
  Ref<nif::NiTexturingProperty> property = new nif::NiTexturingProperty;
  for (const auto& [slot, source] : slots) property->SetTexture(slot, nif::TexDesc{source});
  return property;
}

// Named "BSX", so Describe prints it as "extra BSXFlags BSX=" followed by value.
Ref<nif::NiExtraData> Bsx(unsigned value) {
  Ref<nif::BSXFlags> bsx = new nif::BSXFlags;
  bsx->SetName("BSX");
  bsx->SetData(value);
  return bsx;
}

// The blocks are added to node in list order, each with the same format version argument.
Ref<nif::NiNode> WithExtraData(Ref<nif::NiNode> node,
                               const std::vector<Ref<nif::NiExtraData>>& extra) {
  for (const Ref<nif::NiExtraData>& block : extra) {
    node->AddExtraData(block, nif::FormatVersion(10, 0, 1, 0));
  }
  return node;
}

std::vector<std::uint8_t> MeshBytes(const Ref<nif::NiObject>& root, const nif::NifInfo& info) {
  return nif::WriteNifTree(root, info);
}

// Example: if the header line ends at index 39, the user version goes at 39 + 1 + 4 + 1 = 45 and
// user version 2 at 53, past the block count at 49. With no line end at all, at starts past the
// end and the size check throws. The values are copied in host byte order.
std::vector<std::uint8_t> WithUserVersions(std::vector<std::uint8_t> file, unsigned user_version,
                                           unsigned user_version2) {
  // After the header line: version (4 bytes), endianness (1), user version (4), block count (4),
  // user version 2 (4), all little-endian.
  auto line_end = std::find(file.begin(), file.end(), std::uint8_t('\n'));
  std::size_t at = static_cast<std::size_t>(line_end - file.begin()) + 1 + 4 + 1;
  if (at + 12 > file.size()) throw std::runtime_error("not a NIF header");
  std::memcpy(&file[at], &user_version, 4);
  std::memcpy(&file[at + 8], &user_version2, 4);
  return file;
}

// The search key is the 4-byte length followed by the marker, e.g. "count" gives length 5 and then
// those five letters; only the first match is edited.
std::vector<std::uint8_t> WithTextureCount(std::vector<std::uint8_t> file,
                                           const std::string& marker, unsigned count) {
  // Oblivion stores the name inline; then come the extra data count (none), the controller
  // link, the apply mode and the texture count, four bytes each.
  std::vector<std::uint8_t> name(4);
  const auto length = static_cast<std::uint32_t>(marker.size());
  std::memcpy(name.data(), &length, 4);
  name.insert(name.end(), marker.begin(), marker.end());
  auto at = std::search(file.begin(), file.end(), name.begin(), name.end());
  if (at == file.end()) throw std::runtime_error("no block named " + marker);
  // The count lies 12 bytes past the end of the name: for "count" that is 4 + 5 + 12 = 21 bytes
  // past the start of the length field.
  std::memcpy(&*at + name.size() + 12, &count, 4);

  // The edit is kept only when a texturing property named marker on a child of the root reads back
  // with the new count; an offset that landed elsewhere, or a match inside other data, throws
  // instead.
  Ref<nif::NiObject> root = nif::ReadNifTree(file);
  for (const Ref<nif::NiAVObject>& child : DynamicCast<nif::NiNode>(root)->GetChildren()) {
    for (const Ref<nif::NiProperty>& property : child->GetProperties()) {
      auto texturing = DynamicCast<nif::NiTexturingProperty>(property);
      if (texturing && texturing->GetName() == marker &&
          texturing->GetTextureCount() == static_cast<int>(count)) {
        return file;
      }
    }
  }
  throw std::runtime_error("the texture count of " + marker + " is not where it was looked for");
}

// Lines, in order: the root's type name, each extra data block of the root only as "extra <type>
// <name>" with "=<value>" for integer data, then what Describer finds below a root that is an
// NiAVObject.
std::vector<std::string> Describe(const std::filesystem::path& mesh) {
  Ref<nif::NiObject> root = nif::ReadNifTree(mesh.string());
  Describer describer;
  describer.lines.push_back(root->GetType().GetTypeName());
  if (auto net = DynamicCast<nif::NiObjectNET>(root)) {
    for (const Ref<nif::NiExtraData>& extra : net->GetExtraData()) {
      std::string line = "extra ";
      line.append(extra->GetType().GetTypeName()).append(" ").append(extra->GetName());
      if (auto integer = DynamicCast<nif::NiIntegerExtraData>(extra)) {
        line.append("=").append(std::to_string(integer->GetData()));
      }
      describer.lines.push_back(line);
    }
  }
  describer.Object(DynamicCast<nif::NiAVObject>(root));
  return describer.lines;
}

}  // namespace e2e
