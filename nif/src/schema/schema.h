// Block layouts as data: one table per block type, resolved for a version triple, and the one
// interpreter that walks a table over a block's bytes. Nothing here knows files or objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nif/nif.h"

namespace nif::schema {

enum class Kind : uint8_t {
  Number,       // any fixed-size scalar (u8/u16/u32/i32/f32/bool...), elem_size bytes each
  Ref,          // i32 block index, down-link (-1 = none)
  Ptr,          // i32 block index, up-link (-1 = none)
  StringIndex,  // u32 index into the header's string table (0xFFFFFFFF = none)
  SizedString,  // u32 length + bytes, inline
  Bytes,        // an opaque run of bytes read as a whole (bulk arrays, binary data)
};

// Where one field of a walked block lies. An array of fixed-size elements is one entry;
// an array of sized strings is one entry per element. Fields inside structs are recorded
// under their path, e.g. "Base Texture.Source"; struct arrays repeat the same path.
struct FieldLoc {
  uint32_t id;  // FieldId(path)
  Kind kind;
  uint8_t elem_size;  // bytes per element for fixed-size kinds; 0 for SizedString
  uint32_t offset;    // from the start of the block
  uint32_t count;     // number of elements (1 for a single value)
};

// Stable small integer for a field path, the same for every version and block type.
uint32_t FieldId(std::string_view path);

// The path of an id returned by FieldId ("" for an id never handed out).
std::string_view FieldPath(uint32_t id);

// Declares that code outside the tables reads the field at path. The tables check every such
// path when they load, and any later one at once: a path no table declares throws
// std::logic_error, where it would otherwise read as an absent field.
void RequireFieldPath(std::string_view path);

// Raised when a block's bytes do not fit its layout. offset is from the block start.
class WalkError : public std::runtime_error {
 public:
  WalkError(size_t offset, const std::string& what) : std::runtime_error(what), offset_(offset) {}
  size_t offset() const { return offset_; }

 private:
  size_t offset_;
};

class Layout;  // one block type resolved for one Version; owned by its Schema

class Schema {
 public:
  // The tables resolved for v. Always returns a schema; for a version without tables it
  // knows no block types (Find returns nullptr).
  static const Schema& For(const Version& v);

  // The type's ancestry, the type itself first and "NiObject" last; just {type} when unknown.
  // The same in every version.
  static std::vector<std::string_view> Ancestry(std::string_view type);

  // The layout of a block type, or nullptr when the tables do not describe it for this version.
  const Layout* Find(std::string_view type) const;

  // Every block type that has a layout in this version, sorted by name.
  std::vector<std::string_view> Types() const;

  // True for the versions the tables are checked against, the only ones with layouts. Only
  // these are read block after block without stored sizes, since one wrong layout would misread
  // every block after it.
  bool HasTables() const;

 private:
  struct Tables;
  explicit Schema(const Tables* tables) : tables_(tables) {}
  const Tables* tables_;
};

// Walks the block at data (at most avail bytes). Returns the block's size in bytes. When
// fields is not null it is cleared and filled with the location of every field in file order.
// Throws WalkError when the bytes end early, a count is absurd for avail, or a value is invalid.
size_t Walk(const Layout& layout, const uint8_t* data, size_t avail, std::vector<FieldLoc>* fields);

// The bytes of a new block: numbers at the table's default or 0, counts 0, refs and ptrs -1,
// string indices 0xFFFFFFFF, inline strings empty, optional parts absent.
std::vector<uint8_t> DefaultBytes(const Layout& layout);

// Like DefaultBytes, but every Number field whose FieldId is listed takes the given raw value
// (each element, for an array), so counts and "Has ..." flags switch on the parts they
// control, which then get their defaults.
std::vector<uint8_t> DefaultBytes(const Layout& layout,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& numbers);

// Name of the block type a layout describes.
std::string_view TypeName(const Layout& layout);

// True when the layout has a field at this path (a FieldId), in a part of any condition.
bool Declares(const Layout& layout, uint32_t id);

// A link whose table names the class it points to, as in "ref<NiAVObject> Children".
struct LinkTarget {
  uint32_t id;            // FieldId of the link's path
  std::string_view type;  // the class
  // The class is the one that declares the link, or an ancestor of it: the block it points to
  // may hold the same link, so following such links may come back where it started.
  bool recurs;
};
const std::vector<LinkTarget>& LinkTargets(const Layout& layout);

}  // namespace nif::schema
