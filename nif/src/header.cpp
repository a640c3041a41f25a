/*
 * Parses a NIF file header into Header and writes it back byte for byte. It keeps what it read as
 * it was, such as the high bit of each raw type index and export strings stored without a NUL, so
 * a round trip gives the same bytes. ReadHeader reads the header line and then the binary file
 * version; SetParts turns that version into flags for the optional sections, and HasBsHeader
 * decides whether the Bethesda block follows. WriteHeader emits the same sections in the same
 * order under the same flags, so the flags, set by ReadHeader or NewHeader, must match the data
 * held. Read failures are raised through ByteReader's Fail.
 */
#include "header.h"

#include <cstring>

#include "bytes.h"

namespace nif::detail {

uint32_t ParseVersion(const std::string& text) {
  uint32_t result = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return 0;
    unsigned n = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      n = n * 10 + unsigned(text[pos] - '0');
      // Checked after every digit, so a long run of digits is rejected before n can overflow.
      if (n > 255) return 0;
      ++pos;
    }
    result = result << 8 | n;
    if (part < 3) {
      if (pos >= text.size() || text[pos] != '.') return 0;
      ++pos;
    }
  }
  // Any text after the fourth part, even one trailing space, makes the whole version invalid.
  return pos == text.size() ? result : 0;
}

// Only the first kHeaderLineLimit bytes, or all of data when it is shorter, are searched for the
// '\n'. A line with no newline in that window, or one that starts with neither format name, is
// rejected.
std::string ReadHeaderLine(const uint8_t* data, size_t size) {
  // "NetImmerse File Format, Version x.x.x.x" or "Gamebryo File Format, ...", then '\n'.
  size_t limit = size < kHeaderLineLimit ? size : kHeaderLineLimit;
  // memchr is skipped on an empty buffer, which then fails below as having no newline.
  const void* nl = limit ? std::memchr(data, '\n', limit) : nullptr;
  std::string line(reinterpret_cast<const char*>(data),
                   nl ? size_t(static_cast<const uint8_t*>(nl) - data) : limit);
  // rfind with position 0 can only match at the start, so these are prefix tests.
  if (!nl || (line.rfind("NetImmerse File Format", 0) != 0 &&
              line.rfind("Gamebryo File Format", 0) != 0)) {
    // The error goes through a ByteReader over the whole data, the same way the later header reads
    // fail.
    ByteReader(data, size).Fail("not a NIF file: no NIF header line");
  }
  return line;
}

namespace {

// The first versions whose headers hold each part.
constexpr uint32_t kEndianSince = FormatVersion(20, 0, 0, 3);
constexpr uint32_t kUserVersionSince = FormatVersion(10, 0, 1, 8);
constexpr uint32_t kMetadataSince = FormatVersion(30, 0, 0, 0);
constexpr uint32_t kBlockTypesSince = FormatVersion(5, 0, 0, 1);
constexpr uint32_t kBlockSizesSince = FormatVersion(20, 2, 0, 5);
constexpr uint32_t kStringsSince = FormatVersion(20, 1, 0, 1);
constexpr uint32_t kGroupsSince = FormatVersion(5, 0, 0, 6);
constexpr uint32_t kGamebryoLineSince = FormatVersion(10, 1, 0, 0);

// The parts a header of h->version.file holds, but for the Bethesda header (see HasBsHeader).
void SetParts(Header* h) {
  const uint32_t v = h->version.file;
  h->has_endian = v >= kEndianSince;
  h->has_user_version = v >= kUserVersionSince;
  h->has_metadata = v >= kMetadataSince;
  h->has_block_types = v >= kBlockTypesSince;
  h->has_block_sizes = v >= kBlockSizesSince;
  h->has_strings = v >= kStringsSince;
  h->has_groups = v >= kGroupsSince;
}

bool HasBsHeader(uint32_t ver, uint32_t user) {
  // The format's condition, with && binding tighter than ||.
  return ver == FormatVersion(10, 0, 1, 2) ||
         ((ver == FormatVersion(20, 2, 0, 7) || ver == FormatVersion(20, 0, 0, 5) ||
           (ver >= FormatVersion(10, 1, 0, 0) && ver <= FormatVersion(20, 0, 0, 4) &&
            user <= 11)) &&
          user >= 3);
}

// Reads a one-byte length and then that many bytes. A trailing NUL is dropped; otherwise bit index
// is set in *unterminated so the writer can leave the NUL out again. A zero-length string counts
// as unterminated.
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
  // The length byte includes the NUL when one is written: a terminated "abc" is stored as 4, 'a',
  // 'b', 'c', 0, while an unterminated one is stored as 3 and the three bytes.
  size_t n = s.size() + (unterminated ? 0 : 1);
  if (n > 255) throw NifError("export string longer than 254 bytes: " + s);
  PutU8(out, uint8_t(n));
  PutBytes(out, s);
  if (!unterminated) PutU8(out, 0);
}

