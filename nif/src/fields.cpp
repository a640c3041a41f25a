// Reading and changing a block's fields by path, on walked bytes or on pending values.
#include <algorithm>

#include "bytes.h"
#include "document.h"

namespace nif::detail {
namespace {

using schema::FieldLoc;
using schema::Kind;

// Numbers are read and written as at most 32 bits: the low bytes of wider ones.
uint32_t ReadNumber(const uint8_t* p, unsigned size) {
  return uint32_t(GetLE(p, std::min(size, 4u)));
}

// Wider fields have only their low 4 bytes written; their high bytes stay as they were.
void WriteNumber(uint8_t* p, unsigned size, uint32_t v) {
  SetLE(p, std::min(size, 4u), v);
}

// Makes the block's bytes its own, so they can change.
std::vector<uint8_t>& OwnBytes(Impl& i) {
  // The bytes are copied when they still point elsewhere, such as the read buffer. Marking the
  // block changed makes the writer use its new size.
  if (i.owned.empty() || i.data != i.owned.data()) {
    i.owned.assign(i.data, i.data + i.size);
  }
  i.data = i.owned.data();
  i.changed = true;
  return i.owned;
}

// Replaces remove bytes at at with insert. data is refreshed since the vector may move; callers
// must Rewalk afterwards.
void Splice(NiObject* o, size_t at, size_t remove, const std::vector<uint8_t>& insert) {
  Impl& i = ImplOf(o);
  std::vector<uint8_t>& b = OwnBytes(i);
  b.erase(b.begin() + long(at), b.begin() + long(at + remove));
  b.insert(b.begin() + long(at), insert.begin(), insert.end());
  i.data = b.data();
  i.size = b.size();
}

int32_t LinkIndex(NiObject* target) {
  // A null target is stored as -1, which is 0xFFFFFFFF as a u32.
  return target ? int32_t(ImplOf(target).index) : -1;
}

NiObject* LinkTarget(const NiObject* o, uint32_t raw) {
  // The raw value is read as signed: -1, an index past the document's blocks, or a block with no
  // document all give nullptr.
  int32_t index = int32_t(raw);
  const Document* doc = ImplOf(o).doc;
  if (index < 0 || !doc || size_t(index) >= doc->blocks.size()) return nullptr;
  return doc->blocks[size_t(index)].get();
}

[[noreturn]] void NoField(const NiObject* o, const char* what, uint32_t id) {
  throw NifError(ImplOf(o).doc->Where(o) + ": the block has no " + what + " " +
                 std::string(schema::FieldPath(id)));
}

// Where an array's bytes start when it has no entry of its own: right after its count.
size_t ArrayStart(const NiObject* o, uint32_t count_id, uint32_t id) {
  // Example: a 4-byte count at offset 20 with an empty array gives 24.
  if (const FieldLoc* f = FindField(o, id)) return f->offset;
  const FieldLoc* c = FindField(o, count_id);
  if (!c) NoField(o, "field", id);
  return c->offset + c->elem_size;
}

// Puts bytes in place of old bytes of an array from start, and n in the array's u32 count.
void ReplaceArray(NiObject* o, uint32_t count_id, size_t start, size_t old,
                  const std::vector<uint8_t>& bytes, size_t n) {
  // The count must be a 4-byte number. Its offset is copied because c points into fields, which
  // Rewalk rebuilds.
  const FieldLoc* c = FindField(o, count_id);
  if (!c || c->kind != Kind::Number || c->elem_size != 4) NoField(o, "count field", count_id);
  const size_t count_at = c->offset;
  Splice(o, start, old, bytes);
  SetU32(ImplOf(o).owned.data() + count_at, uint32_t(n));
  Rewalk(o);
}

// A single link's entry, or nullptr.
const FieldLoc* FindLink(const NiObject* o, uint32_t id) {
  const FieldLoc* f = FindField(o, id);
  // An empty link array has no single link, so it counts as missing.
  if (!f || (f->kind != Kind::Ref && f->kind != Kind::Ptr) || f->count == 0) return nullptr;
  return f;
}

std::string SizedStringAt(const uint8_t* p) {
  // A u32 length followed by that many bytes.
  return std::string(reinterpret_cast<const char*>(p + 4), GetU32(p));
}

// The value kept for a block without bytes, or nullptr.
template <class T>
const T* PendingValue(const Impl& i, std::vector<std::pair<uint32_t, T>> Pending::*values,
                      uint32_t id) {
  return i.pending ? FindPair(i.pending.get()->*values, id) : nullptr;
}

// Keeps the value of a block without bytes until it is encoded; false for a block with bytes.
template <class T>
bool KeepPending(Impl& i, std::vector<std::pair<uint32_t, T>> Pending::*values, uint32_t id,
                 T value) {
  // A block with parsed fields takes its values in bytes, so false sends the caller on to write
  // them.
  if (i.parsed()) return false;
  PutPair(i.Pend().*values, id, std::move(value));
  i.changed = true;
  return true;
}

}  // namespace

// Returns the first entry with id, or nullptr for a block with no parsed fields.
const FieldLoc* FindField(const NiObject* o, uint32_t id) {
  const Impl& i = ImplOf(o);
  if (!i.parsed()) return nullptr;
  for (const FieldLoc& f : i.fields) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

void Rewalk(NiObject* o) {
  Impl& i = ImplOf(o);
  size_t n;
  try {
    n = schema::Walk(*i.layout, i.data, i.size, &i.fields);
  } catch (const schema::WalkError& e) {
    throw NifError(i.doc->Where(o) + ": changed block does not fit its layout at byte " +
                   std::to_string(e.offset()) + ": " + e.what());
  }
  // The changed bytes must be used up exactly, or the block would not read back.
  if (n != i.size) {
    throw NifError(i.doc->Where(o) + ": changed block walks to " + std::to_string(n) +
                   " bytes but holds " + std::to_string(i.size));
  }
}

uint32_t GetNumber(const NiObject* o, uint32_t id, uint32_t fallback) {
  const Impl& i = ImplOf(o);
  if (i.parsed()) {
    const FieldLoc* f = FindField(o, id);
    if (!f || f->kind != Kind::Number || f->count == 0) return fallback;
    return ReadNumber(i.data + f->offset, f->elem_size);
  }
  const uint32_t* v = PendingValue(i, &Pending::numbers, id);
  return v ? *v : fallback;
}

void SetNumber(NiObject* o, uint32_t id, uint32_t value) {
  Impl& i = ImplOf(o);
  if (KeepPending(i, &Pending::numbers, id, value)) return;
  const FieldLoc* f = FindField(o, id);
  if (!f || f->kind != Kind::Number || f->count == 0) NoField(o, "number field", id);
  unsigned size = f->elem_size;
  size_t at = f->offset;
  // An equal value leaves the bytes untouched, so the block is not marked changed.
  if (ReadNumber(i.data + at, size) == value) return;
  WriteNumber(OwnBytes(i).data() + at, size, value);
  Rewalk(o);
}

std::string GetString(const NiObject* o, uint32_t id) {
  const Impl& i = ImplOf(o);
  if (i.parsed()) {
    const FieldLoc* f = FindField(o, id);
    if (!f) return std::string();
    if (f->kind == Kind::SizedString) return SizedStringAt(i.data + f->offset);
    // The index is looked up in the document's string table.
    if (f->kind == Kind::StringIndex) return i.doc->StringAt(GetU32(i.data + f->offset));
    return std::string();
  }
  const std::string* s = PendingValue(i, &Pending::strings, id);
  return s ? *s : std::string();
}

void SetString(NiObject* o, uint32_t id, const std::string& value) {
  Impl& i = ImplOf(o);
  if (KeepPending(i, &Pending::strings, id, value)) return;
  const FieldLoc* f = FindField(o, id);
  if (f && f->kind == Kind::SizedString) {
    if (SizedStringAt(i.data + f->offset) == value) return;
    std::vector<uint8_t> bytes;
    PutSizedString(&bytes, value);
    // The old string takes 4 + length bytes; the new one may differ in size.
    Splice(o, f->offset, 4 + GetU32(i.data + f->offset), bytes);
  } else if (f && f->kind == Kind::StringIndex) {
    // An empty string is stored as index 0xFFFFFFFF; any other is added to the table.
    uint32_t index = value.empty() ? 0xFFFFFFFF : i.doc->AddString(value);
    size_t at = f->offset;
    if (GetU32(i.data + at) == index) return;
    SetU32(OwnBytes(i).data() + at, index);
  } else {
    NoField(o, "string field", id);
  }
  // A splice may shift later offsets, so the fields are rebuilt.
  Rewalk(o);
}

std::vector<std::string> GetStrings(const NiObject* o, uint32_t id) {
  std::vector<std::string> out;
  const Impl& i = ImplOf(o);
  if (i.parsed()) {
    for (const FieldLoc& f : i.fields) {
      // Each string of an array has its own entry under the same id, so all of them are collected.
      if (f.id == id && f.kind == Kind::SizedString)
        out.push_back(SizedStringAt(i.data + f.offset));
    }
  } else if (const Pending::List* l = PendingValue(i, &Pending::lists, id)) {
    out = l->strings;
  }
  return out;
}

void SetStrings(NiObject* o, uint32_t count_id, uint32_t id, const std::vector<std::string>& v) {
  Impl& i = ImplOf(o);
  if (KeepPending(i, &Pending::lists, id, Pending::List{count_id, {}, v})) return;
  // Each entry moves end past its string, so the last one ends the array. Example: "ab" and "c"
  // from offset 24 end at 30 and 35, replacing 11 bytes. An empty array replaces nothing.
  size_t start = ArrayStart(o, count_id, id), end = start;
  for (const FieldLoc& f : i.fields) {
    if (f.id == id && f.kind == Kind::SizedString) end = f.offset + 4 + GetU32(i.data + f.offset);
  }
  std::vector<uint8_t> bytes;
  for (const std::string& s : v) PutSizedString(&bytes, s);
  ReplaceArray(o, count_id, start, end - start, bytes, v.size());
}

NiObject* GetLink(const NiObject* o, uint32_t id) {
  const Impl& i = ImplOf(o);
  if (i.parsed()) {
    const FieldLoc* f = FindLink(o, id);
    return f ? LinkTarget(o, GetU32(i.data + f->offset)) : nullptr;
  }
  NiObject* const* t = PendingValue(i, &Pending::links, id);
  return t ? *t : nullptr;
}

void SetLink(NiObject* o, uint32_t id, NiObject* target) {
  // Adopting first puts target in o's document, so its index refers to the right block list.
  if (target) Adopt(o, target);
  Impl& i = ImplOf(o);
  if (KeepPending(i, &Pending::links, id, target)) return;
  const FieldLoc* f = FindLink(o, id);
  if (!f) NoField(o, "link field", id);
  size_t at = f->offset;
  uint32_t index = uint32_t(LinkIndex(target));
  if (GetU32(i.data + at) == index) return;
  // A link keeps its 4-byte size, so the fields stay valid without a rewalk.
  SetU32(OwnBytes(i).data() + at, index);
}

std::vector<NiObject*> GetLinks(const NiObject* o, uint32_t id) {
  std::vector<NiObject*> out;
  const Impl& i = ImplOf(o);
  if (i.parsed()) {
    const FieldLoc* f = FindField(o, id);
    if (!f || (f->kind != Kind::Ref && f->kind != Kind::Ptr)) return out;
    out.reserve(f->count);
    for (uint32_t k = 0; k < f->count; ++k) {
      out.push_back(LinkTarget(o, GetU32(i.data + f->offset + 4 * k)));
    }
  } else if (const Pending::List* l = PendingValue(i, &Pending::lists, id)) {
    out = l->links;
  }
  return out;
}

void SetLinks(NiObject* o, uint32_t count_id, uint32_t id, const std::vector<NiObject*>& v) {
  for (NiObject* t : v) {
    if (t) Adopt(o, t);
  }
  Impl& i = ImplOf(o);
  if (KeepPending(i, &Pending::lists, id, Pending::List{count_id, v, {}})) return;
  size_t start = ArrayStart(o, count_id, id);
  const FieldLoc* f = FindField(o, id);
  std::vector<uint8_t> bytes;
  for (NiObject* t : v) PutU32(&bytes, uint32_t(LinkIndex(t)));
  // Old links take 4 bytes each; with no entry the array is empty and nothing is removed.
  ReplaceArray(o, count_id, start, f ? size_t(f->count) * 4 : 0, bytes, v.size());
}

uint32_t DefaultNumber(const schema::Layout& layout, uint32_t id) {
  // Walks the layout's plain default bytes and returns the first number field with id, or 0 if
  // there is none.
  std::vector<uint8_t> plain = schema::DefaultBytes(layout);
  std::vector<FieldLoc> fields;
  schema::Walk(layout, plain.data(), plain.size(), &fields);
  for (const FieldLoc& f : fields) {
    if (f.id == id && f.kind == Kind::Number && f.count > 0) {
      return ReadNumber(plain.data() + f.offset, f.elem_size);
    }
  }
  return 0;
}

}  // namespace nif::detail
