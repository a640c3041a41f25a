// Small meshes that the tests build with the library itself.
#pragma once

#include <string>
#include <vector>

#include "document.h"
#include "nif/nif.h"
#include "view.h"

namespace nif::testing {

// Any version from which extra data is a list, as AddExtraData asks.
inline constexpr unsigned kExtraDataList = FormatVersion(10, 0, 1, 0);

struct GameCase {
  const char* name;
  Version version;
};

inline const std::vector<GameCase>& AllGames() {
  static const std::vector<GameCase> games = {
      {"Oblivion", kOblivion}, {"Fallout 3", kFallout3}, {"Skyrim", kSkyrim}};
  return games;
}

template <class T>
Ref<T> Make(const std::string& type) {
  Ref<T> o = DynamicCast<T>(CreateObject(type));
  if (!o) throw NifError(type + " is not of the class asked for");
  return o;
}

inline Ref<BSXFlags> NewBsx(unsigned value) {
  Ref<BSXFlags> bsx = new BSXFlags;
  bsx->SetName("BSX");
  bsx->SetData(value);
  return bsx;
}

// A shape under root whose texturing property sits where the game keeps it: Skyrim shapes have
// no property list, only the shader slots.
inline Ref<NiTexturingProperty> AddTexturedShape(const Ref<NiNode>& root, const Version& version,
                                                 Ref<NiTexturingProperty> tex = nullptr) {
  Ref<NiTriShape> shape = new NiTriShape;
  root->AddChild(shape);
  if (!tex) tex = new NiTexturingProperty;
  if (version == kSkyrim) {
    shape->SetBSProperty(0, tex);
  } else {
    shape->AddProperty(tex);
  }
  return tex;
}

// The texturing property of a child of root, as AddTexturedShape placed it.
inline Ref<NiTexturingProperty> TexturingOfShape(const Ref<NiObject>& root, const Version& version,
                                                 size_t child = 0) {
  Ref<NiGeometry> shape =
      DynamicCast<NiGeometry>(DynamicCast<NiNode>(root)->GetChildren().at(child));
  return DynamicCast<NiTexturingProperty>(version == kSkyrim ? shape->GetBSProperty(0)
                                                             : shape->GetProperties()[0]);
}

// The bytes of every block of the tree root belongs to, in file order.
inline std::vector<std::vector<uint8_t>> Blocks(const Ref<NiObject>& root) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& b : detail::ImplOf(root.operator->()).doc->blocks) {
    const detail::Impl& i = detail::ImplOf(b.get());
    out.emplace_back(i.data, i.data + i.size);
  }
  return out;
}

inline size_t IndexOf(const Ref<NiObject>& o) {
  return detail::ImplOf(o.operator->()).index;
}

inline detail::Header HeaderOf(const std::vector<uint8_t>& file) {
  detail::Header h;
  detail::ReadHeader(file.data(), file.size(), &h);
  return h;
}

// The same file under a stream version that no table covers: its blocks are kept, not read, and
// a block added to it stays pending.
inline std::vector<uint8_t> WithoutTables(const std::vector<uint8_t>& file) {
  detail::Header h;
  const size_t blocks_at = detail::ReadHeader(file.data(), file.size(), &h);
  h.version.stream -= 1;
  std::vector<uint8_t> out;
  detail::WriteHeader(h, &out);
  out.insert(out.end(), file.begin() + long(blocks_at), file.end());
  return out;
}

// Expects f to throw NifError with text in its message.
template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const NifError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace nif::testing
