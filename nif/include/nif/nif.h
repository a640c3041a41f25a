// The NIF library: reads a NIF file into a tree of reference-counted objects, lets a caller
// look at and change the few things a texture tool needs, and writes the tree back.
// Blocks keep the bytes they were read from; only changed blocks are encoded anew.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace nif {

// A format version a.b.c.d packed as a header stores it.
constexpr uint32_t FormatVersion(unsigned a, unsigned b, unsigned c, unsigned d) {
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
}

// The numbers of a header that decide how its blocks are laid out.
struct Version {
  uint32_t file = 0;
  uint32_t user = 0;
  uint32_t stream = 0;  // Bethesda stream version, 0 without a Bethesda header
  bool operator==(const Version&) const = default;
};

// The versions whose blocks the library reads, changes and builds.
inline constexpr Version kOblivion{FormatVersion(20, 0, 0, 5), 11, 11};
inline constexpr Version kFallout3{FormatVersion(20, 2, 0, 7), 11, 34};
inline constexpr Version kSkyrim{FormatVersion(20, 2, 0, 7), 12, 83};

// Version information of a file's header.
struct NifInfo {
  unsigned version = FormatVersion(4, 0, 0, 2);
  unsigned userVersion = 0;
  unsigned userVersion2 = 0;  // the BS version of Bethesda headers
  unsigned endian = 1;        // 1 little, 0 big
  std::string creator;        // Bethesda header: author
  std::string exportInfo1;    // process script
  std::string exportInfo2;    // export script

  NifInfo() = default;
  // Implicit, so a version can stand where a new file's info is asked for.
  NifInfo(const Version& v) : version(v.file), userVersion(v.user), userVersion2(v.stream) {}
  Version GetVersion() const { return {version, userVersion, userVersion2}; }
};

// Every failure of the library. The message names the file, and where it applies the block
// index and type and the byte offset.
class NifError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Run-time type of an object: its block type name and its ancestry in the format's inheritance.
class Type {
 public:
  explicit Type(std::string name, const Type* base = nullptr);
  const std::string& GetTypeName() const { return name_; }
  const Type* GetBaseType() const { return base_; }
  // True when this type is t or derives from it.
  bool IsDerivedType(const Type& t) const;
  // Same test by name, for types that have no class of their own here.
  bool IsDerivedType(const std::string& name) const;

 private:
  std::string name_;
  const Type* base_;
};

class NiObject;
namespace detail {
struct ObjectAccess;
void AddRef(const NiObject* o);
void Release(const NiObject* o);
}  // namespace detail

