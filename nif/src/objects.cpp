// The typed views: each call reads or changes named fields of its block.
#include <algorithm>

#include "document.h"

namespace nif {
namespace {

using detail::Id;

template <class T>
Ref<T> As(NiObject* o) {
  // An empty Ref comes back for null or for a block not derived from T, so callers get no mistyped
  // view.
  if (o && o->IsDerivedType(T::TYPE)) return Ref<T>(static_cast<T*>(o));
  return Ref<T>();
}

template <class T>
std::vector<Ref<T>> AsList(const std::vector<NiObject*>& links) {
  // One entry per link, empty Refs included, so indices match the stored list.
  std::vector<Ref<T>> out;
  out.reserve(links.size());
  for (NiObject* o : links) out.push_back(As<T>(o));
  return out;
}

// Copies the list with one object appended; SetLinks then gets the whole new list together with
// the count field's id.
std::vector<NiObject*> Raw(const std::vector<NiObject*>& links, NiObject* added) {
  std::vector<NiObject*> out = links;
  out.push_back(added);
  return out;
}

struct Ids {
  uint32_t name = Id("Name");
  uint32_t num_extra = Id("Num Extra Data List");
  uint32_t extra = Id("Extra Data List");
  uint32_t integer = Id("Integer Data");
  uint32_t num_properties = Id("Num Properties");
  uint32_t properties = Id("Properties");
  uint32_t num_children = Id("Num Children");
  uint32_t children = Id("Children");
  uint32_t shader_property = Id("Shader Property");
  uint32_t alpha_property = Id("Alpha Property");
  uint32_t texture_set = Id("Texture Set");
  uint32_t num_textures = Id("Num Textures");
  uint32_t textures = Id("Textures");
  uint32_t texture_count = Id("Texture Count");
  uint32_t use_external = Id("Use External");
  uint32_t file_name = Id("File Name");
  uint32_t pixel_data = Id("Pixel Data");
};

// The field ids are computed once, on the first call, from their field names.
const Ids& F() {
  static const Ids ids;
  return ids;
}

// Gives 0 when the object has no document or the document is not versioned.
uint32_t VersionOf(const NiObject* o) {
  const detail::Document* doc = o->impl().doc;
  return doc && doc->versioned ? doc->version.version : 0;
}

}  // namespace

std::string NiObjectNET::GetName() const {
  return detail::GetString(this, F().name);
}
void NiObjectNET::SetName(const std::string& name) {
  detail::SetString(this, F().name, name);
}

std::vector<Ref<NiExtraData>> NiObjectNET::GetExtraData() const {
  return AsList<NiExtraData>(detail::GetLinks(this, F().extra));
}

void NiObjectNET::AddExtraData(Ref<NiExtraData> block, unsigned version) {
  // The version check comes before the null check, so an old version throws even for an empty
  // block.
  if (version < 0x0A000100) {
    throw NifError("extra data chains of versions before 10.0.1.0 are not supported");
  }
  if (!block) return;
  // Appends to the list already stored; SetLinks gets both the count field and the list field.
  detail::SetLinks(this, F().num_extra, F().extra,
                   Raw(detail::GetLinks(this, F().extra), block.operator->()));
}

std::string NiExtraData::GetName() const {
  return detail::GetString(this, F().name);
}
void NiExtraData::SetName(const std::string& name) {
  detail::SetString(this, F().name, name);
}

unsigned NiIntegerExtraData::GetData() const {
  return detail::GetNumber(this, F().integer);
}
void NiIntegerExtraData::SetData(unsigned value) {
  detail::SetNumber(this, F().integer, value);
}

std::vector<Ref<NiProperty>> NiAVObject::GetProperties() const {
  return AsList<NiProperty>(detail::GetLinks(this, F().properties));
}

void NiAVObject::AddProperty(Ref<NiProperty> property) {
  if (!property) return;
  detail::SetLinks(this, F().num_properties, F().properties,
                   Raw(detail::GetLinks(this, F().properties), property.operator->()));
}

std::vector<Ref<NiAVObject>> NiNode::GetChildren() const {
  return AsList<NiAVObject>(detail::GetLinks(this, F().children));
}

void NiNode::AddChild(Ref<NiAVObject> child) {
  if (!child) return;
  detail::SetLinks(this, F().num_children, F().children,
                   Raw(detail::GetLinks(this, F().children), child.operator->()));
}

// Slot 0 is the shader property and slot 1 the alpha property. Any other slot gives an empty Ref,
// while SetBSProperty throws for it.
Ref<NiProperty> NiGeometry::GetBSProperty(short slot) const {
  if (slot == 0) return As<NiProperty>(detail::GetLink(this, F().shader_property));
  if (slot == 1) return As<NiProperty>(detail::GetLink(this, F().alpha_property));
  return Ref<NiProperty>();
}

void NiGeometry::SetBSProperty(short slot, Ref<NiProperty> property) {
  if (slot != 0 && slot != 1) throw NifError("no shader-property slot " + std::to_string(slot));
  detail::SetLink(this, slot == 0 ? F().shader_property : F().alpha_property,
                  property.operator->());
}

Ref<BSShaderTextureSet> BSShaderPPLightingProperty::GetTextureSet() const {
  return As<BSShaderTextureSet>(detail::GetLink(this, F().texture_set));
}
void BSShaderPPLightingProperty::SetTextureSet(Ref<BSShaderTextureSet> set) {
  detail::SetLink(this, F().texture_set, set.operator->());
}

Ref<BSShaderTextureSet> BSLightingShaderProperty::GetTextureSet() const {
  return As<BSShaderTextureSet>(detail::GetLink(this, F().texture_set));
}
void BSLightingShaderProperty::SetTextureSet(Ref<BSShaderTextureSet> set) {
  detail::SetLink(this, F().texture_set, set.operator->());
}

int BSShaderTextureSet::GetTextureCount() const {
  return int(detail::GetStrings(this, F().textures).size());
}

std::string BSShaderTextureSet::GetTexture(unsigned index) const {
  // The whole list is fetched on every call, so looping over indices copies it each time.
  std::vector<std::string> textures = detail::GetStrings(this, F().textures);
  if (index >= textures.size()) throw NifError("Invalid Texture Index specified");
  return textures[index];
}

// An index past the end grows the list with empty strings: index 5 on 2 textures gives 6 entries,
// with 2..4 empty. The count field's id is passed along with the list.
void BSShaderTextureSet::SetTexture(unsigned index, const std::string& path) {
  std::vector<std::string> textures = detail::GetStrings(this, F().textures);
  if (index >= textures.size()) textures.resize(size_t(index) + 1);
  textures[index] = path;
  detail::SetStrings(this, F().num_textures, F().textures, textures);
}

int NiTexturingProperty::GetTextureCount() const {
  return int(detail::GetNumber(this, F().texture_count));
}

TexDesc NiTexturingProperty::GetTexture(int slot) const {
  if (slot < 0 || slot > 11) throw NifError("Invalid texture requested.");
  TexDesc desc;
  // Before the block is parsed, slots set through SetTexture wait in pending and are read from
  // there.
  if (!impl().parsed()) {
    if (impl().pending) {
      for (auto& [s, t] : impl().pending->texture_slots) {
        if (s == slot) desc.source = As<NiSourceTexture>(t);
      }
    }
    return desc;
  }
  // After parsing, the slot maps to a field stem that depends on the version. A slot this version
  // lacks, or one whose "Has <stem>" value is 0, gives an empty TexDesc.
  const char* name = detail::TextureSlotName(slot, VersionOf(this));
  if (!name) return desc;
  std::string stem = name;
  if (detail::GetNumber(this, Id(("Has " + stem).c_str())) == 0) return desc;
  // The link is read from the field "<stem>.Source", built from the same stem.
  desc.source = As<NiSourceTexture>(detail::GetLink(this, Id((stem + ".Source").c_str())));
  return desc;
}

void NiTexturingProperty::SetTexture(int slot, const TexDesc& desc) {
  if (slot < 0 || slot > 11) throw NifError("Invalid texture requested.");
  NiObject* source = desc.source.operator->();
  // An unparsed block records the change in pending instead, replacing any earlier entry for the
  // same slot. A null source is stored too but is not adopted.
  if (!impl().parsed()) {
    if (source) detail::Adopt(this, source);
    auto& slots = impl().Pend().texture_slots;
    auto it = std::find_if(slots.begin(), slots.end(), [&](auto& p) { return p.first == slot; });
    if (it != slots.end()) {
      it->second = source;
    } else {
      slots.emplace_back(slot, source);
    }
    impl().changed = true;
    return;
  }
  const char* name = detail::TextureSlotName(slot, VersionOf(this));
  std::string stem = name ? name : "";
  // This throws where the getter returns empty, because this method never sets the "Has" flag
  // itself.
  if (!name || detail::GetNumber(this, Id(("Has " + stem).c_str())) == 0) {
    throw NifError(impl().doc->Where(this) + ": texture slot " + std::to_string(slot) +
                   " is not stored in this block");
  }
  detail::SetLink(this, Id((stem + ".Source").c_str()), source);
}

bool NiSourceTexture::IsTextureExternal() const {
  return detail::GetNumber(this, F().use_external, 1) != 0;
}

std::string NiSourceTexture::GetTextureFileName() const {
  return detail::GetString(this, F().file_name);
}

// After this call the block names a file and links no pixel data.
void NiSourceTexture::SetExternalTexture(std::string file_name) {
  detail::SetNumber(this, F().use_external, 1);
  detail::SetString(this, F().file_name, file_name);
  detail::SetLink(this, F().pixel_data, nullptr);
}

Ref<NiObject> NiSourceTexture::GetPixelData() const {
  return Ref<NiObject>(detail::GetLink(this, F().pixel_data));
}

// Sets Use External to 0; the file name is left as it was.
void NiSourceTexture::SetPixelData(Ref<NiObject> data) {
  detail::SetNumber(this, F().use_external, 0);
  detail::SetLink(this, F().pixel_data, data.operator->());
}

}  // namespace nif
