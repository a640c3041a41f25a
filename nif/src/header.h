// The file header and footer of a NIF file, kept exactly as read so they write back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nif/nif.h"

namespace nif::detail {

struct Header {
  std::string header_line;  // up to and without the terminating '\n'
  Version version;          // version.stream: the BS version, read only with a BS header
  uint8_t endian = 1;
  bool has_endian = false;        // since 20.0.0.3
  bool has_user_version = false;  // since 10.0.1.8
  uint32_t num_blocks = 0;
  bool has_bs_header = false;
  std::string author, process_script, export_script;  // export strings, without the NUL
  uint32_t bs_unknown_int = 0;                        // BS version above 130
  std::string max_filepath;                           // BS version 103 and later
  // Bit i set: export string i (author, process script, export script, max filepath) was
  // stored without its terminating NUL, so it is written back the same way.
  uint8_t export_strings_unterminated = 0;
  bool has_metadata = false;  // since 30.0.0.0
  std::string metadata;
  bool has_block_types = false;  // since 5.0.0.1; before that blocks carry their type inline
  std::vector<std::string> block_types;
  std::vector<uint16_t> block_type_index;  // raw, high bit kept
  bool has_block_sizes = false;            // since 20.2.0.5
  std::vector<uint32_t> block_sizes;
  bool has_strings = false;  // since 20.1.0.1
  uint32_t max_string_length = 0;
  std::vector<std::string> strings;
  bool has_groups = false;  // since 5.0.0.6
  std::vector<uint32_t> groups;

  // Type name of block i.
  const std::string& TypeOf(size_t i) const { return block_types[block_type_index[i] & 0x7FFF]; }
};

// A NIF file starts with a line naming the format and its version ("Gamebryo File Format,
// Version 20.2.0.7"), '\n' included, within this many bytes.
inline constexpr size_t kHeaderLineLimit = 128;

// The header line at the start of data, without its '\n'. Throws NifError when data does not
// start with one; that is all a reader needs to see before it takes in the rest of a file.
std::string ReadHeaderLine(const uint8_t* data, size_t size);

// Parses the header at the start of data. Returns the offset of the first block.
// Throws NifError (with the offset) on a truncated or malformed header or absurd counts.
size_t ReadHeader(const uint8_t* data, size_t size, Header* header);
void WriteHeader(const Header& header, std::vector<uint8_t>* out);

// A header for a new file of the given version, with no blocks.
Header NewHeader(const Version& version);

// Packs a dotted version "a.b.c.d" as the file stores it; 0 when text is not one.
uint32_t ParseVersion(const std::string& text);

}  // namespace nif::detail
