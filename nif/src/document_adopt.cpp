// Objects joining a document when they are linked, and new blocks getting their bytes once
// their document has a version.
#include "document.h"
#include "view.h"

namespace nif::detail {
namespace {

// Appends o as the last block of target, so its index is the block count before the append: with 3
// blocks already there, o gets index 3. The refs counted on o move onto the document and o's own
// count drops to zero, so each ref is counted once.
void MoveInto(Document* target, NiObject* o) {
  Impl& i = ImplOf(o);
  i.doc = target;
  i.index = uint32_t(target->blocks.size());
  target->blocks.emplace_back(o);
  target->refs += i.refs;
  i.refs = 0;
}

}  // namespace

// The new document starts with o as its only block, at index 0.
Document* GiveDocument(NiObject* o) {
  Document* doc = new Document();
  MoveInto(doc, o);
  return doc;
}

// Returns an empty list when the block has no pending values. Otherwise it gathers the link
// targets of every list first, then the single links, then the numbered links. Entries may be
// null, so callers must check each one.
std::vector<NiObject*> PendingLinks(const NiObject* o) {
  std::vector<NiObject*> out;
  const Pending* p = ImplOf(o).pending.get();
  if (!p) return out;
  for (auto& [id, list] : p->lists) out.insert(out.end(), list.links.begin(), list.links.end());
  for (auto& [id, t] : p->links) out.push_back(t);
  for (auto& [number, t] : p->numbered_links) out.push_back(t);
  return out;
}

// Puts a and b in one document. If neither has one, a gets a new document and b joins it. If only
// one has a document, the other joins it and is encoded. If both share one, nothing changes. Two
// different documents are merged.
void Adopt(NiObject* a, NiObject* b) {
  Impl& ia = ImplOf(a);
  Impl& ib = ImplOf(b);
  if (!ia.doc) {
    if (!ib.doc) {
      MoveInto(GiveDocument(a), b);
      return;
    }
    MoveInto(ib.doc, a);
    // a may have joined a document with a version, so it can now get bytes; Encode does nothing
    // otherwise.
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
  // Blocks of two versioned documents cannot be mixed. After this check at most one document is
  // versioned, and the swap makes it the target. Example: a is in an unversioned document of 2
  // blocks and b in a read one of 10; the 2 blocks move and get indices 10 and 11.
  if (source->versioned() && target->versioned()) {
    throw NifError(target->name + ": cannot link a block of " + source->name +
                   "; blocks of two files cannot be mixed");
  }
  if (source->versioned()) std::swap(target, source);
  // first marks where the moved blocks begin, so only those are encoded below.
  size_t first = target->blocks.size();
  target->refs += source->refs;
  source->refs = 0;
  for (auto& o : source->blocks) {
    // Ownership is released before the pointer is re-wrapped in target, so deleting source below
    // does not free the moved blocks.
    NiObject* raw = o.release();
    ImplOf(raw).doc = target;
    ImplOf(raw).index = uint32_t(target->blocks.size());
    target->blocks.emplace_back(raw);
  }
  source->blocks.clear();
  delete source;
  for (size_t k = first; k < target->blocks.size(); ++k) Encode(target->blocks[k].get());
}

// Only blocks without bytes, in a versioned document, are encoded. A type with no layout in that
// version stays pending.
void Encode(NiObject* o) {
  Impl& i = ImplOf(o);
  if (i.has_bytes || !i.doc || !i.doc->versioned()) return;
  if (const schema::Layout* layout = i.doc->schema->Find(i.type->GetTypeName())) {
    EncodeAs(o, *layout);
  }
}

// On any failure the block returns to having no bytes, fields or layout, keeps its changed flag,
// and keeps its pending values; the error is then rethrown. Pending values are dropped only after
// every setter has succeeded.
void EncodeAs(NiObject* o, const schema::Layout& layout) {
  Impl& i = ImplOf(o);
  // The hook works on a copy: a block that cannot be encoded keeps its values as they were.
  Pending p = i.pending ? *i.pending : Pending();
  // The type's view may fill in the copy from the layout before encoding.
  if (NamePending name_pending = ViewOf(*i.type).name_pending) name_pending(o, p, layout);

  // Numbers, counts and "Has" flags decide which parts the block has, so they go in first.
  std::vector<std::pair<uint32_t, uint32_t>> numbers = p.numbers;
  for (auto& [id, list] : p.lists) {
    // A list's count is its number of strings if it holds any, else its number of links: a list of
    // 3 links puts 3 in its count field.
    numbers.emplace_back(list.count_id,
                         uint32_t(list.strings.empty() ? list.links.size() : list.strings.size()));
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = schema::DefaultBytes(layout, numbers);
  } catch (const schema::WalkError& e) {
    throw NifError(i.doc->Where(o) + ": cannot be encoded: " + e.what());
  }
  // The changed flag is saved so it can be restored if encoding fails.
  const bool changed = i.changed;
  i.owned = std::move(bytes);
  i.data = i.owned.data();
  i.size = i.owned.size();
  i.has_bytes = true;
  i.changed = true;
  i.layout = &layout;
  try {
    // Rewalk needs layout, data and size set first; it fills the fields the setters below look up.
    Rewalk(o);
    // Numbers are already in the default bytes; strings, links and lists are written in
    // afterwards.
    for (auto& [id, s] : p.strings) SetString(o, id, s);
    for (auto& [id, t] : p.links) SetLink(o, id, t);
    for (auto& [id, list] : p.lists) {
      if (list.strings.empty()) {
        SetLinks(o, list.count_id, id, list.links);
      } else {
        SetStrings(o, list.count_id, id, list.strings);
      }
    }
  } catch (...) {
    i.owned.clear();
    i.data = nullptr;
    i.size = 0;
    i.has_bytes = false;
    i.changed = changed;
    i.layout = nullptr;
    i.fields.clear();
    throw;
  }
  // The values now live in the bytes.
  i.pending.reset();
}

}  // namespace nif::detail
