// Reading a file into a document of blocks, and writing a document back.
#include "document.h"

#include <algorithm>
#include <deque>

#include "bytes.h"

namespace nif::detail {
namespace {

using schema::FieldLoc;
using schema::Kind;

constexpr uint32_t kOblivion = 0x14000005;

std::string Hex(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
  return s;
}

std::string VersionText(const schema::Version& v) {
  return Hex(v.version) + " (user version " + std::to_string(v.user) + ", BS version " +
         std::to_string(v.bs) + ")";
}

NiObject* AddBlock(Document* doc, const Type& type) {
  NiObject* o = NewObject(type);
  NiObject::Impl& i = o->impl();
  i.doc = doc;
  i.index = uint32_t(doc->blocks.size());
  doc->blocks.emplace_back(o);
  return o;
}

// Walks block o over the bytes at data; its size must come out as expected when given.
void WalkBlock(Document* doc, NiObject* o, const schema::Layout* layout, const uint8_t* data,
               size_t avail, bool exact) {
  NiObject::Impl& i = o->impl();
  size_t offset = size_t(data - doc->buffer.data());
  size_t n;
  try {
    n = schema::Walk(*layout, data, avail, &i.fields);
  } catch (const schema::WalkError& e) {
    throw NifError(doc->name + ": block " + std::to_string(i.index) + " (" + i.type->GetTypeName() +
                   ") cannot be read at offset " + std::to_string(offset + e.offset()) + ": " +
                   e.what());
  }
  if (exact && n != avail) {
    throw NifError(doc->name + ": block " + std::to_string(i.index) + " (" + i.type->GetTypeName() +
                   ") at offset " + std::to_string(offset) + " reads " + std::to_string(n) +
                   " bytes but its stored size is " + std::to_string(avail));
  }
  i.layout = layout;
  i.data = data;
  i.size = n;
  i.has_bytes = true;
}

// Links the views rely on, with the class they must point to.
struct TypedLink {
  const Type* owner;
  uint32_t id;
  const Type* target;
};

const std::vector<TypedLink>& TypedLinks() {
  static const std::vector<TypedLink> links = [] {
    std::vector<TypedLink> v = {
        {&NiObjectNET::TYPE, Id("Extra Data List"), &NiExtraData::TYPE},
        {&NiAVObject::TYPE, Id("Properties"), &NiProperty::TYPE},
        {&NiNode::TYPE, Id("Children"), &NiAVObject::TYPE},
        {&NiGeometry::TYPE, Id("Shader Property"), &NiProperty::TYPE},
        {&NiGeometry::TYPE, Id("Alpha Property"), &NiProperty::TYPE},
        {&BSShaderPPLightingProperty::TYPE, Id("Texture Set"), &BSShaderTextureSet::TYPE},
        {&BSLightingShaderProperty::TYPE, Id("Texture Set"), &BSShaderTextureSet::TYPE},
    };
    for (int slot = 0; slot < 12; ++slot) {
      for (uint32_t version : {kOblivion, 0x14020007u}) {
        if (const char* name = TextureSlotName(slot, version)) {
          v.push_back({&NiTexturingProperty::TYPE, Id((std::string(name) + ".Source").c_str()),
                       &NiSourceTexture::TYPE});
        }
      }
    }
    return v;
  }();
  return links;
}

// Every link of a parsed block points to a block of the file, and the links the views follow
// point to blocks of the class they expect.
void CheckLinks(Document* doc) {
  const size_t n = doc->header.num_blocks;
  for (const auto& block : doc->blocks) {
    const NiObject::Impl& i = block->impl();
    if (!i.parsed()) continue;
    for (const FieldLoc& f : i.fields) {
      if (f.kind != Kind::Ref && f.kind != Kind::Ptr) continue;
      for (uint32_t k = 0; k < f.count; ++k) {
        int32_t target = int32_t(GetU32(i.data + f.offset + 4 * k));
        if (target == -1) continue;
        if (target < -1 || size_t(target) >= n) {
          throw NifError(doc->Where(block.get()) + ": link at byte " +
                         std::to_string(f.offset + 4 * k) + " of the block points to block " +
                         std::to_string(target) + ", but the file has " + std::to_string(n) +
                         " blocks");
        }
      }
    }
    for (const TypedLink& t : TypedLinks()) {
      if (!i.type->IsDerivedType(*t.owner)) continue;
      for (const FieldLoc& f : i.fields) {
        if (f.id != t.id || f.kind != Kind::Ref) continue;
        for (uint32_t k = 0; k < f.count; ++k) {
          int32_t target = int32_t(GetU32(i.data + f.offset + 4 * k));
          if (target < 0) continue;
          const Type& tt = doc->blocks[size_t(target)]->GetType();
          if (!tt.IsDerivedType(*t.target) && AncestryKnown(tt)) {
            throw NifError(doc->Where(block.get()) + ": link to block " + std::to_string(target) +
                           " (" + tt.GetTypeName() + "), which is not a " +
                           t.target->GetTypeName());
          }
        }
      }
    }
  }
}

// A node must not be its own ancestor, or walking the tree would never end.
void CheckNoCycles(Document* doc) {
  const uint32_t children = Id("Children");
  enum : uint8_t { kNew, kOpen, kDone };
  struct Frame {
    NiObject* node;
    std::vector<NiObject*> links;
    size_t next = 0;
  };
  auto open = [&](NiObject* node) {
    Frame f{node, {}};
    if (node->IsDerivedType(NiNode::TYPE)) f.links = GetLinks(node, children);
    return f;
  };
  std::vector<uint8_t> state(doc->blocks.size(), kNew);
  std::vector<Frame> stack;
  for (const auto& start : doc->blocks) {
    if (state[start->impl().index] != kNew) continue;
    state[start->impl().index] = kOpen;
    stack.push_back(open(start.get()));
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next >= top.links.size()) {
        state[top.node->impl().index] = kDone;
        stack.pop_back();
        continue;
      }
      NiObject* child = top.links[top.next++];
      if (!child) continue;
      uint8_t& s = state[child->impl().index];
      if (s == kOpen) throw NifError(doc->Where(child) + ": the node is its own ancestor");
      if (s == kNew) {
        s = kOpen;
        stack.push_back(open(child));
      }
    }
  }
}

