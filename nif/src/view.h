// How a typed view is declared: its type and parent, the class that makes its objects, the
// fields it reads, each a handle checked against the tables, and any hook it needs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "document.h"

namespace nif::detail {

// A field a view reads, by its path in the tables ("Name", "Base Texture.Source"). The tables
// check every path when they load: one no table declares is an error there, never a field that
// reads as 0 or "".
class Field {
 public:
  explicit Field(std::string path) : path_(std::move(path)), id_(schema::FieldId(path_)) {
    schema::RequireFieldPath(path_);
  }
  const std::string& path() const { return path_; }
  uint32_t id() const { return id_; }

 private:
  std::string path_;
  uint32_t id_;
};

// What a view reads from a field: a number, text, or a link to a block of class T.
struct NumberField : Field {
  using Field::Field;
};
struct TextField : Field {
  using Field::Field;
};
template <class T>
struct LinkField : Field {
  using Field::Field;
};

// A field as its view declares it, so a test can hold every view against the tables.
struct ViewField {
  enum class Holds : uint8_t { kNumber, kText, kLink };
  ViewField(const NumberField& f) : field(&f), holds(Holds::kNumber) {}
  ViewField(const TextField& f) : field(&f), holds(Holds::kText) {}
  template <class T>
  ViewField(const LinkField<T>& f) : field(&f), holds(Holds::kLink), target(&T::TYPE) {}

  const Field* field;
  Holds holds;
  const Type* target = nullptr;  // links: the class the view hands out
};

// Turns what a view keeps in Pending::numbered_links into fields of the block's layout, when a
// new block is encoded.
using NamePending = void (*)(NiObject* o, Pending& pending, const schema::Layout& layout);

struct ViewEntry {
  const Type* type;
  NiObject* (*make)(const std::string& type_name);  // nullptr: a format class with no class here
  std::vector<ViewField> fields;
  NamePending name_pending = nullptr;
};

// Gives the library the protected constructors of the view classes.
template <class C>
struct Concrete final : C {
  explicit Concrete(const std::string& type_name) : C(type_name) {}
};

void RegisterView(ViewEntry entry);

// Declares class T as the view of its block type, returning T::TYPE. Views are declared in
// views.cpp, parents first.
template <class T>
Type DeclareView(const char* name, const Type* parent, std::vector<ViewField> fields = {},
                 NamePending name_pending = nullptr) {
  RegisterView({&T::TYPE, [](const std::string& n) -> NiObject* { return new Concrete<T>(n); },
                std::move(fields), name_pending});
  return Type(name, parent);
}

// Declares a class of the format that lies between two views but has no class here; self is
// the variable it initializes.
inline Type DeclareFormatClass(const Type* self, const char* name, const Type& parent) {
  RegisterView({self, nullptr, {}, nullptr});
  return Type(name, &parent);
}

// Every view and format class, in the order declared.
std::vector<const ViewEntry*> Views();
// The view of the nearest ancestor of type that has a class here.
const ViewEntry& ViewOf(const Type& type);

}  // namespace nif::detail
