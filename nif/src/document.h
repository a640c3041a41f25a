// The objects of one file and what they share: the file's bytes, its header and its footer.
// Nothing here knows a block type by name: what is special to one lives with its view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "header.h"
#include "nif/nif.h"
#include "schema/schema.h"

namespace nif::detail {

class Document;

// Field values of a block that has no bytes yet: made without a version, or of a type whose
// layout this version's tables do not give. They are encoded once the block has both.
struct Pending {
  struct List {
    uint32_t count_id;
    std::vector<NiObject*> links;
    std::vector<std::string> strings;
  };
  std::vector<std::pair<uint32_t, uint32_t>> numbers;
  std::vector<std::pair<uint32_t, std::string>> strings;
  std::vector<std::pair<uint32_t, NiObject*>> links;
  std::vector<std::pair<uint32_t, List>> lists;
  // Links a view keeps under numbers of its own until the version names their fields; the
  // view's NamePending hook turns them into fields.
  std::vector<std::pair<uint32_t, NiObject*>> numbered_links;
};

}  // namespace nif::detail

namespace nif {

struct NiObject::Impl {
  detail::Document* doc = nullptr;
  int refs = 0;  // handles, while the object belongs to no document
  const Type* type = nullptr;
  uint32_t index = 0;  // position in the document's block list
  // Current bytes: a view into the document's file buffer until the block changes.
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> owned;
  bool has_bytes = false;
  bool changed = false;                    // bytes differ from the file's, or pending values wait
  const schema::Layout* layout = nullptr;  // set: bytes are walked and fields is their index
  std::vector<schema::FieldLoc> fields;
  std::unique_ptr<detail::Pending> pending;

  bool parsed() const { return layout != nullptr; }
  detail::Pending& Pend() {
    if (!pending) pending = std::make_unique<detail::Pending>();
    return *pending;
  }
};

}  // namespace nif

namespace nif::detail {

// The library's way to an object's own state, which its public class keeps private.
struct ObjectAccess {
  using Impl = NiObject::Impl;
  static Impl& Of(const NiObject* o) { return *o->impl_; }
};
using Impl = ObjectAccess::Impl;
inline Impl& ImplOf(const NiObject* o) {
  return ObjectAccess::Of(o);
}

class Document {
 public:
  enum class State : uint8_t {
    kBuilt,       // objects made here, not yet written: no version, blocks hold pending values
    kWritten,     // made here and written once: its version is the one it was written as
    kRead,        // read from a file
    kHeaderOnly,  // read as far as the root's type: it cannot be written
  };

  int refs = 0;
  std::string name = "<memory>";  // file name, for errors
  std::vector<uint8_t> buffer;    // the file as read
  Header header;
  State state = State::kBuilt;
  const schema::Schema* schema = nullptr;
  std::vector<std::unique_ptr<NiObject>> blocks;
  std::vector<int32_t> roots;            // footer, raw
  std::vector<uint8_t> trailer;          // bytes after the footer, kept for exactness
  std::unique_ptr<NiObject> empty_root;  // the root handed out for a file without blocks

  // Header and schema are set, so blocks can be encoded.
  bool versioned() const { return state != State::kBuilt; }
  const Version& version() const { return header.version; }
  // Error text naming the file, and where given the block and a byte offset in the file.
  std::string Where(const NiObject* block = nullptr) const;
  const std::string& StringAt(uint32_t index) const;
  // Index of s in the string table, appending it when missing.
  uint32_t AddString(const std::string& s);
};

// "0x14020007 (user version 12, BS version 83)", for errors.
std::string VersionText(const Version& v);

// Reads a whole file from bytes, taking ownership of them.
Document* ReadDocument(std::vector<uint8_t> bytes, const std::string& name);
// The root: the first block the footer names, or the first block.
NiObject* RootOf(Document* doc);
// Encodes the document that root belongs to, as the given version.
std::vector<uint8_t> WriteDocument(NiObject* root, const NifInfo& info);

// Puts b in a's document (merging documents as needed), so a may link it.
void Adopt(NiObject* a, NiObject* b);
// Makes a document of its own for an object that has none.
Document* GiveDocument(NiObject* o);
// Encodes a pending block when its document has a version and its layout is known.
void Encode(NiObject* o);
// Encodes a pending block of a versioned document with the given layout.
void EncodeAs(NiObject* o, const schema::Layout& layout);
// Links held by a block that has no bytes yet.
std::vector<NiObject*> PendingLinks(const NiObject* o);

// The interned type for a block type name, with its ancestry from the tables.
const Type& InternType(const std::string& name);
// False for a type whose ancestry no table gives: links to it are let through unchecked.
bool AncestryKnown(const Type& type);
// A new object of the nearest class that exists for the type.
NiObject* NewObject(const Type& type);

// Field access by FieldId, the same for walked bytes and pending values. Views reach these
// through the checked handles of view.h.
const schema::FieldLoc* FindField(const NiObject* o, uint32_t id);
uint32_t GetNumber(const NiObject* o, uint32_t id, uint32_t fallback = 0);
void SetNumber(NiObject* o, uint32_t id, uint32_t value);
std::string GetString(const NiObject* o, uint32_t id);
void SetString(NiObject* o, uint32_t id, const std::string& value);
std::vector<std::string> GetStrings(const NiObject* o, uint32_t id);
void SetStrings(NiObject* o, uint32_t count_id, uint32_t id, const std::vector<std::string>& v);
NiObject* GetLink(const NiObject* o, uint32_t id);
void SetLink(NiObject* o, uint32_t id, NiObject* target);
std::vector<NiObject*> GetLinks(const NiObject* o, uint32_t id);
void SetLinks(NiObject* o, uint32_t count_id, uint32_t id, const std::vector<NiObject*>& v);
// The value a new block of this layout has in a number field.
uint32_t DefaultNumber(const schema::Layout& layout, uint32_t id);
// Re-walks a block after its bytes changed.
void Rewalk(NiObject* o);

// Sets the value of key in a list of pairs, adding it when missing.
template <class T>
void PutPair(std::vector<std::pair<uint32_t, T>>& v, uint32_t key, T value) {
  for (auto& p : v) {
    if (p.first == key) {
      p.second = std::move(value);
      return;
    }
  }
  v.emplace_back(key, std::move(value));
}

// The value of key in a list of pairs, or nullptr.
template <class T>
const T* FindPair(const std::vector<std::pair<uint32_t, T>>& v, uint32_t key) {
  for (auto& p : v) {
    if (p.first == key) return &p.second;
  }
  return nullptr;
}

}  // namespace nif::detail