void ReadFooter(Document* doc, size_t pos) {
  ByteReader in(doc->buffer.data(), doc->buffer.size(), pos);
  try {
    uint32_t n = in.U32("footer");
    in.NeedCount(n, 4, "footer root");
    doc->roots.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
      int32_t r = int32_t(in.U32("footer root"));
      if (r < -1 || (r >= 0 && uint32_t(r) >= doc->header.num_blocks)) {
        in.Fail("footer root " + std::to_string(r) + " is not a block of the file's " +
                std::to_string(doc->header.num_blocks));
      }
      doc->roots[k] = r;
    }
  } catch (const NifError& e) {
    throw NifError(doc->name + ": " + e.what());
  }
  doc->trailer.assign(doc->buffer.begin() + long(in.pos()), doc->buffer.end());
}

}  // namespace

std::string Document::Where(const NiObject* block) const {
  std::string s = name;
  if (block) {
    const NiObject::Impl& i = block->impl();
    s += ": block " + std::to_string(i.index) + " (" + i.type->GetTypeName() + ")";
    if (i.has_bytes && i.data >= buffer.data() && i.data < buffer.data() + buffer.size()) {
      s += " at offset " + std::to_string(i.data - buffer.data());
    }
  }
  return s;
}

const std::string& Document::StringAt(uint32_t index) const {
  static const std::string empty;
  return index < header.strings.size() ? header.strings[index] : empty;
}

uint32_t Document::AddString(const std::string& s) {
  auto& strings = header.strings;
  for (size_t k = 0; k < strings.size(); ++k) {
    if (strings[k] == s) return uint32_t(k);
  }
  strings.push_back(s);
  header.max_string_length = std::max<uint32_t>(header.max_string_length, uint32_t(s.size()));
  return uint32_t(strings.size() - 1);
}

