// The typed views, one block each in the format's inheritance order: the type and its parent,
// the fields the view reads, and its calls. Everything else about a block type is in its table.
#include <algorithm>
#include <iterator>

#include "view.h"

namespace nif {
namespace {

using detail::DeclareView;
using detail::ImplOf;
using detail::LinkField;
using detail::NumberField;
using detail::TextField;

// Checks the run-time Type chain. A null pointer or a block of another class gives an empty Ref,
// and so does an unknown type hung under NiObject.
template <class T>
Ref<T> As(NiObject* o) {
  if (o && o->IsDerivedType(T::TYPE)) return Ref<T>(static_cast<T*>(o));
  return Ref<T>();
}

template <class T>
Ref<T> Get(const NiObject* o, const LinkField<T>& f) {
  return As<T>(detail::GetLink(o, f.id()));
}

// Each link keeps its place: a null or wrong-class link becomes an empty Ref rather than a dropped
// entry, so indexes follow the file.
template <class T>
std::vector<Ref<T>> GetAll(const NiObject* o, const LinkField<T>& f) {
  std::vector<NiObject*> links = detail::GetLinks(o, f.id());
  std::vector<Ref<T>> out;
  out.reserve(links.size());
  for (NiObject* link : links) out.push_back(As<T>(link));
  return out;
}

template <class T>
void Set(NiObject* o, const LinkField<T>& f, const Ref<T>& target) {
  detail::SetLink(o, f.id(), target.operator->());
}

// Appends a link to a list and raises its count.
template <class T>
void Append(NiObject* o, const NumberField& count, const LinkField<T>& f, const Ref<T>& added) {
  // Each append copies the whole list out and back; SetLinks takes the count field's id as well as
  // the list's.
  std::vector<NiObject*> links = detail::GetLinks(o, f.id());
  links.push_back(added.operator->());
  detail::SetLinks(o, count.id(), f.id(), links);
}

}  // namespace

// ---- NiObject

const Type NiObject::TYPE = DeclareView<NiObject>("NiObject", nullptr);

// ---- NiObjectNET

namespace {
// These constants are built during static initialization, and building one checks its path against
// the tables.
const TextField kObjectName("Name");
const NumberField kNumExtraData("Num Extra Data List");
const LinkField<NiExtraData> kExtraData("Extra Data List");
// Before this version extra data hangs in a chain, not in a list.
constexpr unsigned kExtraDataListSince = FormatVersion(10, 0, 1, 0);
}  // namespace

const Type NiObjectNET::TYPE = DeclareView<NiObjectNET>("NiObjectNET", &NiObject::TYPE,
                                                        {kObjectName, kNumExtraData, kExtraData});
// Passes its own name, which InternType finds among the classes, so a block made by new
// NiObjectNET gets this TYPE.
NiObjectNET::NiObjectNET() : NiObject(TYPE.GetTypeName()) {}

std::string NiObjectNET::GetName() const {
  return detail::GetString(this, kObjectName.id());
}

void NiObjectNET::SetName(const std::string& name) {
  detail::SetString(this, kObjectName.id(), name);
}

std::vector<Ref<NiExtraData>> NiObjectNET::GetExtraData() const {
  return GetAll(this, kExtraData);
}

// The version is checked first, so an old version throws even when block is empty; otherwise an
// empty block is ignored.
void NiObjectNET::AddExtraData(Ref<NiExtraData> block, unsigned version) {
  if (version < kExtraDataListSince) {
    throw NifError("extra data chains of versions before 10.0.1.0 are not supported");
  }
  if (block) Append(this, kNumExtraData, kExtraData, block);
}

// ---- NiExtraData

namespace {
// A separate Field from the NiObjectNET one, since NiExtraData sits directly under NiObject and
// lists its own fields.
const TextField kExtraDataName("Name");
}  // namespace

const Type NiExtraData::TYPE =
    DeclareView<NiExtraData>("NiExtraData", &NiObject::TYPE, {kExtraDataName});
NiExtraData::NiExtraData() : NiObject(TYPE.GetTypeName()) {}

std::string NiExtraData::GetName() const {
  return detail::GetString(this, kExtraDataName.id());
}

void NiExtraData::SetName(const std::string& name) {
  detail::SetString(this, kExtraDataName.id(), name);
}

// ---- NiIntegerExtraData

namespace {
const NumberField kIntegerData("Integer Data");
}  // namespace

const Type NiIntegerExtraData::TYPE =
    DeclareView<NiIntegerExtraData>("NiIntegerExtraData", &NiExtraData::TYPE, {kIntegerData});
NiIntegerExtraData::NiIntegerExtraData() : NiExtraData(TYPE.GetTypeName()) {}

unsigned NiIntegerExtraData::GetData() const {
  return detail::GetNumber(this, kIntegerData.id());
}

void NiIntegerExtraData::SetData(unsigned value) {
  detail::SetNumber(this, kIntegerData.id(), value);
}

// ---- BSXFlags

const Type BSXFlags::TYPE = DeclareView<BSXFlags>("BSXFlags", &NiIntegerExtraData::TYPE);
// No fields of its own: GetData and SetData come from NiIntegerExtraData.
BSXFlags::BSXFlags() : NiIntegerExtraData(TYPE.GetTypeName()) {}

// ---- NiAVObject

namespace {
const NumberField kNumProperties("Num Properties");
const LinkField<NiProperty> kProperties("Properties");
}  // namespace

const Type NiAVObject::TYPE =
    DeclareView<NiAVObject>("NiAVObject", &NiObjectNET::TYPE, {kNumProperties, kProperties});

std::vector<Ref<NiProperty>> NiAVObject::GetProperties() const {
  return GetAll(this, kProperties);
}

// An empty property is ignored rather than appended as a null link.
void NiAVObject::AddProperty(Ref<NiProperty> property) {
  if (property) Append(this, kNumProperties, kProperties, property);
}

// ---- NiNode

namespace {
const NumberField kNumChildren("Num Children");
const LinkField<NiAVObject> kChildren("Children");
}  // namespace

const Type NiNode::TYPE =
    DeclareView<NiNode>("NiNode", &NiAVObject::TYPE, {kNumChildren, kChildren});
NiNode::NiNode() : NiAVObject(TYPE.GetTypeName()) {}

std::vector<Ref<NiAVObject>> NiNode::GetChildren() const {
  return GetAll(this, kChildren);
}

// Same rule as AddProperty: a null child is skipped.
void NiNode::AddChild(Ref<NiAVObject> child) {
  if (child) Append(this, kNumChildren, kChildren, child);
}

// ---- BSFadeNode

const Type BSFadeNode::TYPE = DeclareView<BSFadeNode>("BSFadeNode", &NiNode::TYPE);
BSFadeNode::BSFadeNode() : NiNode(TYPE.GetTypeName()) {}

// ---- NiGeometry

namespace {
const LinkField<NiProperty> kShaderProperty("Shader Property");
const LinkField<NiProperty> kAlphaProperty("Alpha Property");
}  // namespace

const Type NiGeometry::TYPE =
    DeclareView<NiGeometry>("NiGeometry", &NiAVObject::TYPE, {kShaderProperty, kAlphaProperty});

// Slot 0 is the shader property and slot 1 the alpha property. Any other slot reads as an empty
// Ref, while SetBSProperty throws for it.
Ref<NiProperty> NiGeometry::GetBSProperty(short slot) const {
  if (slot == 0) return Get(this, kShaderProperty);
  if (slot == 1) return Get(this, kAlphaProperty);
  return Ref<NiProperty>();
}

void NiGeometry::SetBSProperty(short slot, Ref<NiProperty> property) {
  // Slot 2, for example, throws "no shader-property slot 2" before anything is written.
  if (slot != 0 && slot != 1) throw NifError("no shader-property slot " + std::to_string(slot));
  Set(this, slot == 0 ? kShaderProperty : kAlphaProperty, property);
}

// ---- NiTriBasedGeom, NiTriShape, NiTriStrips, BSLODTriShape

const Type NiTriBasedGeom::TYPE = DeclareView<NiTriBasedGeom>("NiTriBasedGeom", &NiGeometry::TYPE);

// These three add no fields, so every read goes through NiGeometry and its ancestors.
const Type NiTriShape::TYPE = DeclareView<NiTriShape>("NiTriShape", &NiTriBasedGeom::TYPE);
NiTriShape::NiTriShape() : NiTriBasedGeom(TYPE.GetTypeName()) {}

const Type NiTriStrips::TYPE = DeclareView<NiTriStrips>("NiTriStrips", &NiTriBasedGeom::TYPE);
NiTriStrips::NiTriStrips() : NiTriBasedGeom(TYPE.GetTypeName()) {}

const Type BSLODTriShape::TYPE = DeclareView<BSLODTriShape>("BSLODTriShape", &NiTriBasedGeom::TYPE);
BSLODTriShape::BSLODTriShape() : NiTriBasedGeom(TYPE.GetTypeName()) {}

// ---- NiProperty, and NiShadeProperty, the format's class between it and the shaders

const Type NiProperty::TYPE = DeclareView<NiProperty>("NiProperty", &NiObjectNET::TYPE);

namespace {
// Takes its own address before it is built, which is allowed because only the pointer is stored.
// With no make, ViewOf passes over it to NiProperty.
const Type kNiShadeProperty =
    detail::DeclareFormatClass(&kNiShadeProperty, "NiShadeProperty", NiProperty::TYPE);
}  // namespace

// ---- BSShaderProperty, BSShaderLightingProperty

const Type BSShaderProperty::TYPE =
    DeclareView<BSShaderProperty>("BSShaderProperty", &kNiShadeProperty);

// Through BSShaderProperty this chain passes NiShadeProperty. A table type that derives from
// NiShadeProperty alone is made by NiProperty's class.
const Type BSShaderLightingProperty::TYPE =
    DeclareView<BSShaderLightingProperty>("BSShaderLightingProperty", &BSShaderProperty::TYPE);

// ---- BSShaderPPLightingProperty

namespace {
// Each of the two views declares its own Field for "Texture Set", since neither class derives from
// the other.
const LinkField<BSShaderTextureSet> kPPLightingTextureSet("Texture Set");
}  // namespace

const Type BSShaderPPLightingProperty::TYPE = DeclareView<BSShaderPPLightingProperty>(
    "BSShaderPPLightingProperty", &BSShaderLightingProperty::TYPE, {kPPLightingTextureSet});
BSShaderPPLightingProperty::BSShaderPPLightingProperty()
    : BSShaderLightingProperty(TYPE.GetTypeName()) {}

Ref<BSShaderTextureSet> BSShaderPPLightingProperty::GetTextureSet() const {
  return Get(this, kPPLightingTextureSet);
}

void BSShaderPPLightingProperty::SetTextureSet(Ref<BSShaderTextureSet> set) {
  Set(this, kPPLightingTextureSet, set);
}

// ---- BSLightingShaderProperty

namespace {
const LinkField<BSShaderTextureSet> kLightingTextureSet("Texture Set");
}  // namespace

const Type BSLightingShaderProperty::TYPE = DeclareView<BSLightingShaderProperty>(
    "BSLightingShaderProperty", &BSShaderProperty::TYPE, {kLightingTextureSet});
BSLightingShaderProperty::BSLightingShaderProperty() : BSShaderProperty(TYPE.GetTypeName()) {}

Ref<BSShaderTextureSet> BSLightingShaderProperty::GetTextureSet() const {
  return Get(this, kLightingTextureSet);
}

void BSLightingShaderProperty::SetTextureSet(Ref<BSShaderTextureSet> set) {
  Set(this, kLightingTextureSet, set);
}

// ---- BSShaderTextureSet

namespace {
const NumberField kNumTextures("Num Textures");
const TextField kTextures("Textures");
}  // namespace

const Type BSShaderTextureSet::TYPE = DeclareView<BSShaderTextureSet>(
    "BSShaderTextureSet", &NiObject::TYPE, {kNumTextures, kTextures});
BSShaderTextureSet::BSShaderTextureSet() : NiObject(TYPE.GetTypeName()) {}

// Counts the strings actually read, not the stored Num Textures value.
int BSShaderTextureSet::GetTextureCount() const {
  return int(detail::GetStrings(this, kTextures.id()).size());
}

// Throws for an index past the list instead of growing it, unlike SetTexture.
std::string BSShaderTextureSet::GetTexture(unsigned index) const {
  std::vector<std::string> textures = detail::GetStrings(this, kTextures.id());
  if (index >= textures.size()) throw NifError("Invalid Texture Index specified");
  return textures[index];
}

void BSShaderTextureSet::SetTexture(unsigned index, const std::string& path) {
  std::vector<std::string> textures = detail::GetStrings(this, kTextures.id());
  // Grows the list with empty strings: three textures and index 5 give six entries, with 3 and 4
  // empty. SetStrings writes the count along with them.
  if (index >= textures.size()) textures.resize(size_t(index) + 1);
  textures[index] = path;
  detail::SetStrings(this, kNumTextures.id(), kTextures.id(), textures);
}

// ---- NiTexturingProperty
//
// Slots are numbered in file order. A version has the slots whose "Has" flag its table
// declares: Oblivion's tables have no normal and parallax maps, so its decals come sixth.
// A new block keeps its slots by number until its version names their fields.

namespace {

struct TextureSlot {
  // Both paths come from the slot name: "Base Texture" gives "Has Base Texture" and "Base
  // Texture.Source".
  explicit TextureSlot(const std::string& name) : has("Has " + name), source(name + ".Source") {}
  NumberField has;
  LinkField<NiSourceTexture> source;
};

const NumberField kTextureCount("Texture Count");
// All twelve slots, in file order. A version's layout declares a subset of them, and SlotIn
// numbers only that subset.
const TextureSlot kSlots[] = {
    TextureSlot("Base Texture"),    TextureSlot("Dark Texture"),
    TextureSlot("Detail Texture"),  TextureSlot("Gloss Texture"),
    TextureSlot("Glow Texture"),    TextureSlot("Bump Map Texture"),
    TextureSlot("Normal Texture"),  TextureSlot("Parallax Texture"),
    TextureSlot("Decal 0 Texture"), TextureSlot("Decal 1 Texture"),
    TextureSlot("Decal 2 Texture"), TextureSlot("Decal 3 Texture"),
};
// Twelve, the bound on any slot argument whatever the version declares.
constexpr int kSlotCount = int(std::size(kSlots));

// The fields of slot in the version the layout is for, or nullptr when it has no such slot.
const TextureSlot* SlotIn(const schema::Layout& layout, int slot) {
  if (slot < 0) return nullptr;
  for (const TextureSlot& s : kSlots) {
    // The short-circuit decrements slot only for declared slots. In a layout without Normal and
    // Parallax, slot 6 counts down to 0 through Base to Bump Map, skips those two and lands on
    // Decal 0. A slot past the last declared one returns nullptr.
    if (schema::Declares(layout, s.has.id()) && slot-- == 0) return &s;
  }
  return nullptr;
}

// The count, then a Has flag and a source for each slot: 25 fields in all.
std::vector<detail::ViewField> TexturingFields() {
  std::vector<detail::ViewField> fields = {kTextureCount};
  for (const TextureSlot& s : kSlots) {
    fields.emplace_back(s.has);
    fields.emplace_back(s.source);
  }
  return fields;
}

// A new block's slots become their "Has" flags and sources, the count raised to hold them.
void NameSlots(NiObject* o, detail::Pending& p, const schema::Layout& layout) {
  // With no slots kept, the block's fields are left as they are.
  if (p.numbered_links.empty()) return;
  const uint32_t* given = detail::FindPair(p.numbers, kTextureCount.id());
  // An explicitly set count wins over the layout's default as the starting point.
  uint32_t count = given ? *given : detail::DefaultNumber(layout, kTextureCount.id());
  for (const auto& [slot, source] : p.numbered_links) {
    // A slot the version lacks is an error that names the block and the version, rather than a
    // dropped texture.
    const TextureSlot* s = SlotIn(layout, int(slot));
    if (!s) {
      const detail::Document& doc = *ImplOf(o).doc;
      throw NifError(doc.Where(o) + ": version " + detail::VersionText(doc.version()) +
                     " has no texture slot " + std::to_string(slot));
    }
    // Counts by slot number: a given count of 2 with slots 0 and 4 ends at 5.
    count = std::max(count, slot + 1);
    detail::PutPair(p.numbers, s->has.id(), 1u);
    detail::PutPair(p.links, s->source.id(), source);
  }
  detail::PutPair(p.numbers, kTextureCount.id(), count);
  // Cleared so the slots are not named twice.
  p.numbered_links.clear();
}

}  // namespace

const Type NiTexturingProperty::TYPE = DeclareView<NiTexturingProperty>(
    "NiTexturingProperty", &NiProperty::TYPE, TexturingFields(), NameSlots);
NiTexturingProperty::NiTexturingProperty() : NiProperty(TYPE.GetTypeName()) {}

// Reads the stored Texture Count, which NameSlots may have raised above the number of slots
// present.
int NiTexturingProperty::GetTextureCount() const {
  return int(detail::GetNumber(this, kTextureCount.id()));
}

// Only source is filled. Before parsing, the slot number is looked up in what SetTexture kept, and
// a block with nothing pending reads empty.
TexDesc NiTexturingProperty::GetTexture(int slot) const {
  if (slot < 0 || slot >= kSlotCount) throw NifError("Invalid texture requested.");
  const detail::Impl& i = ImplOf(this);
  TexDesc desc;
  if (!i.parsed()) {
    if (i.pending) {
      if (NiObject* const* source = detail::FindPair(i.pending->numbered_links, uint32_t(slot)))
        desc.source = As<NiSourceTexture>(*source);
    }
    return desc;
  }
  const TextureSlot* s = SlotIn(*i.layout, slot);
  // A declared slot whose Has flag is 0 also reads as empty, whatever its source field holds.
  if (s && detail::GetNumber(this, s->has.id()) != 0) desc.source = Get(this, s->source);
  return desc;
}

void NiTexturingProperty::SetTexture(int slot, const TexDesc& desc) {
  if (slot < 0 || slot >= kSlotCount) throw NifError("Invalid texture requested.");
  NiObject* source = desc.source.operator->();
  detail::Impl& i = ImplOf(this);
  if (!i.parsed()) {
    // Kept before the source is adopted, which may give this block its version and encode it;
    // taken back when the source cannot join, since it may then be freed with its own file.
    std::vector<std::pair<uint32_t, NiObject*>> before = i.Pend().numbered_links;
    const bool changed = i.changed;
    detail::PutPair(i.Pend().numbered_links, uint32_t(slot), source);
    i.changed = true;
    try {
      // A null source is only recorded, and nothing is adopted.
      if (source) detail::Adopt(this, source);
    } catch (...) {
      // Once parsed, the block reads its slots from its layout, so the kept list is not put back.
      if (!i.parsed()) {
        i.Pend().numbered_links = std::move(before);
        i.changed = changed;
      }
      throw;
    }
    return;
  }
  const TextureSlot* s = SlotIn(*i.layout, slot);
  // A parsed block only relinks slots that its version declares and flags as present. It never
  // adds a slot or sets a Has flag.
  if (!s || detail::GetNumber(this, s->has.id()) == 0) {
    throw NifError(i.doc->Where(this) + ": texture slot " + std::to_string(slot) +
                   " is not stored in this block");
  }
  detail::SetLink(this, s->source.id(), source);
}

// ---- NiTexture

const Type NiTexture::TYPE = DeclareView<NiTexture>("NiTexture", &NiObjectNET::TYPE);

// ---- NiSourceTexture

namespace {
const NumberField kUseExternal("Use External");
const TextField kFileName("File Name");
const LinkField<NiObject> kPixelData("Pixel Data");
}  // namespace

const Type NiSourceTexture::TYPE = DeclareView<NiSourceTexture>(
    "NiSourceTexture", &NiTexture::TYPE, {kUseExternal, kFileName, kPixelData});
NiSourceTexture::NiSourceTexture() : NiTexture(TYPE.GetTypeName()) {}

// Any non-zero stored value counts as external.
bool NiSourceTexture::IsTextureExternal() const {
  return detail::GetNumber(this, kUseExternal.id(), 1) != 0;
}

std::string NiSourceTexture::GetTextureFileName() const {
  return detail::GetString(this, kFileName.id());
}

// Sets the flag, the name and the pixel-data link together, so no pixel-data link is left behind.
void NiSourceTexture::SetExternalTexture(std::string file_name) {
  detail::SetNumber(this, kUseExternal.id(), 1);
  detail::SetString(this, kFileName.id(), file_name);
  detail::SetLink(this, kPixelData.id(), nullptr);
}

Ref<NiObject> NiSourceTexture::GetPixelData() const {
  return Get(this, kPixelData);
}

// Marks the texture internal but leaves the file name as it was.
void NiSourceTexture::SetPixelData(Ref<NiObject> data) {
  detail::SetNumber(this, kUseExternal.id(), 0);
  Set(this, kPixelData, data);
}

}  // namespace nif