// Reference-counted handle. Objects that are linked together share one lifetime: a handle to
// any of them keeps all of them alive.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p) : p_(p) {
    if (p_) detail::AddRef(p_);
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : Ref(o.operator->()) {}
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~Ref() {
    if (p_) detail::Release(p_);
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }
  bool operator==(std::nullptr_t) const { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Base of every block. Objects of block types that have no class here are NiObject (or the
// nearest ancestor class that exists here) with their own Type.
class NiObject {
 public:
  static const Type TYPE;
  virtual ~NiObject();
  NiObject(const NiObject&) = delete;
  NiObject& operator=(const NiObject&) = delete;
  const Type& GetType() const;
  bool IsDerivedType(const Type& t) const { return GetType().IsDerivedType(t); }

 protected:
  NiObject();
  explicit NiObject(const std::string& type_name);

 private:
  struct Impl;  // the library's own state of a block
  friend struct detail::ObjectAccess;
  std::unique_ptr<Impl> impl_;
};

// Empty handle when o is not of class T (by the format's inheritance).
template <class T, class U>
Ref<T> DynamicCast(const Ref<U>& o) {
  if (o && o->IsDerivedType(T::TYPE)) return Ref<T>(static_cast<T*>(o.operator->()));
  return Ref<T>();
}

class NiExtraData;
class NiProperty;
class NiAVObject;
class BSShaderTextureSet;
class NiSourceTexture;

class NiObjectNET : public NiObject {
 public:
  static const Type TYPE;
  NiObjectNET();
  std::string GetName() const;
  void SetName(const std::string& name);
  std::vector<Ref<NiExtraData>> GetExtraData() const;
  // With a version from 10.0.1.0 on, appends block at the end of the extra-data list.
  void AddExtraData(Ref<NiExtraData> block, unsigned version = FormatVersion(20, 0, 0, 5));

 protected:
  using NiObject::NiObject;
};

class NiExtraData : public NiObject {
 public:
  static const Type TYPE;
  NiExtraData();
  std::string GetName() const;
  void SetName(const std::string& name);

 protected:
  using NiObject::NiObject;
};

class NiIntegerExtraData : public NiExtraData {
 public:
  static const Type TYPE;
  NiIntegerExtraData();
  unsigned GetData() const;
  void SetData(unsigned value);

 protected:
  using NiExtraData::NiExtraData;
};

class BSXFlags : public NiIntegerExtraData {
 public:
  static const Type TYPE;
  BSXFlags();

 protected:
  using NiIntegerExtraData::NiIntegerExtraData;
};

class NiAVObject : public NiObjectNET {
 public:
  static const Type TYPE;
  std::vector<Ref<NiProperty>> GetProperties() const;
  void AddProperty(Ref<NiProperty> property);

 protected:
  using NiObjectNET::NiObjectNET;
};

class NiNode : public NiAVObject {
 public:
  static const Type TYPE;
  NiNode();
  std::vector<Ref<NiAVObject>> GetChildren() const;
  void AddChild(Ref<NiAVObject> child);

 protected:
  using NiAVObject::NiAVObject;
};

class BSFadeNode : public NiNode {
 public:
  static const Type TYPE;
  BSFadeNode();

 protected:
  using NiNode::NiNode;
};

class NiGeometry : public NiAVObject {
 public:
  static const Type TYPE;
  // Shader-property slots of Skyrim shapes: 0 shader, 1 alpha. Empty for any other slot,
  // and in versions without the slots.
  Ref<NiProperty> GetBSProperty(short slot) const;
  void SetBSProperty(short slot, Ref<NiProperty> property);

 protected:
  using NiAVObject::NiAVObject;
};

class NiTriBasedGeom : public NiGeometry {
 public:
  static const Type TYPE;

 protected:
  using NiGeometry::NiGeometry;
};

class NiTriShape : public NiTriBasedGeom {
 public:
  static const Type TYPE;
  NiTriShape();

 protected:
  using NiTriBasedGeom::NiTriBasedGeom;
};

class NiTriStrips : public NiTriBasedGeom {
 public:
  static const Type TYPE;
  NiTriStrips();

 protected:
  using NiTriBasedGeom::NiTriBasedGeom;
};

class BSLODTriShape : public NiTriBasedGeom {
 public:
  static const Type TYPE;
  BSLODTriShape();

 protected:
  using NiTriBasedGeom::NiTriBasedGeom;
};

class NiProperty : public NiObjectNET {
 public:
  static const Type TYPE;

 protected:
  using NiObjectNET::NiObjectNET;
};

class BSShaderProperty : public NiProperty {
 public:
  static const Type TYPE;

 protected:
  using NiProperty::NiProperty;
};

class BSShaderLightingProperty : public BSShaderProperty {
 public:
  static const Type TYPE;

 protected:
  using BSShaderProperty::BSShaderProperty;
};

class BSShaderPPLightingProperty : public BSShaderLightingProperty {
 public:
  static const Type TYPE;
  BSShaderPPLightingProperty();
  Ref<BSShaderTextureSet> GetTextureSet() const;
  void SetTextureSet(Ref<BSShaderTextureSet> set);

 protected:
  using BSShaderLightingProperty::BSShaderLightingProperty;
};

class BSLightingShaderProperty : public BSShaderProperty {
 public:
  static const Type TYPE;
  BSLightingShaderProperty();
  Ref<BSShaderTextureSet> GetTextureSet() const;
  void SetTextureSet(Ref<BSShaderTextureSet> set);

 protected:
  using BSShaderProperty::BSShaderProperty;
};

class BSShaderTextureSet : public NiObject {
 public:
  static const Type TYPE;
  BSShaderTextureSet();
  int GetTextureCount() const;
  // Throws "Invalid Texture Index specified" for an index outside the set.
  std::string GetTexture(unsigned index) const;
  // Grows the set to index + 1 entries when it is smaller.
  void SetTexture(unsigned index, const std::string& path);

 protected:
  using NiObject::NiObject;
};

// One texture slot of a texturing property.
struct TexDesc {
  Ref<NiSourceTexture> source;
};

class NiTexturingProperty : public NiProperty {
 public:
  static const Type TYPE;
  NiTexturingProperty();
  int GetTextureCount() const;
  // Slots in file order: 0 base, 1 dark, 2 detail, 3 gloss, 4 glow, 5 bump map; then
  // 20.0.0.5: 6-9 decals 0-3; 20.2.0.7: 6 normal, 7 parallax, 8-11 decals 0-3.
  // A slot the file does not store is empty. Throws "Invalid texture requested." above 11.
  TexDesc GetTexture(int slot) const;
  // Stores the slot, raising the texture count when needed.
  void SetTexture(int slot, const TexDesc& desc);

 protected:
  using NiProperty::NiProperty;
};

class NiTexture : public NiObjectNET {
 public:
  static const Type TYPE;

 protected:
  using NiObjectNET::NiObjectNET;
};

class NiSourceTexture : public NiTexture {
 public:
  static const Type TYPE;
  NiSourceTexture();
  bool IsTextureExternal() const;
  std::string GetTextureFileName() const;
  // Makes the texture refer to an external file and drops its link to pixel data.
  void SetExternalTexture(std::string file_name);
  // The linked pixel data (internal textures), or an empty handle.
  Ref<NiObject> GetPixelData() const;
  void SetPixelData(Ref<NiObject> data);  // makes the texture internal

 protected:
  using NiTexture::NiTexture;
};

// A block of any type by name, with every field at its default; for building fixtures.
Ref<NiObject> CreateObject(const std::string& type_name);

// Reads a whole file. Fills info when given. The root is the first of the footer's roots,
// or the first block when there is none.
Ref<NiObject> ReadNifTree(const std::string& path, NifInfo* info = nullptr);
Ref<NiObject> ReadNifTree(const std::vector<uint8_t>& bytes, NifInfo* info = nullptr,
                          const std::string& name = "<memory>");

// Writes the tree that root belongs to. A tree read from a file keeps every block in its
// order, untouched blocks byte for byte; new blocks go at the end. The file is replaced in
// one step; one with several names (hard links) is rewritten in place, a copy of its old
// content beside it until the new one is on the disk. On failure the file keeps its old
// content, or the error names the copy that holds it.
void WriteNifTree(const std::string& path, const Ref<NiObject>& root, const NifInfo& info);
std::vector<uint8_t> WriteNifTree(const Ref<NiObject>& root, const NifInfo& info);

}  // namespace nif
