// The library's entry points: reading and writing whole files.
#include "document.h"
#include "file_io.h"

namespace nif {

namespace {

Ref<NiObject> Read(std::vector<uint8_t> bytes, NifInfo* info, const std::string& name) {
  // unique_ptr holds the document while ReadDocument and RootOf can still throw, so a failure
  // frees it.
  std::unique_ptr<detail::Document> doc(detail::ReadDocument(std::move(bytes), name));
  NiObject* first = detail::RootOf(doc.get());
  doc.release();  // from here the handle owns the document
  Ref<NiObject> root(first);
  // NifInfo is rebuilt from the header's version, then given the endian byte and the export
  // strings; the author becomes creator.
  if (info) {
    const detail::Header& h = detail::ImplOf(first).doc->header;
    *info = NifInfo(h.version);
    info->endian = h.endian;
    info->creator = h.author;
    info->exportInfo1 = h.process_script;
    info->exportInfo2 = h.export_script;
  }
  return root;
}

}  // namespace

Ref<NiObject> ReadNifTree(const std::string& path, NifInfo* info) {
  return Read(detail::LoadFileBytes(path), info, path);
}

Ref<NiObject> ReadNifTree(const std::vector<uint8_t>& bytes, NifInfo* info,
                          const std::string& name) {
  return Read(bytes, info, name);
}

std::vector<uint8_t> WriteNifTree(const Ref<NiObject>& root, const NifInfo& info) {
  return detail::WriteDocument(root.operator->(), info);
}

void WriteNifTree(const std::string& path, const Ref<NiObject>& root, const NifInfo& info) {
  detail::SaveFileBytes(path, WriteNifTree(root, info));
}

}  // namespace nif
