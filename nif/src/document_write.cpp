// Writing a document back: the header, every block (untouched ones as they were read), and
// the footer.
#include <algorithm>
#include <deque>

#include "bytes.h"
#include "document.h"

namespace nif::detail {
namespace {

// A tree built here gets the version it is first written as, and its blocks their bytes: the
// root first, then the blocks it links, breadth first, then any other.
void GiveVersion(Document* doc, NiObject* root, const NifInfo& info) {
  // Only versions whose new header has block types, with info.endian 1, can be given to a new
  // tree.
  Header h = NewHeader(info.GetVersion());
  if (!h.has_block_types || info.endian != 1) {
    throw NifError("cannot write a new file of version " + VersionText(info.GetVersion()));
  }
  h.author = info.creator;
  h.process_script = info.exportInfo1;
  h.export_script = info.exportInfo2;
  // Breadth-first over pending links from the root. seen is indexed by the current block index,
  // and it keeps a block that is reached twice, or through a cycle, from being queued again.
  // Example: root links A and B, and A links B; the order is root, A, B.
  std::vector<NiObject*> order;
  std::vector<bool> seen(doc->blocks.size(), false);
  std::deque<NiObject*> queue{root};
  seen[ImplOf(root).index] = true;
  while (!queue.empty()) {
    NiObject* o = queue.front();
    queue.pop_front();
    order.push_back(o);
    for (NiObject* t : PendingLinks(o)) {
      if (t && !seen[ImplOf(t).index]) {
        seen[ImplOf(t).index] = true;
        queue.push_back(t);
      }
    }
  }
  // Blocks not reachable from the root follow in their present order.
  for (auto& o : doc->blocks) {
    if (!seen[ImplOf(o.get()).index]) order.push_back(o.get());
  }
  // Releasing first keeps clear() from destroying the blocks; they are re-wrapped in the new order
  // with fresh indices.
  for (auto& o : doc->blocks) o.release();
  doc->blocks.clear();
  for (NiObject* o : order) {
    ImplOf(o).index = uint32_t(doc->blocks.size());
    doc->blocks.emplace_back(o);
  }
  // The header and schema are set before encoding, so the document has a version and Encode writes
  // bytes.
  doc->header = std::move(h);
  doc->schema = &schema::Schema::For(doc->version());
  doc->state = Document::State::kWritten;
  doc->roots = {int32_t(ImplOf(root).index)};
  // Encoding comes after reindexing, because links are written as block indices.
  for (auto& o : doc->blocks) Encode(o.get());
}

// Encodes what is pending, and gives new blocks their place in the header's lists.
void UpdateHeader(Document* doc) {
  Header& h = doc->header;
  for (auto& o : doc->blocks) {
    Impl& i = ImplOf(o.get());
    Encode(o.get());
    // This throws for a block still without bytes. It also throws for one that was changed while
    // it had no parsed fields: a read block with no layout keeps raw bytes, so a set value stays
    // pending and is never written.
    if (!i.has_bytes || (i.changed && !i.parsed())) {
      throw NifError(doc->Where(o.get()) + ": the layout of this block type in version " +
                     VersionText(doc->version()) + " is unknown, so its changes cannot be written");
    }
    // A block past the header's index list is new. Its type name is reused or appended; the cap of
    // 0x7FFF matches the 0x7FFF mask used when block type indices are read.
    if (i.index >= h.block_type_index.size()) {
      const std::string& name = i.type->GetTypeName();
      auto it = std::find(h.block_types.begin(), h.block_types.end(), name);
      if (it == h.block_types.end()) {
        if (h.block_types.size() >= 0x7FFF) throw NifError(doc->name + ": too many block types");
        h.block_types.push_back(name);
        it = h.block_types.end() - 1;
      }
      h.block_type_index.push_back(uint16_t(it - h.block_types.begin()));
      // This size placeholder is overwritten just below, since a new block is changed.
      if (h.has_block_sizes) h.block_sizes.push_back(0);
    }
    // Only changed blocks get new sizes; untouched ones keep their stored sizes.
    if (h.has_block_sizes && i.changed) h.block_sizes[i.index] = uint32_t(i.size);
  }
  h.num_blocks = uint32_t(doc->blocks.size());
}

}  // namespace

std::vector<uint8_t> WriteDocument(NiObject* root, const NifInfo& info) {
  if (!root) throw NifError("cannot write an empty tree");
  Document* doc = ImplOf(root).doc;
  // A root with no document gets one that holds only itself.
  if (!doc) doc = GiveDocument(root);
  if (doc->state == Document::State::kHeaderOnly) {
    throw NifError(doc->name + ": version " + VersionText(doc->version()) +
                   " is read only as far as the root's type; it cannot be written");
  }
  // A built tree gets its version here. A read or already written tree can only be written in its
  // own version.
  if (doc->state == Document::State::kBuilt) {
    GiveVersion(doc, root, info);
  } else if (!(info.GetVersion() == doc->version())) {
    throw NifError(doc->name + ": cannot write version " + VersionText(info.GetVersion()) +
                   "; the tree is version " + VersionText(doc->version()));
  }
  // Only a read document takes its author and scripts from info; a written one keeps those set by
  // GiveVersion.
  if (doc->state == Document::State::kRead) {
    doc->header.author = info.creator;
    doc->header.process_script = info.exportInfo1;
    doc->header.export_script = info.exportInfo2;
  }
  UpdateHeader(doc);

  std::vector<uint8_t> out;
  // Reserved space is a rough estimate: the read buffer, plus each changed block's size, plus 64
  // bytes.
  size_t total = doc->buffer.size() + 64;
  for (auto& o : doc->blocks) total += ImplOf(o.get()).changed ? ImplOf(o.get()).size : 0;
  out.reserve(total);
  WriteHeader(doc->header, &out);
  for (auto& o : doc->blocks) {
    const Impl& i = ImplOf(o.get());
    // Untouched blocks still point into the read buffer, so they are copied as they were read.
    out.insert(out.end(), i.data, i.data + i.size);
  }
  // Footer: the root count, then each root index. The bytes that followed the footer when read are
  // kept after it.
  PutU32(&out, uint32_t(doc->roots.size()));
  for (int32_t r : doc->roots) PutU32(&out, uint32_t(r));
  out.insert(out.end(), doc->trailer.begin(), doc->trailer.end());
  return out;
}

}  // namespace nif::detail
