// The table texts read into declarations, before any version is applied.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nif::schema {

struct FieldDecl {
  std::string type;  // e.g. "u32", "ref", "ref<NiNode>", "TexDesc<NiSourceTexture>", "Key<T>"
  std::string name;
  std::string count;          // [..]: number of elements, empty for a single value
  std::string width;          // second [..]: elements per row
  std::string version_cond;   // {..}: decided once per version triple
  std::string cond;           // ? ..: decided per block, from earlier fields
  std::string arg;            // @ ..: the value a struct sees as ARG
  std::string default_value;  // = ..: value in a new block
  int line = 0;
};

struct TypeDecl {
  std::string name;
  std::string parent;        // empty for the root and for structs
  std::string type_param;    // structs: the template parameter name, or empty
  std::string version_cond;  // block types: the versions it exists in
  bool is_struct = false;
  bool is_abstract = false;
  bool has_layout = true;  // false: only its place in the inheritance is known
  std::vector<FieldDecl> fields;
  int line = 0;
};

struct Registry {
  std::map<std::string, TypeDecl, std::less<>> blocks;
  std::map<std::string, TypeDecl, std::less<>> structs;
  // Every field path a block declares, in any version: "Name", "Base Texture.Source"...
  std::set<std::string, std::less<>> paths;

  // Every table text, read and checked once, with the paths given to RequireFieldPath. Throws
  // std::logic_error naming the line of a malformed entry, or the path no table declares.
  static const Registry& Get();
  // Reads one text into this registry; texts are numbered only for error messages.
  void Read(std::string_view text, int text_number);
  // Checks the texts read as a whole, and that they declare every one of required, and fills
  // paths. Throws std::logic_error.
  void Check(const std::vector<std::string>& required);
  // Throws std::logic_error unless a block declares path (after Check).
  void CheckPath(std::string_view path) const;
};

}  // namespace nif::schema