Document* ReadDocument(std::vector<uint8_t> bytes, const std::string& name) {
  auto doc = std::make_unique<Document>();
  doc->name = name;
  doc->buffer = std::move(bytes);
  doc->from_file = true;
  doc->versioned = true;
  const uint8_t* data = doc->buffer.data();
  const size_t size = doc->buffer.size();
  Header& h = doc->header;
  size_t pos;
  try {
    pos = ReadHeader(data, size, &h);
  } catch (const NifError& e) {
    throw NifError(name + ": " + e.what());
  }
  doc->version = {h.version, h.user_version, h.bs_version};
  doc->schema = &schema::Schema::For(doc->version);
  const schema::Schema& schema = *doc->schema;

  // Per block type: its interned type and its layout in this version.
  std::vector<const Type*> types(h.block_types.size(), nullptr);
  std::vector<const schema::Layout*> layouts(h.block_types.size(), nullptr);
  for (size_t t = 0; t < h.block_types.size(); ++t) {
    types[t] = &InternType(h.block_types[t], schema);
    layouts[t] = schema.Find(h.block_types[t]);
  }

  const bool oblivion = h.version == kOblivion && h.user_version == 11 && h.bs_version == 11;
  if (h.has_block_sizes) {
    uint64_t total = 0;
    for (uint32_t s : h.block_sizes) total += s;
    if (total > size - pos) {
      throw NifError(name + ": the block sizes add up to " + std::to_string(total) +
                     " bytes, but only " + std::to_string(size - pos) +
                     " follow the header at offset " + std::to_string(pos));
    }
    doc->blocks.reserve(h.num_blocks);
    for (uint32_t b = 0; b < h.num_blocks; ++b) {
      unsigned t = h.block_type_index[b] & 0x7FFF;
      NiObject* o = AddBlock(doc.get(), *types[t]);
      NiObject::Impl& i = o->impl();
      if (layouts[t]) {
        WalkBlock(doc.get(), o, layouts[t], data + pos, h.block_sizes[b], true);
      } else {
        i.data = data + pos;
        i.size = h.block_sizes[b];
        i.has_bytes = true;
      }
      pos += h.block_sizes[b];
    }
  } else if (oblivion) {
    doc->blocks.reserve(h.num_blocks);
    for (uint32_t b = 0; b < h.num_blocks; ++b) {
      unsigned t = h.block_type_index[b] & 0x7FFF;
      NiObject* o = AddBlock(doc.get(), *types[t]);
      if (!layouts[t]) {
        throw NifError(name + ": block " + std::to_string(b) + " at offset " + std::to_string(pos) +
                       " is of type " + h.block_types[t] +
                       ", which this library cannot read in version " + VersionText(doc->version));
      }
      WalkBlock(doc.get(), o, layouts[t], data + pos, size - pos, false);
      pos += o->impl().size;
    }
  } else {
    // Without block sizes the blocks of this version cannot be told apart: keep the root's type.
    if (h.num_blocks == 0) throw NifError(name + ": the file has no blocks");
    doc->header_only = true;
    if (h.has_block_types) {
      AddBlock(doc.get(), *types[h.block_type_index[0] & 0x7FFF]);
    } else {
      ByteReader in(data, size, pos);
      uint32_t n = in.U32("type name of the first block");
      if (n == 0 || n > 128) in.Fail(name + ": implausible type name length of the first block");
      AddBlock(doc.get(), InternType(in.Bytes(n, "type name of the first block"), schema));
    }
    return doc.release();
  }
  ReadFooter(doc.get(), pos);
  CheckLinks(doc.get());
  CheckNoCycles(doc.get());
  return doc.release();
}

NiObject* RootOf(Document* doc) {
  for (int32_t r : doc->roots) {
    if (r >= 0 && size_t(r) < doc->blocks.size()) return doc->blocks[size_t(r)].get();
  }
  if (!doc->blocks.empty()) return doc->blocks.front().get();
  // A file without blocks still has a tree to hand out and write back: an empty object that
  // is no block of it.
  if (!doc->empty_root) {
    doc->empty_root.reset(NewObject(NiObject::TYPE));
    doc->empty_root->impl().doc = doc;
    doc->empty_root->impl().index = 0;
  }
  return doc->empty_root.get();
}

namespace {

void MoveInto(Document* target, NiObject* o) {
  NiObject::Impl& i = o->impl();
  i.doc = target;
  i.index = uint32_t(target->blocks.size());
  target->blocks.emplace_back(o);
  target->refs += i.refs;
  i.refs = 0;
}

// Links held by a block that has no bytes yet.
std::vector<NiObject*> PendingLinks(const NiObject* o) {
  std::vector<NiObject*> out;
  const Pending* p = o->impl().pending.get();
  if (!p) return out;
  for (auto& [id, list] : p->lists) out.insert(out.end(), list.links.begin(), list.links.end());
  for (auto& [id, t] : p->links) out.push_back(t);
  for (auto& [slot, t] : p->texture_slots) out.push_back(t);
  return out;
}

}  // namespace

