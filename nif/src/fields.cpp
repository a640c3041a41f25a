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

void WriteNumber(uint8_t* p, unsigned size, uint32_t v) {
  SetLE(p, std::min(size, 4u), v);
}

// Makes the block's bytes its own, so they can change.
std::vector<uint8_t>& OwnBytes(Impl& i) {
  if (i.owned.empty() || i.data != i.owned.data()) {
    i.owned.assign(i.data, i.data + i.size);
  }
  i.data = i.owned.data();
  i.changed = true;
  return i.owned;
}

void Splice(NiObject* o, size_t at, size_t remove, const std::vector<uint8_t>& insert) {
  Impl& i = ImplOf(o);
  std::vector<uint8_t>& b = OwnBytes(i);
  b.erase(b.begin() + long(at), b.begin() + long(at + remove));
  b.insert(b.begin() + long(at), insert.begin(), insert.end());
  i.data = b.data();
  i.size = b.size();
}

int32_t LinkIndex(NiObject* target) {
  return target ? int32_t(ImplOf(target).index) : -1;
}

NiObject* LinkTarget(const NiObject* o, uint32_t raw) {
  int32_t index = int32_t(raw);
  const Document* doc = ImplOf(o).doc;
  if (index < 0 || !doc || size_t(index) >= doc->blocks.size()) return nullptr;
  return doc->blocks[size_t(index)].get();
}

// Where an array's bytes start when it has no entry of its own: right after its count.
size_t ArrayStart(const NiObject* o, uint32_t count_id, uint32_t id) {
  if (const FieldLoc* f = FindField(o, id)) return f->offset;
  const FieldLoc* c = FindField(o, count_id);
  if (!c) {
    throw NifError(ImplOf(o).doc->Where(o) + ": the block has no field " +
                   std::string(schema::FieldPath(id)));
  }
  return c->offset + c->elem_size;
}

// Offset of an array's u32 count field.
size_t CountAt(const NiObject* o, uint32_t count_id) {
  const FieldLoc* c = FindField(o, count_id);
  if (!c || c->kind != Kind::Number || c->elem_size != 4) {
    throw NifError(ImplOf(o).doc->Where(o) + ": the block has no count field " +
                   std::string(schema::FieldPath(count_id)));
  }
  return c->offset;
}

}  // namespace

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
  if (i.pending) {
    if (const uint32_t* v = FindPair(i.pending->numbers, id)) return *v;
  }
  return fallback;
}

void SetNumber(NiObject* o, uint32_t id, uint32_t value) {
  Impl& i = ImplOf(o);
  if (!i.parsed()) {
    PutPair(i.Pend().numbers, id, value);
    i.changed = true;
    return;
  }
  const FieldLoc* f = FindField(o, id);
  if (!f || f->kind != Kind::Number || f->count == 0) {
    throw NifError(i.doc->Where(o) + ": the block has no number field " +
                   std::string(schema::FieldPath(id)));
  }
  unsigned size = f->elem_size;
  size_t at = f->offset;
  if (ReadNumber(i.data + at, size) == value) return;
  WriteNumber(OwnBytes(i).data() + at, size, value);
  Rewalk(o);
}

std::string GetString(const NiObject* o, uint32_t id) {
  const Impl& i = ImplOf(o);
  if (i.parsed()) {
    const FieldLoc* f = FindField(o, id);
    if (!f) return std::string();
    if (f->kind == Kind::SizedString) {
      uint32_t n = GetU32(i.data + f->offset);
      return std::string(reinterpret_cast<const char*>(i.data + f->offset + 4), n);
    }
    if (f->kind == Kind::StringIndex) return i.doc->StringAt(GetU32(i.data + f->offset));
    return std::string();
  }
  if (i.pending) {
    if (const std::string* s = FindPair(i.pending->strings, id)) return *s;
  }
  return std::string();
}

void SetString(NiObject* o, uint32_t id, const std::string& value) {
  Impl& i = ImplOf(o);
  if (!i.parsed()) {
    PutPair(i.Pend().strings, id, value);
    i.changed = true;
    return;
  }
  const FieldLoc* f = FindField(o, id);
  if (f && f->kind == Kind::SizedString) {
    uint32_t old = GetU32(i.data + f->offset);
    if (old == value.size() && std::equal(value.begin(), value.end(), i.data + f->offset + 4)) {
      return;
    }
    std::vector<uint8_t> bytes;
    PutSizedString(&bytes, value);
    Splice(o, f->offset, 4 + old, bytes);
  } else if (f && f->kind == Kind::StringIndex) {
    uint32_t index = value.empty() ? 0xFFFFFFFF : i.doc->AddString(value);
    size_t at = f->offset;
    if (GetU32(i.data + at) == index) return;
    SetU32(OwnBytes(i).data() + at, index);
  } else {
    throw NifError(i.doc->Where(o) + ": the block has no string field " +
                   std::string(schema::FieldPath(id)));
  }
  Rewalk(o);
}

