// Reading a file into a document of blocks, and checking the links that the views follow.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "bytes.h"
#include "document.h"

namespace nif::detail {
namespace {

using schema::FieldLoc;
using schema::Kind;

NiObject* AddBlock(Document* doc, const Type& type) {
  NiObject* o = NewObject(type);
  Impl& i = ImplOf(o);
  i.doc = doc;
  i.index = uint32_t(doc->blocks.size());
  doc->blocks.emplace_back(o);
  return o;
}

// Walks block o over the bytes at data; its size must come out as expected when given.
void WalkBlock(Document* doc, NiObject* o, const schema::Layout* layout, const uint8_t* data,
               size_t avail, bool exact) {
  Impl& i = ImplOf(o);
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

// A link whose table names the class it must point to.
struct TypedLink {
  uint32_t id;
  const Type* target;
  bool recurs;  // checked for cycles
};

// The typed links of a layout, with their classes interned once for the program.
const std::vector<TypedLink>& TypedLinksOf(const schema::Layout* layout) {
  static const std::vector<TypedLink> none;
  if (!layout || schema::LinkTargets(*layout).empty()) return none;
  static std::mutex mutex;
  static std::unordered_map<const schema::Layout*, std::vector<TypedLink>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto [it, fresh] = cache.try_emplace(layout);
  if (fresh) {
    for (const schema::LinkTarget& t : schema::LinkTargets(*layout)) {
      const Type& target = InternType(std::string(t.type));
      // A link to the root class may point to any block: it is neither checked nor followed.
      if (target.GetBaseType()) it->second.push_back({t.id, &target, t.recurs});
    }
  }
  return it->second;
}

int32_t LinkAt(const Impl& i, const FieldLoc& f, uint32_t k) {
  return int32_t(GetU32(i.data + f.offset + 4 * k));
}

// The blocks that typed links that may recur point to: those of block b are targets[first[b]] up
// to targets[first[b + 1]].
struct Followed {
  std::vector<uint32_t> first;
  std::vector<uint32_t> targets;
};

// No block may reach itself through links that may recur (a node's children), or walking the
// tree would never end.
void CheckNoCycles(const Document* doc, const Followed& followed) {
  enum : uint8_t { kNew, kOpen, kDone };
  const uint32_t blocks = uint32_t(followed.first.size() - 1);
  std::vector<uint8_t> state(blocks, kNew);
  std::vector<std::pair<uint32_t, uint32_t>> stack;  // a block and the place of its next link
  for (uint32_t start = 0; start < blocks; ++start) {
    if (state[start] != kNew) continue;
    state[start] = kOpen;
    stack.push_back({start, followed.first[start]});
    while (!stack.empty()) {
      auto& [block, next] = stack.back();
      if (next >= followed.first[block + 1]) {
        state[block] = kDone;
        stack.pop_back();
        continue;
      }
      const uint32_t child = followed.targets[next++];
      uint8_t& s = state[child];
      if (s == kOpen) {
        throw NifError(doc->Where(doc->blocks[child].get()) + ": the node is its own ancestor");
      }
      if (s == kNew) {
        s = kOpen;
        stack.push_back({child, followed.first[child]});
      }
    }
  }
}

// Every link of a parsed block points to a block of the file; the links whose table names a
// class (typed[t] for block type t) point to blocks of that class, and those that may recur form
// no cycle.
void CheckLinks(Document* doc, const std::vector<const std::vector<TypedLink>*>& typed) {
  const size_t n = doc->header.num_blocks;
  Followed followed;
  followed.first.reserve(doc->blocks.size() + 1);
  for (uint32_t b = 0; b < doc->blocks.size(); ++b) {
    followed.first.push_back(uint32_t(followed.targets.size()));
    const NiObject* block = doc->blocks[b].get();
    const Impl& i = ImplOf(block);
    if (!i.parsed()) continue;
    for (const FieldLoc& f : i.fields) {
      if (f.kind != Kind::Ref && f.kind != Kind::Ptr) continue;
      for (uint32_t k = 0; k < f.count; ++k) {
        int32_t target = LinkAt(i, f, k);
        if (target == -1) continue;
        if (target < -1 || size_t(target) >= n) {
          throw NifError(doc->Where(block) + ": link at byte " + std::to_string(f.offset + 4 * k) +
                         " of the block points to block " + std::to_string(target) +
                         ", but the file has " + std::to_string(n) + " blocks");
        }
      }
    }
    const std::vector<TypedLink>& links = *typed[doc->header.block_type_index[b] & 0x7FFF];
    if (links.empty()) continue;
    for (const FieldLoc& f : i.fields) {
      if (f.kind != Kind::Ref) continue;
      auto t = std::find_if(links.begin(), links.end(),
                            [&](const TypedLink& l) { return l.id == f.id; });
      if (t == links.end()) continue;
      for (uint32_t k = 0; k < f.count; ++k) {
        int32_t target = LinkAt(i, f, k);
        if (target < 0) continue;
        const Type& tt = doc->blocks[size_t(target)]->GetType();
        if (!tt.IsDerivedType(*t->target) && AncestryKnown(tt)) {
          throw NifError(doc->Where(block) + ": link to block " + std::to_string(target) + " (" +
                         tt.GetTypeName() + "), which is not a " + t->target->GetTypeName());
        }
        if (t->recurs) followed.targets.push_back(uint32_t(target));
      }
    }
  }
  followed.first.push_back(uint32_t(followed.targets.size()));
  CheckNoCycles(doc, followed);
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

// Without block sizes, nor tables to walk the blocks by, the blocks of a file cannot be told
// apart: only the root's type is kept.
void ReadRootTypeOnly(Document* doc, size_t pos) {
  const Header& h = doc->header;
  if (h.num_blocks == 0) throw NifError(doc->name + ": the file has no blocks");
  doc->state = Document::State::kHeaderOnly;
  if (h.has_block_types) {
    AddBlock(doc, InternType(h.TypeOf(0)));
    return;
  }
  ByteReader in(doc->buffer.data(), doc->buffer.size(), pos);
  uint32_t n = in.U32("type name of the first block");
  if (n == 0 || n > 128) in.Fail(doc->name + ": implausible type name length of the first block");
  AddBlock(doc, InternType(in.Bytes(n, "type name of the first block")));
}

// Every block from pos on, each walked to its stored size or, without sizes, to its end; then
// the footer, and the links.
void ReadBlocks(Document* doc, size_t pos) {
  const Header& h = doc->header;
  const uint8_t* data = doc->buffer.data();
  const size_t size = doc->buffer.size();
  if (h.has_block_sizes) {
    uint64_t total = 0;
    for (uint32_t s : h.block_sizes) total += s;
    if (total > size - pos) {
      throw NifError(doc->name + ": the block sizes add up to " + std::to_string(total) +
                     " bytes, but only " + std::to_string(size - pos) +
                     " follow the header at offset " + std::to_string(pos));
    }
  }
  // Per block type: its interned type, its layout in this version and its typed links.
  std::vector<const Type*> types(h.block_types.size());
  std::vector<const schema::Layout*> layouts(h.block_types.size());
  std::vector<const std::vector<TypedLink>*> typed(h.block_types.size());
  for (size_t t = 0; t < h.block_types.size(); ++t) {
    types[t] = &InternType(h.block_types[t]);
    layouts[t] = doc->schema->Find(h.block_types[t]);
    typed[t] = &TypedLinksOf(layouts[t]);
  }
  doc->blocks.reserve(h.num_blocks);
  for (uint32_t b = 0; b < h.num_blocks; ++b) {
    unsigned t = h.block_type_index[b] & 0x7FFF;
    NiObject* o = AddBlock(doc, *types[t]);
    if (h.has_block_sizes) {
      if (layouts[t]) {
        WalkBlock(doc, o, layouts[t], data + pos, h.block_sizes[b], true);
      } else {
        Impl& i = ImplOf(o);
        i.data = data + pos;
        i.size = h.block_sizes[b];
        i.has_bytes = true;
      }
      pos += h.block_sizes[b];
      continue;
    }
    if (!layouts[t]) {
      throw NifError(doc->name + ": block " + std::to_string(b) + " at offset " +
                     std::to_string(pos) + " is of type " + h.block_types[t] +
                     ", which this library cannot read in version " + VersionText(h.version));
    }
    WalkBlock(doc, o, layouts[t], data + pos, size - pos, false);
    pos += ImplOf(o).size;
  }
  ReadFooter(doc, pos);
  CheckLinks(doc, typed);
}

}  // namespace

Document* ReadDocument(std::vector<uint8_t> bytes, const std::string& name) {
  auto doc = std::make_unique<Document>();
  doc->name = name;
  doc->buffer = std::move(bytes);
  doc->state = Document::State::kRead;
  size_t pos;
  try {
    pos = ReadHeader(doc->buffer.data(), doc->buffer.size(), &doc->header);
  } catch (const NifError& e) {
    throw NifError(name + ": " + e.what());
  }
  doc->schema = &schema::Schema::For(doc->header.version);
  if (!doc->header.has_block_sizes && !doc->schema->HasTables()) {
    ReadRootTypeOnly(doc.get(), pos);
  } else {
    ReadBlocks(doc.get(), pos);
  }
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
    ImplOf(doc->empty_root.get()).doc = doc;
  }
  return doc->empty_root.get();
}

}  // namespace nif::detail