void Adopt(NiObject* a, NiObject* b) {
  NiObject::Impl& ia = a->impl();
  NiObject::Impl& ib = b->impl();
  if (!ia.doc) {
    if (!ib.doc) {
      Document* doc = new Document();
      MoveInto(doc, a);
      MoveInto(doc, b);
      return;
    }
    MoveInto(ib.doc, a);
    Encode(a);
    return;
  }
  if (ia.doc == ib.doc) return;
  if (!ib.doc) {
    MoveInto(ia.doc, b);
    Encode(b);
    return;
  }
  Document* target = ia.doc;
  Document* source = ib.doc;
  if (source->versioned && target->versioned) {
    throw NifError(target->name + ": cannot link a block of " + source->name +
                   "; blocks of two files cannot be mixed");
  }
  if (source->versioned) std::swap(target, source);
  size_t first = target->blocks.size();
  target->refs += source->refs;
  source->refs = 0;
  for (auto& o : source->blocks) {
    NiObject* raw = o.release();
    raw->impl().doc = target;
    raw->impl().index = uint32_t(target->blocks.size());
    target->blocks.emplace_back(raw);
  }
  source->blocks.clear();
  delete source;
  for (size_t k = first; k < target->blocks.size(); ++k) Encode(target->blocks[k].get());
}

void Encode(NiObject* o) {
  NiObject::Impl& i = o->impl();
  if (i.has_bytes || !i.doc || !i.doc->versioned) return;
  const schema::Layout* layout = i.doc->schema->Find(i.type->GetTypeName());
  if (!layout) return;
  std::unique_ptr<Pending> p = std::move(i.pending);
  if (!p) p = std::make_unique<Pending>();

  // Numbers, counts and "Has" flags decide which parts the block has, so they go in first.
  std::vector<std::pair<uint32_t, uint32_t>> numbers = p->numbers;
  for (auto& [id, list] : p->lists) {
    numbers.emplace_back(list.count_id,
                         uint32_t(list.strings.empty() ? list.links.size() : list.strings.size()));
  }
  std::vector<std::pair<uint32_t, NiObject*>> slot_links;
  if (!p->texture_slots.empty()) {
    // A slot exists when the texture count is above its number.
    static const uint32_t count_id = Id("Texture Count");
    uint32_t count = 0;
    auto given =
        std::find_if(numbers.begin(), numbers.end(), [](auto& n) { return n.first == count_id; });
    if (given != numbers.end()) {
      count = given->second;
      numbers.erase(given);
    } else {
      std::vector<uint8_t> plain = schema::DefaultBytes(*layout);
      std::vector<FieldLoc> fields;
      schema::Walk(*layout, plain.data(), plain.size(), &fields);
      for (const FieldLoc& f : fields) {
        if (f.id == count_id) count = GetU32(plain.data() + f.offset);
      }
    }
    for (auto& [slot, t] : p->texture_slots) {
      const char* name = TextureSlotName(slot, i.doc->version.version);
      if (!name) {
        throw NifError(i.doc->Where(o) + ": version " + VersionText(i.doc->version) +
                       " has no texture slot " + std::to_string(slot));
      }
      count = std::max<uint32_t>(count, uint32_t(slot + 1));
      numbers.emplace_back(Id(("Has " + std::string(name)).c_str()), 1);
      slot_links.emplace_back(Id((std::string(name) + ".Source").c_str()), t);
    }
    numbers.emplace_back(count_id, count);
  }
  i.owned = schema::DefaultBytes(*layout, numbers);
  i.data = i.owned.data();
  i.size = i.owned.size();
  i.has_bytes = true;
  i.changed = true;
  i.layout = layout;
  Rewalk(o);
  for (auto& [id, s] : p->strings) SetString(o, id, s);
  for (auto& [id, t] : p->links) SetLink(o, id, t);
  for (auto& [id, t] : slot_links) SetLink(o, id, t);
  for (auto& [id, list] : p->lists) {
    if (list.strings.empty()) {
      SetLinks(o, list.count_id, id, list.links);
    } else {
      SetStrings(o, list.count_id, id, list.strings);
    }
  }
}