// The header line and the version it names.
void ReadVersionLine(ByteReader& in, const uint8_t* data, size_t size, Header* h) {
  const std::string line = ReadHeaderLine(data, size);
  h->header_line = line;
  // Skips the line and its '\n'; ReadHeaderLine has already made sure the newline is there.
  in.Skip(line.size() + 1, "header line");
  // The last "Version " in the line is used, and ParseVersion must consume everything after it.
  size_t v = line.rfind("Version ");
  uint32_t text_version = v == std::string::npos ? 0 : ParseVersion(line.substr(v + 8));
  if (text_version == 0) in.Fail("not a NIF file: no version in the header line");
  if (text_version < FormatVersion(3, 1, 0, 1)) {
    // v is valid here, because a line without "Version " gave 0 and has already failed.
    in.Fail("NIF version " + line.substr(v + 8) + " is not supported");
  }
}

// The BS version decides which export strings exist. For example, BS 83 has author, process script
// and export script; BS 130 adds max filepath; from BS 131 an extra U32 takes the place of the
// process script. Indices 0..3 are the bits that WriteHeader tests with masks 1, 2, 4 and 8.
void ReadBsHeader(ByteReader& in, Header* h) {
  h->has_bs_header = true;
  const uint32_t bs = h->version.stream = in.U32("BS version");
  h->author = ReadExportString(in, 0, &h->export_strings_unterminated);
  if (bs > 130) h->bs_unknown_int = in.U32("BS header");
  if (bs < 131) h->process_script = ReadExportString(in, 1, &h->export_strings_unterminated);
  h->export_script = ReadExportString(in, 2, &h->export_strings_unterminated);
  if (bs >= 103) h->max_filepath = ReadExportString(in, 3, &h->export_strings_unterminated);
}

// The block type names, then each block's index into them.
void ReadBlockTypes(ByteReader& in, Header* h) {
  if (h->version.file == FormatVersion(20, 3, 1, 2)) {
    in.Fail("NIF version 20.3.1.2 is not supported");
  }
  uint16_t num_types = in.U16("number of block types");
  // As in ReadHeader, the second argument is the fewest bytes one item takes, here a sized name.
  in.NeedCount(num_types, 4, "block type");
  h->block_types.reserve(num_types);
  for (unsigned i = 0; i < num_types; ++i) {
    h->block_types.push_back(in.SizedString("block type name"));
  }
  in.NeedCount(h->num_blocks, 2, "block");
  h->block_type_index.resize(h->num_blocks);
  for (uint32_t i = 0; i < h->num_blocks; ++i) {
    uint16_t t = in.U16("block type index");
    // Only the low 15 bits index the type list. The high bit stays in block_type_index, is written
    // back unchanged, and TypeOf masks it the same way.
    if ((t & 0x7FFF) >= num_types) {
      in.Fail("block " + std::to_string(i) + " has type index " + std::to_string(t & 0x7FFF) +
              " but there are " + std::to_string(num_types) + " block types");
    }
    h->block_type_index[i] = t;
  }
}

}  // namespace

