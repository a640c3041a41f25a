// The objects of one file and what they share: the file's bytes, its header and its footer.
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
  std::vector<std::pair<int, NiObject*>> texture_slots;  // NiTexturingProperty, by slot number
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

class Document {
 public:
  int refs = 0;
  std::string name = "<memory>";  // file name, for errors
  std::vector<uint8_t> buffer;    // the file as read
  Header header;
  bool versioned = false;  // header and version are set: blocks can be encoded
  bool from_file = false;
  bool header_only = false;  // blocks were not read; writing is refused
  schema::Version version;
  const schema::Schema* schema = nullptr;
  std::vector<std::unique_ptr<NiObject>> blocks;
  std::vector<int32_t> roots;            // footer, raw
  std::vector<uint8_t> trailer;          // bytes after the footer, kept for exactness
  std::unique_ptr<NiObject> empty_root;  // the root handed out for a file without blocks

  // Error text naming the file, and where given the block and a byte offset in the file.
  std::string Where(const NiObject* block = nullptr) const;
  const std::string& StringAt(uint32_t index) const;
  // Index of s in the string table, appending it when missing.
  uint32_t AddString(const std::string& s);
};

// Reads a whole file from bytes, taking ownership of them.
Document* ReadDocument(std::vector<uint8_t> bytes, const std::string& name);
// The root: the first block the footer names, or the first block.
NiObject* RootOf(Document* doc);
// Encodes the document that root belongs to, as the given version.
std::vector<uint8_t> WriteDocument(NiObject* root, const NifInfo& info);

// Puts b in a's document (merging documents as needed), so a may link it.
void Adopt(NiObject* a, NiObject* b);
// Encodes a pending block when its document has a version and its layout is known.
void Encode(NiObject* o);

// The interned type for a block type name, with its ancestry from schema.
const Type& InternType(const std::string& name, const schema::Schema& schema);
// False for a type whose ancestry no table gives: links to it are let through unchecked.
bool AncestryKnown(const Type& type);
// A new object of the nearest class that exists for the type.
NiObject* NewObject(const Type& type);
const schema::Schema& ReferenceSchema();

// Field access by path, the same for walked bytes and pending values.
uint32_t Id(const char* path);
const schema::FieldLoc* FindField(const NiObject* o, uint32_t id);
bool HasField(const NiObject* o, uint32_t id);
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
// Re-walks a block after its bytes changed.
void Rewalk(NiObject* o);

// The field-name stem of a texturing slot in the given version, or nullptr.
const char* TextureSlotName(int slot, uint32_t version);

}  // namespace nif::detail