std::vector<uint8_t> WriteDocument(NiObject* root, const NifInfo& info) {
  if (!root) throw NifError("cannot write an empty tree");
  NiObject::Impl& ri = root->impl();
  if (!ri.doc) {
    Document* doc = new Document();
    MoveInto(doc, root);
  }
  Document* doc = ri.doc;
  schema::Version wanted{info.version, info.userVersion, info.userVersion2};
  if (doc->header_only) {
    throw NifError(doc->name + ": version " + VersionText(doc->version) +
                   " is read only as far as the root's type; it cannot be written");
  }
  if (!doc->versioned) {
    // A tree built here: root first, then the blocks it links, breadth first.
    Header h = NewHeader(info.version, info.userVersion, info.userVersion2);
    if (!h.has_block_types || info.endian != 1) {
      throw NifError("cannot write a new file of version " + VersionText(wanted));
    }
    h.author = info.creator;
    h.process_script = info.exportInfo1;
    h.export_script = info.exportInfo2;
    std::vector<NiObject*> order;
    std::vector<bool> seen(doc->blocks.size(), false);
    std::deque<NiObject*> queue{root};
    seen[ri.index] = true;
    while (!queue.empty()) {
      NiObject* o = queue.front();
      queue.pop_front();
      order.push_back(o);
      for (NiObject* t : PendingLinks(o)) {
        if (t && !seen[t->impl().index]) {
          seen[t->impl().index] = true;
          queue.push_back(t);
        }
      }
    }
    for (auto& o : doc->blocks) {
      if (!seen[o->impl().index]) order.push_back(o.get());
    }
    for (auto& o : doc->blocks) o.release();
    doc->blocks.clear();
    for (NiObject* o : order) {
      o->impl().index = uint32_t(doc->blocks.size());
      doc->blocks.emplace_back(o);
    }
    doc->header = std::move(h);
    doc->version = {doc->header.version, doc->header.user_version, doc->header.bs_version};
    doc->schema = &schema::Schema::For(doc->version);
    doc->versioned = true;
    doc->roots = {int32_t(ri.index)};
    for (auto& o : doc->blocks) Encode(o.get());
  } else if (!(wanted == doc->version)) {
    throw NifError(doc->name + ": cannot write version " + VersionText(wanted) +
                   "; the tree is version " + VersionText(doc->version));
  }

  Header& h = doc->header;
  if (doc->from_file) {
    h.author = info.creator;
    h.process_script = info.exportInfo1;
    h.export_script = info.exportInfo2;
  }
  // New blocks take their place in the header's lists.
  for (auto& o : doc->blocks) {
    NiObject::Impl& i = o->impl();
    Encode(o.get());
    if (!i.has_bytes || (i.changed && !i.parsed())) {
      throw NifError(doc->Where(o.get()) + ": the layout of this block type in version " +
                     VersionText(doc->version) + " is unknown, so its changes cannot be written");
    }
    if (i.index >= h.block_type_index.size()) {
      const std::string& name = i.type->GetTypeName();
      auto it = std::find(h.block_types.begin(), h.block_types.end(), name);
      if (it == h.block_types.end()) {
        if (h.block_types.size() >= 0x7FFF) throw NifError(doc->name + ": too many block types");
        h.block_types.push_back(name);
        it = h.block_types.end() - 1;
      }
      h.block_type_index.push_back(uint16_t(it - h.block_types.begin()));
      if (h.has_block_sizes) h.block_sizes.push_back(0);
    }
    if (h.has_block_sizes && i.changed) h.block_sizes[i.index] = uint32_t(i.size);
  }
  h.num_blocks = uint32_t(doc->blocks.size());

  std::vector<uint8_t> out;
  size_t total = doc->buffer.size() + 64;
  for (auto& o : doc->blocks) total += o->impl().changed ? o->impl().size : 0;
  out.reserve(total);
  WriteHeader(h, &out);
  for (auto& o : doc->blocks) {
    const NiObject::Impl& i = o->impl();
    out.insert(out.end(), i.data, i.data + i.size);
  }
  PutU32(&out, uint32_t(doc->roots.size()));
  for (int32_t r : doc->roots) PutU32(&out, uint32_t(r));
  out.insert(out.end(), doc->trailer.begin(), doc->trailer.end());
  return out;
}

}  // namespace nif::detail