// *h is reset first so nothing from an earlier parse survives. Sections are read in file order,
// each optional one only when its flag is set, and the returned reader position is where the block
// data begins.
size_t ReadHeader(const uint8_t* data, size_t size, Header* h) {
  *h = Header();
  ByteReader in(data, size);
  ReadVersionLine(in, data, size, h);
  // This binary version, not the one in the text line, decides which sections follow.
  h->version.file = in.U32("version");
  SetParts(h);
  if (h->has_endian) {
    h->endian = in.U8("endian type");
    // Only the value 1 is accepted.
    if (h->endian != 1) in.Fail("big-endian NIF files are not supported");
  }
  if (h->has_user_version) h->version.user = in.U32("user version");
  h->num_blocks = in.U32("number of blocks");
  if (HasBsHeader(h->version.file, h->version.user)) ReadBsHeader(in, h);
  if (h->has_metadata) h->metadata = in.SizedString("metadata");
  if (h->has_block_types) {
    ReadBlockTypes(in, h);
  } else {
    // Each block starts with its type name, at least four bytes.
    in.NeedCount(h->num_blocks, 4, "block");
  }
  if (h->has_block_sizes) {
    in.NeedCount(h->num_blocks, 4, "block size");
    h->block_sizes.resize(h->num_blocks);
    for (uint32_t i = 0; i < h->num_blocks; ++i) h->block_sizes[i] = in.U32("block size");
  }
  // max_string_length is kept as read, not recomputed, so it is written back unchanged.
  if (h->has_strings) {
    uint32_t n = in.U32("number of strings");
    h->max_string_length = in.U32("maximum string length");
    in.NeedCount(n, 4, "string");
    h->strings.reserve(n);
    for (uint32_t i = 0; i < n; ++i) h->strings.push_back(in.SizedString("string"));
  }
  if (h->has_groups) {
    uint32_t n = in.U32("number of groups");
    in.NeedCount(n, 4, "group");
    h->groups.resize(n);
    for (uint32_t i = 0; i < n; ++i) h->groups[i] = in.U32("group");
  }
  return in.pos();
}

Header NewHeader(const Version& version) {
  Header h;
  const uint32_t v = version.file;
  std::string dotted = std::to_string(v >> 24) + "." + std::to_string(v >> 16 & 255) + "." +
                       std::to_string(v >> 8 & 255) + "." + std::to_string(v & 255);
  h.header_line = (v >= kGamebryoLineSince ? "Gamebryo File Format, Version "
                                           : "NetImmerse File Format, Version ") +
                  dotted;
  h.version.file = v;
  SetParts(&h);
  if (h.has_user_version) h.version.user = version.user;
  h.has_bs_header = HasBsHeader(v, h.version.user);
  if (h.has_bs_header) h.version.stream = version.stream;
  return h;
}

// num_blocks is written as held, and block_type_index and block_sizes follow without counts of
// their own. Each must therefore hold num_blocks entries for the file to read back.
void WriteHeader(const Header& h, std::vector<uint8_t>* out) {
  PutBytes(out, h.header_line);
  PutU8(out, '\n');
  PutU32(out, h.version.file);
  if (h.has_endian) PutU8(out, h.endian);
  if (h.has_user_version) PutU32(out, h.version.user);
  PutU32(out, h.num_blocks);
  if (h.has_bs_header) {
    // Bits 0..3 restore each export string's NUL, or its absence, as it was read.
    const uint8_t raw = h.export_strings_unterminated;
    const uint32_t bs = h.version.stream;
    PutU32(out, bs);
    WriteExportString(out, h.author, raw & 1);
    if (bs > 130) PutU32(out, h.bs_unknown_int);
    if (bs < 131) WriteExportString(out, h.process_script, raw & 2);
    WriteExportString(out, h.export_script, raw & 4);
    if (bs >= 103) WriteExportString(out, h.max_filepath, raw & 8);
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
