// Run-time types, object construction and lifetime.
#include <map>
#include <mutex>
#include <set>

#include "document.h"

namespace nif {

Type::Type(std::string name, const Type* base) : name_(std::move(name)), base_(base) {}

bool Type::IsDerivedType(const Type& t) const {
  for (const Type* p = this; p; p = p->base_) {
    if (p == &t) return true;
  }
  return false;
}

bool Type::IsDerivedType(const std::string& name) const {
  for (const Type* p = this; p; p = p->base_) {
    if (p->name_ == name) return true;
  }
  return false;
}

namespace {
// Format classes between ours that have no class of their own here.
const Type kNiShadeProperty("NiShadeProperty", &NiProperty::TYPE);
}  // namespace

const Type NiObject::TYPE("NiObject");
const Type NiObjectNET::TYPE("NiObjectNET", &NiObject::TYPE);
const Type NiExtraData::TYPE("NiExtraData", &NiObject::TYPE);
const Type NiIntegerExtraData::TYPE("NiIntegerExtraData", &NiExtraData::TYPE);
const Type BSXFlags::TYPE("BSXFlags", &NiIntegerExtraData::TYPE);
const Type NiAVObject::TYPE("NiAVObject", &NiObjectNET::TYPE);
const Type NiNode::TYPE("NiNode", &NiAVObject::TYPE);
const Type BSFadeNode::TYPE("BSFadeNode", &NiNode::TYPE);
const Type NiGeometry::TYPE("NiGeometry", &NiAVObject::TYPE);
const Type NiTriBasedGeom::TYPE("NiTriBasedGeom", &NiGeometry::TYPE);
const Type NiTriShape::TYPE("NiTriShape", &NiTriBasedGeom::TYPE);
const Type NiTriStrips::TYPE("NiTriStrips", &NiTriBasedGeom::TYPE);
const Type BSLODTriShape::TYPE("BSLODTriShape", &NiTriBasedGeom::TYPE);
const Type NiProperty::TYPE("NiProperty", &NiObjectNET::TYPE);
const Type BSShaderProperty::TYPE("BSShaderProperty", &kNiShadeProperty);
const Type BSShaderLightingProperty::TYPE("BSShaderLightingProperty", &BSShaderProperty::TYPE);
const Type BSShaderPPLightingProperty::TYPE("BSShaderPPLightingProperty",
                                            &BSShaderLightingProperty::TYPE);
const Type BSLightingShaderProperty::TYPE("BSLightingShaderProperty", &BSShaderProperty::TYPE);
const Type BSShaderTextureSet::TYPE("BSShaderTextureSet", &NiObject::TYPE);
const Type NiTexturingProperty::TYPE("NiTexturingProperty", &NiProperty::TYPE);
const Type NiTexture::TYPE("NiTexture", &NiObjectNET::TYPE);
const Type NiSourceTexture::TYPE("NiSourceTexture", &NiTexture::TYPE);

namespace detail {
namespace {

// Gives the library access to the protected constructors of abstract classes.
template <class C>
struct Concrete final : C {
  explicit Concrete(const std::string& type_name) : C(type_name) {}
};

struct ClassEntry {
  const Type* type;
  NiObject* (*make)(const std::string& type_name);
};

template <class C>
ClassEntry Entry() {
  return {&C::TYPE, [](const std::string& n) -> NiObject* { return new Concrete<C>(n); }};
}

const std::map<std::string, ClassEntry, std::less<>>& Classes() {
  static const std::map<std::string, ClassEntry, std::less<>> classes = [] {
    std::map<std::string, ClassEntry, std::less<>> m;
    for (ClassEntry e : {Entry<NiObject>(),
                         Entry<NiObjectNET>(),
                         Entry<NiExtraData>(),
                         Entry<NiIntegerExtraData>(),
                         Entry<BSXFlags>(),
                         Entry<NiAVObject>(),
                         Entry<NiNode>(),
                         Entry<BSFadeNode>(),
                         Entry<NiGeometry>(),
                         Entry<NiTriBasedGeom>(),
                         Entry<NiTriShape>(),
                         Entry<NiTriStrips>(),
                         Entry<BSLODTriShape>(),
                         Entry<NiProperty>(),
                         Entry<BSShaderProperty>(),
                         Entry<BSShaderLightingProperty>(),
                         Entry<BSShaderPPLightingProperty>(),
                         Entry<BSLightingShaderProperty>(),
                         Entry<BSShaderTextureSet>(),
                         Entry<NiTexturingProperty>(),
                         Entry<NiTexture>(),
                         Entry<NiSourceTexture>()}) {
      m.emplace(e.type->GetTypeName(), e);
    }
    m.emplace(kNiShadeProperty.GetTypeName(), ClassEntry{&kNiShadeProperty, nullptr});
    return m;
  }();
  return classes;
}

std::mutex& TypesMutex() {
  static std::mutex m;
  return m;
}

// Types with no class here, made on first sight and kept for the life of the program.
std::map<std::string, std::unique_ptr<Type>, std::less<>>& DynamicTypes() {
  static std::map<std::string, std::unique_ptr<Type>, std::less<>> types;
  return types;
}

std::set<const Type*>& UnknownAncestry() {
  static std::set<const Type*> types;
  return types;
}

const Type& InternLocked(std::string_view name, const std::vector<std::string_view>& ancestry,
                         size_t at) {
  auto c = Classes().find(name);
  if (c != Classes().end()) return *c->second.type;
  auto& types = DynamicTypes();
  auto it = types.find(name);
  if (it != types.end()) return *it->second;
  const Type* base = &NiObject::TYPE;
  if (at + 1 < ancestry.size()) base = &InternLocked(ancestry[at + 1], ancestry, at + 1);
  auto t = std::make_unique<Type>(std::string(name), base);
  const Type& ref = *t;
  if (ancestry.size() == 1) UnknownAncestry().insert(&ref);
  types.emplace(std::string(name), std::move(t));
  return ref;
}

}  // namespace

const schema::Schema& ReferenceSchema() {
  return schema::Schema::For({0x14020007, 12, 83});
}

const Type& InternType(const std::string& name, const schema::Schema& schema) {
  auto c = Classes().find(name);
  if (c != Classes().end()) return *c->second.type;
  std::vector<std::string_view> ancestry = schema.Ancestry(name);
  if (ancestry.size() <= 1) ancestry = ReferenceSchema().Ancestry(name);
  std::lock_guard<std::mutex> lock(TypesMutex());
  if (ancestry.empty() || ancestry[0] != name) ancestry.insert(ancestry.begin(), name);
  return InternLocked(name, ancestry, 0);
}

bool AncestryKnown(const Type& type) {
  std::lock_guard<std::mutex> lock(TypesMutex());
  return UnknownAncestry().count(&type) == 0;
}

NiObject* NewObject(const Type& type) {
  for (const Type* t = &type; t; t = t->GetBaseType()) {
    auto c = Classes().find(t->GetTypeName());
    if (c != Classes().end() && c->second.make) return c->second.make(type.GetTypeName());
  }
  return new Concrete<NiObject>(type.GetTypeName());
}

void AddRef(const NiObject* o) {
  NiObject::Impl& i = *o->impl_;
  if (i.doc) {
    ++i.doc->refs;
  } else {
    ++i.refs;
  }
}

void Release(const NiObject* o) {
  NiObject::Impl& i = *o->impl_;
  if (i.doc) {
    if (--i.doc->refs == 0) delete i.doc;
  } else if (--i.refs == 0) {
    delete o;
  }
}

}  // namespace detail

NiObject::NiObject() : NiObject(std::string("NiObject")) {}

NiObject::NiObject(const std::string& type_name) : impl_(std::make_unique<Impl>()) {
  impl_->type = &detail::InternType(type_name, detail::ReferenceSchema());
}

NiObject::~NiObject() = default;

const Type& NiObject::GetType() const {
  return *impl_->type;
}

NiObjectNET::NiObjectNET() : NiObject(std::string("NiObjectNET")) {}
NiExtraData::NiExtraData() : NiObject(std::string("NiExtraData")) {}
NiIntegerExtraData::NiIntegerExtraData() : NiExtraData(std::string("NiIntegerExtraData")) {}
BSXFlags::BSXFlags() : NiIntegerExtraData(std::string("BSXFlags")) {}
NiNode::NiNode() : NiAVObject(std::string("NiNode")) {}
BSFadeNode::BSFadeNode() : NiNode(std::string("BSFadeNode")) {}
NiTriShape::NiTriShape() : NiTriBasedGeom(std::string("NiTriShape")) {}
NiTriStrips::NiTriStrips() : NiTriBasedGeom(std::string("NiTriStrips")) {}
BSLODTriShape::BSLODTriShape() : NiTriBasedGeom(std::string("BSLODTriShape")) {}
BSShaderPPLightingProperty::BSShaderPPLightingProperty()
    : BSShaderLightingProperty(std::string("BSShaderPPLightingProperty")) {}
BSLightingShaderProperty::BSLightingShaderProperty()
    : BSShaderProperty(std::string("BSLightingShaderProperty")) {}
BSShaderTextureSet::BSShaderTextureSet() : NiObject(std::string("BSShaderTextureSet")) {}
NiTexturingProperty::NiTexturingProperty() : NiProperty(std::string("NiTexturingProperty")) {}
NiSourceTexture::NiSourceTexture() : NiTexture(std::string("NiSourceTexture")) {}

Ref<NiObject> CreateObject(const std::string& type_name) {
  return Ref<NiObject>(detail::NewObject(detail::InternType(type_name, detail::ReferenceSchema())));
}

}  // namespace nif
