// Run-time types, object construction and lifetime.
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "view.h"

namespace nif {

Type::Type(std::string name, const Type* base) : name_(std::move(name)), base_(base) {}

// Matches by address up the base chain, so a type counts as derived from itself.
bool Type::IsDerivedType(const Type& t) const {
  for (const Type* p = this; p; p = p->base_) {
    if (p == &t) return true;
  }
  return false;
}

// Matches by name instead, so a dynamic type also matches a class named anywhere in its chain.
bool Type::IsDerivedType(const std::string& name) const {
  for (const Type* p = this; p; p = p->base_) {
    if (p->name_ == name) return true;
  }
  return false;
}

namespace detail {
namespace {

// Filled while views.cpp initializes; read only after.
std::deque<ViewEntry>& ViewStore() {
  static std::deque<ViewEntry> views;
  return views;
}

// Built once, on the first call, from the entries registered by then; a view registered after that
// call is missing from the map. The deque keeps element addresses stable, and a duplicate name
// keeps its first entry.
const std::map<std::string, const ViewEntry*, std::less<>>& Classes() {
  static const std::map<std::string, const ViewEntry*, std::less<>> classes = [] {
    std::map<std::string, const ViewEntry*, std::less<>> m;
    for (const ViewEntry& e : ViewStore()) m.emplace(e.type->GetTypeName(), &e);
    return m;
  }();
  return classes;
}

// Guards DynamicTypes and UnknownAncestry; the class map needs no lock once it is built.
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

// Runs under TypesMutex. For ancestry {Foo, Bar, NiNode} with only NiNode a class, Foo's base Bar
// is interned first, and Bar's base is NiNode::TYPE. A last name that is unknown gets NiObject as
// its base.
const Type& InternLocked(std::string_view name, const std::vector<std::string_view>& ancestry,
                         size_t at) {
  auto c = Classes().find(name);
  if (c != Classes().end()) return *c->second->type;
  auto& types = DynamicTypes();
  auto it = types.find(name);
  if (it != types.end()) return *it->second;
  const Type* base = &NiObject::TYPE;
  if (at + 1 < ancestry.size()) base = &InternLocked(ancestry[at + 1], ancestry, at + 1);
  auto t = std::make_unique<Type>(std::string(name), base);
  const Type& ref = *t;
  // A one-name ancestry means the tables named no parent, so the NiObject base is only a default.
  if (ancestry.size() == 1) UnknownAncestry().insert(&ref);
  types.emplace(std::string(name), std::move(t));
  return ref;
}

}  // namespace

void RegisterView(ViewEntry entry) {
  ViewStore().push_back(std::move(entry));
}

std::vector<const ViewEntry*> Views() {
  std::vector<const ViewEntry*> views;
  for (const ViewEntry& e : ViewStore()) views.push_back(&e);
  return views;
}

// Format classes, which have no make, are passed over; NiObject's entry is the last fallback.
const ViewEntry& ViewOf(const Type& type) {
  for (const Type* t = &type; t; t = t->GetBaseType()) {
    auto c = Classes().find(t->GetTypeName());
    if (c != Classes().end() && c->second->make) return *c->second;
  }
  return *Classes().at(NiObject::TYPE.GetTypeName());
}

// The schema is asked with the lock released. If two threads race, InternLocked finds the first
// thread's type, so a name is interned once.
const Type& InternType(const std::string& name) {
  auto c = Classes().find(name);
  if (c != Classes().end()) return *c->second->type;
  {
    std::lock_guard<std::mutex> lock(TypesMutex());
    auto it = DynamicTypes().find(name);
    if (it != DynamicTypes().end()) return *it->second;
  }
  std::vector<std::string_view> ancestry = schema::Schema::Ancestry(name);
  std::lock_guard<std::mutex> lock(TypesMutex());
  if (ancestry.empty() || ancestry[0] != name) ancestry.insert(ancestry.begin(), name);
  return InternLocked(name, ancestry, 0);
}

bool AncestryKnown(const Type& type) {
  std::lock_guard<std::mutex> lock(TypesMutex());
  return UnknownAncestry().count(&type) == 0;
}

// The nearest class makes the object but is given the type's own name, so an unknown type is kept
// on the object.
NiObject* NewObject(const Type& type) {
  return ViewOf(type).make(type.GetTypeName());
}

// A block in a document counts on the document's count, which all of that document's blocks share.
void AddRef(const NiObject* o) {
  Impl& i = ImplOf(o);
  if (i.doc) {
    ++i.doc->refs;
  } else {
    ++i.refs;
  }
}

// A document's last reference deletes the document, not the object named.
void Release(const NiObject* o) {
  Impl& i = ImplOf(o);
  if (i.doc) {
    if (--i.doc->refs == 0) delete i.doc;
  } else if (--i.refs == 0) {
    delete o;
  }
}

}  // namespace detail

NiObject::NiObject() : NiObject(std::string("NiObject")) {}

NiObject::NiObject(const std::string& type_name) : impl_(std::make_unique<Impl>()) {
  impl_->type = &detail::InternType(type_name);
}

NiObject::~NiObject() = default;

const Type& NiObject::GetType() const {
  return *impl_->type;
}

Ref<NiObject> CreateObject(const std::string& type_name) {
  return Ref<NiObject>(detail::NewObject(detail::InternType(type_name)));
}

}  // namespace nif
