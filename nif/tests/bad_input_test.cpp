// Broken files give a clear NifError: never a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "bytes.h"
#include "fixtures.h"

namespace nif {
namespace {

using testing::ErrorOf;

// root -> (a -> b), plus a BSX block on the root.
std::vector<uint8_t> Chain(const Version& version) {
  // Blocks come out as root 0, BSX 1, a 2 and b 3, and the cases below index them that way.
  Ref<NiNode> root = new NiNode;
  root->AddExtraData(testing::NewBsx(2), testing::kExtraDataList);
  Ref<NiNode> a = new NiNode;
  Ref<NiNode> b = new NiNode;
  root->AddChild(a);
  a->AddChild(b);
  return WriteNifTree(root, version);
}

// File offset of element k of a link field of block index in file.
size_t LinkOffset(const std::vector<uint8_t>& file, size_t index, const char* field, size_t k) {
  // Reads the undamaged file to find where the field lies: the block's start in the buffer, plus
  // the field's offset, plus 4 bytes per element.
  Ref<NiObject> root = ReadNifTree(file);
  const detail::Document& doc = *detail::ImplOf(root.operator->()).doc;
  const NiObject* block = doc.blocks.at(index).get();
  const schema::FieldLoc* f = detail::FindField(block, detail::Field(field).id());
  // A misnamed field fails the test loudly instead of patching a wrong offset.
  if (!f) throw std::logic_error(std::string("no field ") + field);
  return size_t(detail::ImplOf(block).data - doc.buffer.data()) + f->offset + 4 * k;
}

void Put(std::vector<uint8_t>& file, size_t at, uint32_t v) {
  // Writes in the machine's byte order.
  std::memcpy(&file[at], &v, 4);
}

TEST(BadInput, EveryTruncationFailsClearly) {
  for (const auto& g : testing::AllGames()) {
    SCOPED_TRACE(g.name);
    std::vector<uint8_t> file = Chain(g.version);
    // Every prefix, from empty to one byte short, must fail with an error that starts with the
    // file name.
    for (size_t n = 0; n < file.size(); ++n) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
      std::string e = ErrorOf([&] { ReadNifTree(cut, nullptr, "cut.nif"); });
      EXPECT_EQ(e.rfind("cut.nif: ", 0), 0u) << n << " bytes: " << e;
    }
  }
}

TEST(BadInput, MalformedFilesNameWhatIsWrong) {
  struct Case {
    const char* name;
    Version version;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  const Version sky = kSkyrim, obl = kOblivion;
  // Each damage changes one spot of a fresh Chain file. The -7 wraps to a uint32, and the same
  // array-count damage expects a different message for each version.
  std::vector<Case> cases = {
      {"wrong magic", sky, [](auto& f) { f[0] = 'X'; }, "not a NIF file"},
      {"block count beyond the file", sky, [](auto& f) { Put(f, 48, 0x10000000); },
       "larger than the file"},
      {"array count beyond the block (Skyrim)", sky,
       [](auto& f) { Put(f, LinkOffset(f, 0, "Num Children", 0), 0x7FFFFFFF); },
       "cannot be read at offset"},
      {"array count beyond the file (Oblivion)", obl,
       [](auto& f) { Put(f, LinkOffset(f, 0, "Num Children", 0), 0x7FFFFFFF); },
       "block 0 (NiNode) cannot be read at offset"},
      {"link to a block that does not exist", sky,
       [](auto& f) { Put(f, LinkOffset(f, 0, "Children", 0), 99); }, "points to block 99"},
      {"negative link", obl, [](auto& f) { Put(f, LinkOffset(f, 0, "Children", 0), -7); },
       "points to block -7"},
      {"child of the wrong class", sky, [](auto& f) { Put(f, LinkOffset(f, 0, "Children", 0), 1); },
       "link to block 1 (BSXFlags), which is not a NiAVObject"},
      {"extra data of the wrong class", obl,
       [](auto& f) { Put(f, LinkOffset(f, 0, "Extra Data List", 0), 2); },
       "which is not a NiExtraData"},
      {"node its own ancestor", sky, [](auto& f) { Put(f, LinkOffset(f, 2, "Children", 0), 0); },
       "its own ancestor"},
      {"node its own child", obl, [](auto& f) { Put(f, LinkOffset(f, 0, "Children", 0), 0); },
       "its own ancestor"},
      {"footer root out of range", sky, [](auto& f) { Put(f, f.size() - 4, 40); },
       "footer root 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = Chain(c.version);
    // LinkOffset, called inside damage, reads the file before it is changed.
    c.damage(file);
    std::string e = ErrorOf([&] { ReadNifTree(file, nullptr, "bad.nif"); });
    EXPECT_NE(e.find(c.message), std::string::npos) << e;
    // Every error must also begin with the file's name.
    EXPECT_EQ(e.rfind("bad.nif: ", 0), 0u) << e;
  }
}

// A shader map's source may be any block, and is no link of the tree: one that leads back to the
// property or to the node above it makes no cycle.
TEST(BadInput, ShaderMapLinkingBackIsNoCycle) {
  for (const auto& g : testing::AllGames()) {
    Ref<NiNode> root = new NiNode;
    Ref<NiTexturingProperty> tex = testing::AddTexturedShape(root, g.version);
    detail::SetNumber(tex.operator->(), detail::Field("Num Shader Textures").id(), 1);
    detail::SetNumber(tex.operator->(), detail::Field("Shader Textures.Has Map").id(), 1);
    const std::vector<uint8_t> file = WriteNifTree(root, g.version);
    const size_t property =
        testing::IndexOf(testing::TexturingOfShape(ReadNifTree(file), g.version));
    // Block 0 is the root node above the shape.
    for (size_t target : {property, size_t(0)}) {
      SCOPED_TRACE(std::string(g.name) + ", map source: block " + std::to_string(target));
      std::vector<uint8_t> back = file;
      Put(back, LinkOffset(back, property, "Shader Textures.Map.Source", 0), uint32_t(target));
      NifInfo info;
      // info carries the version the file was read in, so it is written back in that version.
      EXPECT_EQ(ErrorOf([&] { WriteNifTree(ReadNifTree(back, &info), info); }), "(no error)");
    }
  }
}

TEST(BadInput, ParsedBlockMustEndAtItsStoredSize) {
  std::vector<uint8_t> file = Chain(kSkyrim);
  detail::Header h = testing::HeaderOf(file);
  // first is where block data begins, just past the header.
  size_t first = detail::ReadHeader(file.data(), file.size(), &h);
  // Give block 0 four more bytes than its fields take.
  const size_t size0 = h.block_sizes[0];
  h.block_sizes[0] += 4;
  // The rebuilt file is the new header, then block 0 with four zero bytes after it, then
  // everything else, so only the stored size disagrees.
  std::vector<uint8_t> bad;
  detail::WriteHeader(h, &bad);
  bad.insert(bad.end(), file.begin() + long(first), file.begin() + long(first + size0));
  bad.insert(bad.end(), 4, 0);
  bad.insert(bad.end(), file.begin() + long(first + size0), file.end());
  std::string e = ErrorOf([&] { ReadNifTree(bad, nullptr, "long.nif"); });
  EXPECT_NE(e.find("block 0 (NiNode) at offset " + std::to_string(first)), std::string::npos) << e;
  // The error names the enlarged stored size, not the old one.
  EXPECT_NE(e.find("stored size is " + std::to_string(h.block_sizes[0])), std::string::npos) << e;
}

TEST(BadInput, UnknownBlockTypeInOblivionFileIsNamed) {
  // Oblivion files have no block sizes, so an unknown type cannot be stepped over and reading
  // fails at block 1.
  std::vector<uint8_t> file = Chain(kOblivion);
  // Rename the BSXFlags type in the header's list: same length, a type no table knows.
  const std::string from = "BSXFlags", to = "BSXFlagz";
  auto at = std::search(file.begin(), file.end(), from.begin(), from.end());
  ASSERT_NE(at, file.end());
  std::copy(to.begin(), to.end(), at);
  std::string e = ErrorOf([&] { ReadNifTree(file, nullptr, "odd.nif"); });
  EXPECT_NE(e.find("block 1"), std::string::npos) << e;
  EXPECT_NE(e.find("BSXFlagz"), std::string::npos) << e;

  // With block sizes the same block is kept as it is, and written back unchanged.
  std::vector<uint8_t> sky = Chain(kSkyrim);
  at = std::search(sky.begin(), sky.end(), from.begin(), from.end());
  std::copy(to.begin(), to.end(), at);
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(sky, &info);
  EXPECT_EQ(WriteNifTree(root, info), sky);
  // The link still counts, but the tables give BSXFlagz no parent. Its type therefore hangs under
  // NiObject, and As<NiExtraData> yields an empty Ref in its place.
  EXPECT_EQ(DynamicCast<NiNode>(root)->GetExtraData().size(), 1u);
  EXPECT_FALSE(DynamicCast<NiNode>(root)->GetExtraData()[0]);  // its class is unknown
}

}  // namespace
}  // namespace nif
