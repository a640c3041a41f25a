// What every part of the document's work uses: where a block is, for errors, and the strings.
#include "document.h"

#include <algorithm>

namespace nif::detail {

std::string VersionText(const Version& v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(v.file >> shift) & 15];
  return hex + " (user version " + std::to_string(v.user) + ", BS version " +
         std::to_string(v.stream) + ")";
}

std::string Document::Where(const NiObject* block) const {
  std::string s = name;
  if (block) {
    const Impl& i = ImplOf(block);
    s += ": block " + std::to_string(i.index) + " (" + i.type->GetTypeName() + ")";
    // An offset is given only while the block's bytes still point into the file buffer; a block
    // whose bytes live elsewhere gets no offset.
    if (i.has_bytes && i.data >= buffer.data() && i.data < buffer.data() + buffer.size()) {
      s += " at offset " + std::to_string(i.data - buffer.data());
    }
  }
  return s;
}

const std::string& Document::StringAt(uint32_t index) const {
  static const std::string empty;
  // An index past the table yields a shared empty string rather than failing.
  return index < header.strings.size() ? header.strings[index] : empty;
}

uint32_t Document::AddString(const std::string& s) {
  auto& strings = header.strings;
  // Linear search, so a repeated string reuses its first index and the cost grows with the table.
  for (size_t k = 0; k < strings.size(); ++k) {
    if (strings[k] == s) return uint32_t(k);
  }
  strings.push_back(s);
  // Only ever raised, to the longest string appended so far.
  header.max_string_length = std::max<uint32_t>(header.max_string_length, uint32_t(s.size()));
  return uint32_t(strings.size() - 1);
}

}  // namespace nif::detail
