// Feeds arbitrary bytes to the reader. Anything that reads must write back to the same bytes,
// and every failure must be a NifError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "nif/nif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  nif::NifInfo info;
  nif::Ref<nif::NiObject> root;
  try {
    root = nif::ReadNifTree(bytes, &info, "fuzz");
  } catch (const nif::NifError&) {
    return 0;
  }
  // Walk what the views offer, as a caller would.
  if (auto node = nif::DynamicCast<nif::NiNode>(root)) {
    for (auto& child : node->GetChildren()) {
      if (!child) continue;
      child->GetName();
      child->GetProperties();
    }
  }
  try {
    std::vector<uint8_t> out = nif::WriteNifTree(root, info);
    if (out != bytes) std::abort();
  } catch (const nif::NifError&) {
    // Trees that cannot be written (header-only versions) say so.
  }
  return 0;
}
