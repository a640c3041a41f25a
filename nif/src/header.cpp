#include "header.h"

#include <cstring>

#include "bytes.h"

namespace nif::detail {
namespace {

constexpr uint32_t V(unsigned a, unsigned b, unsigned c, unsigned d) {
  return a << 24 | b << 16 | c << 8 | d;
}

bool HasBsHeader(uint32_t ver, uint32_t user) {
  // The format's condition, with && binding tighter than ||.
  return ver == V(10, 0, 1, 2) ||
         ((ver == V(20, 2, 0, 7) || ver == V(20, 0, 0, 5) ||
           (ver >= V(10, 1, 0, 0) && ver <= V(20, 0, 0, 4) && user <= 11)) &&
          user >= 3);
}

std::string ReadExportString(ByteReader& in, int index, uint8_t* unterminated) {
  uint8_t n = in.U8("export string");
  std::string s = in.Bytes(n, "export string");
  if (!s.empty() && s.back() == '\0') {
    s.pop_back();
  } else {
    *unterminated |= uint8_t(1 << index);
  }
  return s;
}

void WriteExportString(std::vector<uint8_t>* out, const std::string& s, bool unterminated) {
  size_t n = s.size() + (unterminated ? 0 : 1);
  if (n > 255) throw NifError("export string longer than 254 bytes: " + s);
  PutU8(out, uint8_t(n));
  PutBytes(out, s);
  if (!unterminated) PutU8(out, 0);
}

}  // namespace

uint32_t ParseVersion(const std::string& text) {
  uint32_t result = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return 0;
    unsigned n = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      n = n * 10 + unsigned(text[pos] - '0');
      if (n > 255) return 0;
      ++pos;
    }
    result = result << 8 | n;
    if (part < 3) {
      if (pos >= text.size() || text[pos] != '.') return 0;
      ++pos;
    }
  }
  return pos == text.size() ? result : 0;
}

std::string ReadHeaderLine(const uint8_t* data, size_t size) {
  // "NetImmerse File Format, Version x.x.x.x" or "Gamebryo File Format, ...".
  size_t limit = size < kHeaderLineLimit ? size : kHeaderLineLimit;
  const void* nl = limit ? std::memchr(data, '\n', limit) : nullptr;
  std::string line(reinterpret_cast<const char*>(data),
                   nl ? size_t(static_cast<const uint8_t*>(nl) - data) : limit);
  if (!nl || (line.rfind("NetImmerse File Format", 0) != 0 &&
              line.rfind("Gamebryo File Format", 0) != 0)) {
    ByteReader(data, size).Fail("not a NIF file: no NIF header line");
  }
  return line;
}

size_t ReadHeader(const uint8_t* data, size_t size, Header* h) {
  *h = Header();
  ByteReader in(data, size);

  const std::string line = ReadHeaderLine(data, size);
  h->header_line = line;
  in.Skip(line.size() + 1, "header line");
  size_t v = line.rfind("Version ");
  uint32_t text_version = v == std::string::npos ? 0 : ParseVersion(line.substr(v + 8));
  if (text_version == 0) in.Fail("not a NIF file: no version in the header line");
  if (text_version < V(3, 1, 0, 1)) {
    in.Fail("NIF version " + line.substr(v + 8) + " is not supported");
  }

  h->version = in.U32("version");
  if (h->version >= V(20, 0, 0, 3)) {
    h->has_endian = true;
    h->endian = in.U8("endian type");
    if (h->endian != 1) in.Fail("big-endian NIF files are not supported");
  }
  if (h->version >= V(10, 0, 1, 8)) {
    h->has_user_version = true;
    h->user_version = in.U32("user version");
  }
  h->num_blocks = in.U32("number of blocks");

  if (HasBsHeader(h->version, h->user_version)) {
    h->has_bs_header = true;
    h->bs_version = in.U32("BS version");
    h->author = ReadExportString(in, 0, &h->export_strings_unterminated);
    if (h->bs_version > 130) h->bs_unknown_int = in.U32("BS header");
    if (h->bs_version < 131) {
      h->process_script = ReadExportString(in, 1, &h->export_strings_unterminated);
    }
    h->export_script = ReadExportString(in, 2, &h->export_strings_unterminated);
    if (h->bs_version >= 103) {
      h->max_filepath = ReadExportString(in, 3, &h->export_strings_unterminated);
    }
  }
  if (h->version >= V(30, 0, 0, 0)) {
    h->has_metadata = true;
    h->metadata = in.SizedString("metadata");
  }

  if (h->version >= V(5, 0, 0, 1)) {
    if (h->version == V(20, 3, 1, 2)) in.Fail("NIF version 20.3.1.2 is not supported");
    h->has_block_types = true;
    uint16_t num_types = in.U16("number of block types");
    in.NeedCount(num_types, 4, "block type");
    h->block_types.reserve(num_types);
    for (unsigned i = 0; i < num_types; ++i) {
      h->block_types.push_back(in.SizedString("block type name"));
    }
    in.NeedCount(h->num_blocks, 2, "block");
    h->block_type_index.resize(h->num_blocks);
    for (uint32_t i = 0; i < h->num_blocks; ++i) {
      uint16_t t = in.U16("block type index");
      if ((t & 0x7FFF) >= num_types) {
        in.Fail("block " + std::to_string(i) + " has type index " + std::to_string(t & 0x7FFF) +
                " but there are " + std::to_string(num_types) + " block types");
      }
      h->block_type_index[i] = t;
    }
  } else {
    // Each block starts with its type name, at least four bytes.
    in.NeedCount(h->num_blocks, 4, "block");
  }
  if (h->version >= V(20, 2, 0, 5)) {
    h->has_block_sizes = true;
    in.NeedCount(h->num_blocks, 4, "block size");
    h->block_sizes.resize(h->num_blocks);
    for (uint32_t i = 0; i < h->num_blocks; ++i) h->block_sizes[i] = in.U32("block size");
  }
  if (h->version >= V(20, 1, 0, 1)) {
    h->has_strings = true;
    uint32_t n = in.U32("number of strings");
    h->max_string_length = in.U32("maximum string length");
    in.NeedCount(n, 4, "string");
    h->strings.reserve(n);
    for (uint32_t i = 0; i < n; ++i) h->strings.push_back(in.SizedString("string"));
  }
  if (h->version >= V(5, 0, 0, 6)) {
    h->has_groups = true;
    uint32_t n = in.U32("number of groups");
    in.NeedCount(n, 4, "group");
    h->groups.resize(n);
    for (uint32_t i = 0; i < n; ++i) h->groups[i] = in.U32("group");
  }
  return in.pos();
}