std::vector<std::string> GetStrings(const NiObject* o, uint32_t id) {
  std::vector<std::string> out;
  const Impl& i = ImplOf(o);
  if (i.parsed()) {
    for (const FieldLoc& f : i.fields) {
      if (f.id != id || f.kind != Kind::SizedString) continue;
      uint32_t n = GetU32(i.data + f.offset);
      out.emplace_back(reinterpret_cast<const char*>(i.data + f.offset + 4), n);
    }
  } else if (i.pending) {
    if (const Pending::List* l = FindPair(i.pending->lists, id)) out = l->strings;
  }
  return out;
}

void SetStrings(NiObject* o, uint32_t count_id, uint32_t id, const std::vector<std::string>& v) {
  Impl& i = ImplOf(o);
  if (!i.parsed()) {
    PutPair(i.Pend().lists, id, Pending::List{count_id, {}, v});
    i.changed = true;
    return;
  }
  size_t start = ArrayStart(o, count_id, id), end = start;
  for (const FieldLoc& f : i.fields) {
    if (f.id == id && f.kind == Kind::SizedString) end = f.offset + 4 + GetU32(i.data + f.offset);
  }
  std::vector<uint8_t> bytes;
  for (const std::string& s : v) PutSizedString(&bytes, s);
  size_t count_at = CountAt(o, count_id);
  Splice(o, start, end - start, bytes);
  SetU32(i.owned.data() + count_at, uint32_t(v.size()));
  Rewalk(o);
}

NiObject* GetLink(const NiObject* o, uint32_t id) {
  const Impl& i = ImplOf(o);
  if (i.parsed()) {
    const FieldLoc* f = FindField(o, id);
    if (!f || (f->kind != Kind::Ref && f->kind != Kind::Ptr) || f->count == 0) return nullptr;
    return LinkTarget(o, GetU32(i.data + f->offset));
  }
  if (i.pending) {
    if (NiObject* const* t = FindPair(i.pending->links, id)) return *t;
  }
  return nullptr;
}

void SetLink(NiObject* o, uint32_t id, NiObject* target) {
  if (target) Adopt(o, target);
  Impl& i = ImplOf(o);
  if (!i.parsed()) {
    PutPair(i.Pend().links, id, target);
    i.changed = true;
    return;
  }
  const FieldLoc* f = FindField(o, id);
  if (!f || (f->kind != Kind::Ref && f->kind != Kind::Ptr) || f->count == 0) {
    throw NifError(i.doc->Where(o) + ": the block has no link field " +
                   std::string(schema::FieldPath(id)));
  }
  size_t at = f->offset;
  uint32_t index = uint32_t(LinkIndex(target));
  if (GetU32(i.data + at) == index) return;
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
  } else if (i.pending) {
    if (const Pending::List* l = FindPair(i.pending->lists, id)) out = l->links;
  }
  return out;
}

void SetLinks(NiObject* o, uint32_t count_id, uint32_t id, const std::vector<NiObject*>& v) {
  for (NiObject* t : v) {
    if (t) Adopt(o, t);
  }
  Impl& i = ImplOf(o);
  if (!i.parsed()) {
    PutPair(i.Pend().lists, id, Pending::List{count_id, v, {}});
    i.changed = true;
    return;
  }
  size_t start = ArrayStart(o, count_id, id);
  const FieldLoc* f = FindField(o, id);
  size_t old = f ? size_t(f->count) * 4 : 0;
  std::vector<uint8_t> bytes;
  for (NiObject* t : v) PutU32(&bytes, uint32_t(LinkIndex(t)));
  size_t count_at = CountAt(o, count_id);
  Splice(o, start, old, bytes);
  SetU32(i.owned.data() + count_at, uint32_t(v.size()));
  Rewalk(o);
}

uint32_t DefaultNumber(const schema::Layout& layout, uint32_t id) {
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