Header NewHeader(uint32_t version, uint32_t user_version, uint32_t bs_version) {
  Header h;
  std::string dotted = std::to_string(version >> 24) + "." + std::to_string(version >> 16 & 255) +
                       "." + std::to_string(version >> 8 & 255) + "." +
                       std::to_string(version & 255);
  h.header_line = (version >= V(10, 1, 0, 0) ? "Gamebryo File Format, Version "
                                             : "NetImmerse File Format, Version ") +
                  dotted;
  h.version = version;
  h.has_endian = version >= V(20, 0, 0, 3);
  h.has_user_version = version >= V(10, 0, 1, 8);
  if (h.has_user_version) h.user_version = user_version;
  h.has_bs_header = HasBsHeader(version, h.user_version);
  if (h.has_bs_header) h.bs_version = bs_version;
  h.has_metadata = version >= V(30, 0, 0, 0);
  h.has_block_types = version >= V(5, 0, 0, 1);
  h.has_block_sizes = version >= V(20, 2, 0, 5);
  h.has_strings = version >= V(20, 1, 0, 1);
  h.has_groups = version >= V(5, 0, 0, 6);
  return h;
}

void WriteHeader(const Header& h, std::vector<uint8_t>* out) {
  PutBytes(out, h.header_line);
  PutU8(out, '\n');
  PutU32(out, h.version);
  if (h.has_endian) PutU8(out, h.endian);
  if (h.has_user_version) PutU32(out, h.user_version);
  PutU32(out, h.num_blocks);
  if (h.has_bs_header) {
    uint8_t raw = h.export_strings_unterminated;
    PutU32(out, h.bs_version);
    WriteExportString(out, h.author, raw & 1);
    if (h.bs_version > 130) PutU32(out, h.bs_unknown_int);
    if (h.bs_version < 131) WriteExportString(out, h.process_script, raw & 2);
    WriteExportString(out, h.export_script, raw & 4);
    if (h.bs_version >= 103) WriteExportString(out, h.max_filepath, raw & 8);
  }
  if (h.has_metadata) PutSizedString(out, h.metadata);
  if (h.has_block_types) {
    PutU16(out, uint16_t(h.block_types.size()));
    for (const std::string& t : h.block_types) PutSizedString(out, t);
    for (uint16_t t : h.block_type_index) PutU16(out, t);
  }
  if (h.has_block_sizes) {
    for (uint32_t s : h.block_sizes) PutU32(out, s);
  }
  if (h.has_strings) {
    PutU32(out, uint32_t(h.strings.size()));
    PutU32(out, h.max_string_length);
    for (const std::string& s : h.strings) PutSizedString(out, s);
  }
  if (h.has_groups) {
    PutU32(out, uint32_t(h.groups.size()));
    for (uint32_t g : h.groups) PutU32(out, g);
  }
}

}  // namespace nif::detail
