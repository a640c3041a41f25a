// Changing a tree read from a file: only what changed is encoded anew, the rest keeps its bytes.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "schema/compile.h"
#include "schema/registry.h"

namespace nif {
namespace {

using testing::Blocks;
using testing::HeaderOf;
using testing::IndexOf;
using testing::NewBsx;

// root (NiNode) -> shape -> properties; the shape's texture set holds one path.
struct Scene {
  // Bytes that WriteNifTree produced for the scene; each test reads them back, so every block of
  // the tree it edits came from a file.
  std::vector<uint8_t> file;
};

// Builds a root NiNode named "Scene Root" with an optional BSX holding 2, and a first child
// "Shape" whose texture set has one path in slot 0. In Skyrim the set hangs off BS property slot 0
// through a lighting shader; in Fallout 3 it hangs off the property list. Any other version,
// Oblivion included, leaves the set unattached. A second child, "After", is added last.
Scene BuildScene(const Version& version, bool with_bsx) {
  Ref<NiNode> root = new NiNode;
  root->SetName("Scene Root");
  if (with_bsx) root->AddExtraData(NewBsx(2), testing::kExtraDataList);
  Ref<NiTriShape> shape = new NiTriShape;
  shape->SetName("Shape");
  root->AddChild(shape);
  Ref<BSShaderTextureSet> set = new BSShaderTextureSet;
  set->SetTexture(0, "textures\\old.dds");
  if (version == kSkyrim) {
    Ref<BSLightingShaderProperty> lit = new BSLightingShaderProperty;
    lit->SetTextureSet(set);
    shape->SetBSProperty(0, lit);
  } else if (version == kFallout3) {
    Ref<BSShaderPPLightingProperty> ppl = new BSShaderPPLightingProperty;
    ppl->SetTextureSet(set);
    shape->AddProperty(ppl);
  }
  Ref<NiNode> after = new NiNode;  // a block that comes after the shape's
  after->SetName("After");
  root->AddChild(after);
  // Only the file's bytes are kept; the tree built here is dropped, so tests always edit a tree
  // that was read.
  return {WriteNifTree(root, version)};
}

// Expects a tree shaped like BuildScene's, with the shape as child 0. It tries BS property slot 0
// first, which is the Skyrim layout, and otherwise casts the first entry of the property list,
// which is the Fallout 3 layout. An Oblivion scene has neither, so callers skip it.
Ref<BSShaderTextureSet> SetOf(const Ref<NiObject>& root) {
  Ref<NiGeometry> shape = DynamicCast<NiGeometry>(DynamicCast<NiNode>(root)->GetChildren()[0]);
  if (auto lit = DynamicCast<BSLightingShaderProperty>(shape->GetBSProperty(0))) {
    return lit->GetTextureSet();
  }
  return DynamicCast<BSShaderPPLightingProperty>(shape->GetProperties()[0])->GetTextureSet();
}

// Appends a BSX holding 7 to the root's extra data, with and without an earlier BSX holding 2. The
// new block must get the next free index, and only the root's bytes may change. The header's type
// and string tables gain an entry only when no block already used it.
TEST(Edit, BsxFlagsAppendedAfterTheOnesThere) {
  for (const auto& g : testing::AllGames()) {
    for (bool had_bsx : {true, false}) {
      SCOPED_TRACE(std::string(g.name) + (had_bsx ? " with a BSX block" : " without"));
      std::vector<uint8_t> before = BuildScene(g.version, had_bsx).file;
      NifInfo info;
      Ref<NiObject> root = ReadNifTree(before, &info);
      // Per-block bytes taken before the edit, so each block can be compared by index with its
      // bytes after the write.
      std::vector<std::vector<uint8_t>> old_blocks = Blocks(root);
      Ref<BSXFlags> bsx = NewBsx(7);
      DynamicCast<NiNode>(root)->AddExtraData(DynamicCast<NiExtraData>(bsx),
                                              testing::kExtraDataList);
      // Passing the info that was read writes the same version the file had.
      std::vector<uint8_t> after = WriteNifTree(root, info);

      Ref<NiObject> back = ReadNifTree(after);
      auto extra = DynamicCast<NiNode>(back)->GetExtraData();
      ASSERT_EQ(extra.size(), had_bsx ? 2u : 1u);
      EXPECT_EQ(extra.back()->GetName(), "BSX");
      EXPECT_EQ(DynamicCast<NiIntegerExtraData>(extra.back())->GetData(), 7u);
      if (had_bsx) {
        EXPECT_EQ(DynamicCast<NiIntegerExtraData>(extra[0])->GetData(), 2u);
      }
      // The new block is the last; every other block but the root keeps its bytes.
      std::vector<std::vector<uint8_t>> new_blocks = Blocks(back);
      ASSERT_EQ(new_blocks.size(), old_blocks.size() + 1);
      // The new block is numbered after all the old ones: with N old blocks it becomes block N.
      EXPECT_EQ(IndexOf(extra.back()), old_blocks.size());
      for (size_t k = 0; k < old_blocks.size(); ++k) {
        // The root is left out because its extra-data list now holds one more reference.
        if (k != IndexOf(root)) {
          EXPECT_EQ(new_blocks[k], old_blocks[k]) << "block " << k;
        }
      }
      detail::Header h0 = HeaderOf(before), h1 = HeaderOf(after);
      std::vector<std::string> types = h0.block_types;
      // The type table lists each type once, so "BSXFlags" is added only when the scene had no
      // BSX.
      if (!had_bsx) types.push_back("BSXFlags");
      EXPECT_EQ(h1.block_types, types);
      std::vector<std::string> strings = h0.strings;
      // Only versions with a string table gain "BSX", and only when no block already used that
      // name.
      if (!had_bsx && h0.has_strings) strings.push_back("BSX");
      EXPECT_EQ(h1.strings, strings);
      // The one added reference makes up the 4 bytes the root grows by. Versions without block
      // sizes skip this check.
      if (h1.has_block_sizes) {
        EXPECT_EQ(h1.block_sizes[IndexOf(root)], h0.block_sizes[IndexOf(root)] + 4);
      }
    }
  }
}

// Grows the texture set by writing slots past its count and checks that the set round-trips. Only
// the set's block may change, and its header size must follow its new length.
TEST(Edit, TextureSetGrowsAndChangedSetReadsBack) {
  for (const auto& g : testing::AllGames()) {
    if (g.version == kOblivion) continue;  // no texture sets
    SCOPED_TRACE(g.name);
    std::vector<uint8_t> before = BuildScene(g.version, false).file;
    NifInfo read_info;
    Ref<NiObject> root = ReadNifTree(before, &read_info);
    std::vector<std::vector<uint8_t>> old_blocks = Blocks(root);
    Ref<BSShaderTextureSet> set = SetOf(root);
    ASSERT_EQ(set->GetTextureCount(), 1);
    set->SetTexture(0, "textures\\a much longer path\\new.dds");
    // An empty path still grows the count, from 1 to 2: the count follows the highest slot
    // written, not the slots that hold a path.
    set->SetTexture(1, "");
    EXPECT_EQ(set->GetTextureCount(), 2);
    // Writing slot 4 when the count is 2 raises the count to 5, and slots 2 and 3 are filled with
    // empty paths.
    set->SetTexture(4, "textures\\new_e.dds");
    EXPECT_EQ(set->GetTextureCount(), 5);
    EXPECT_EQ(set->GetTexture(2), "");

    std::vector<uint8_t> after = WriteNifTree(root, read_info);
    Ref<NiObject> back = ReadNifTree(after);
    Ref<BSShaderTextureSet> read = SetOf(back);
    std::vector<std::string> want = {"textures\\a much longer path\\new.dds", "", "", "",
                                     "textures\\new_e.dds"};
    ASSERT_EQ(read->GetTextureCount(), 5);
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(read->GetTexture(unsigned(k)), want[k]);
    std::vector<std::vector<uint8_t>> new_blocks = Blocks(back);
    for (size_t k = 0; k < old_blocks.size(); ++k) {
      if (k != IndexOf(set)) {
        EXPECT_EQ(new_blocks[k], old_blocks[k]) << "block " << k;
      }
    }
    // The header's size entry for the changed block matches the bytes actually written for it.
    EXPECT_EQ(HeaderOf(after).block_sizes[IndexOf(set)], new_blocks[IndexOf(set)].size());
    // Writing the tree that was read back gives the same bytes again, so the encoding is stable.
    EXPECT_EQ(WriteNifTree(back, read_info), after);
  }
}

// A source texture made external with a new name; an internal one (pixel data) turned external.
TEST(Edit, SourceTexturesMadeExternal) {
  // Slot 0 holds an external source and slot 2 an internal one with pixel data. Both are then made
  // external with new names, and the pixel data block must stay in the file unchanged.
  for (const auto& g : testing::AllGames()) {
    SCOPED_TRACE(g.name);
    Ref<NiNode> root = new NiNode;
    Ref<NiTexturingProperty> tex = testing::AddTexturedShape(root, g.version);
    Ref<NiSourceTexture> external = new NiSourceTexture;
    external->SetExternalTexture("textures\\old.dds");
    Ref<NiSourceTexture> internal = new NiSourceTexture;
    // Creates the pixel data by its type name alone.
    internal->SetPixelData(CreateObject("NiPixelData"));
    tex->SetTexture(0, TexDesc{external});
    tex->SetTexture(2, TexDesc{internal});
    Ref<NiNode> after = new NiNode;
    after->SetName("After");
    root->AddChild(after);
    std::vector<uint8_t> before = WriteNifTree(root, g.version);

    NifInfo info;
    Ref<NiObject> read = ReadNifTree(before, &info);
    std::vector<std::vector<uint8_t>> old_blocks = Blocks(read);
    auto read_tex = [&](const Ref<NiObject>& r) { return testing::TexturingOfShape(r, g.version); };
    Ref<NiSourceTexture> ext = read_tex(read)->GetTexture(0).source;
    Ref<NiSourceTexture> in = read_tex(read)->GetTexture(2).source;
    EXPECT_TRUE(ext->IsTextureExternal());
    EXPECT_EQ(ext->GetTextureFileName(), "textures\\old.dds");
    EXPECT_FALSE(in->IsTextureExternal());
    ASSERT_TRUE(in->GetPixelData());
    EXPECT_EQ(in->GetPixelData()->GetType().GetTypeName(), "NiPixelData");
    ext->SetExternalTexture("textures\\armor\\new\\iron.tga");
    in->SetExternalTexture("textures\\armor\\new\\iron_g.tga");
    std::vector<uint8_t> after_bytes = WriteNifTree(read, info);

    Ref<NiObject> back = ReadNifTree(after_bytes);
    Ref<NiTexturingProperty> t = read_tex(back);
    EXPECT_EQ(t->GetTexture(0).source->GetTextureFileName(), "textures\\armor\\new\\iron.tga");
    Ref<NiSourceTexture> was_internal = t->GetTexture(2).source;
    EXPECT_TRUE(was_internal->IsTextureExternal());
    EXPECT_EQ(was_internal->GetTextureFileName(), "textures\\armor\\new\\iron_g.tga");
    // After the write, the former internal source points at no pixel data.
    EXPECT_FALSE(was_internal->GetPixelData());
    // Every block but the two source textures is as it was, the pixel data included.
    std::vector<std::vector<uint8_t>> new_blocks = Blocks(back);
    // The block count is unchanged: the NiPixelData block stays in the file even though no source
    // refers to it now.
    ASSERT_EQ(new_blocks.size(), old_blocks.size());
    for (size_t k = 0; k < old_blocks.size(); ++k) {
      if (k != IndexOf(ext) && k != IndexOf(in)) {
        EXPECT_EQ(new_blocks[k], old_blocks[k]) << "block " << k;
      }
    }
    // The node added after the shape is still the root's second child, so the block order held.
    EXPECT_EQ(DynamicCast<NiNode>(back)->GetChildren()[1]->GetName(), "After");
  }
}

// A texturing property made here takes a source texture of a file that was read: the slot is
// kept when the property joins that file and gets its version.
TEST(Edit, NewTexturingPropertyKeepsASourceOfAFileRead) {
  // A property built in memory takes a source from a file that was read, then joins that file as a
  // second textured shape. Slot 2 must still point at that source after the write.
  for (const auto& g : testing::AllGames()) {
    SCOPED_TRACE(g.name);
    Ref<NiNode> built = new NiNode;
    Ref<NiSourceTexture> source = new NiSourceTexture;
    source->SetExternalTexture("textures\\old.dds");
    testing::AddTexturedShape(built, g.version)->SetTexture(0, TexDesc{source});
    NifInfo info;
    Ref<NiObject> root = ReadNifTree(WriteNifTree(built, g.version), &info);
    Ref<NiSourceTexture> read = testing::TexturingOfShape(root, g.version)->GetTexture(0).source;

    Ref<NiTexturingProperty> added = new NiTexturingProperty;
    added->SetTexture(2, TexDesc{read});
    // Before the property joins the file, the slot already holds the very same object that was
    // read.
    EXPECT_TRUE(added->GetTexture(2).source == read);
    testing::AddTexturedShape(DynamicCast<NiNode>(root), g.version, added);
    Ref<NiObject> back = ReadNifTree(WriteNifTree(root, info));
    Ref<NiTexturingProperty> again = testing::TexturingOfShape(back, g.version, 1);
    ASSERT_TRUE(again->GetTexture(2).source);
    EXPECT_EQ(again->GetTexture(2).source->GetTextureFileName(), "textures\\old.dds");
    // Once the property is part of the file and written in its version, it reads back with 7
    // slots.
    EXPECT_EQ(again->GetTextureCount(), 7);
  }
}

// In a version the tables do not describe, a texturing property keeps its slots as they are
// given; a source of another file is refused, and no trace of it is kept.
TEST(Edit, UnreadTexturingPropertyRefusesASourceOfAnotherFile) {
  // WithoutTables gives a file the library reads but cannot describe field by field. A source from
  // a separately read file is set on its texturing property.
  Ref<NiNode> built = new NiNode;
  Ref<NiSourceTexture> source = new NiSourceTexture;
  source->SetExternalTexture("textures\\old.dds");
  testing::AddTexturedShape(built, kFallout3)->SetTexture(0, TexDesc{source});
  const std::vector<uint8_t> file = WriteNifTree(built, kFallout3);
  const std::vector<uint8_t> unread = testing::WithoutTables(file);
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(unread, &info);
  Ref<NiTexturingProperty> tex;
  // Walks the document's blocks in file order; the `!tex` test keeps the first texturing property
  // found.
  for (const auto& block : detail::ImplOf(root.operator->()).doc->blocks) {
    if (!tex) tex = DynamicCast<NiTexturingProperty>(Ref<NiObject>(block.get()));
  }
  ASSERT_TRUE(tex);

  Ref<NiObject> other = ReadNifTree(file);
  Ref<NiSourceTexture> foreign = testing::TexturingOfShape(other, kFallout3)->GetTexture(0).source;
  ASSERT_TRUE(foreign);
  // The refused assignment must throw, and it must leave slot 2 empty rather than half set.
  const std::string e = testing::ErrorOf([&] { tex->SetTexture(2, TexDesc{foreign}); });
  EXPECT_NE(e.find("blocks of two files cannot be mixed"), std::string::npos) << e;
  EXPECT_FALSE(tex->GetTexture(2).source);
  foreign = nullptr;
  // Releasing the last references to the other tree, the slot still reads empty, so nothing of it
  // was held.
  other = nullptr;  // the other file is gone
  EXPECT_FALSE(tex->GetTexture(2).source);
  // The refused edit left nothing to encode, so the written bytes equal the input.
  EXPECT_EQ(WriteNifTree(root, info), unread);
}

// A new block whose values do not fit the layout it is encoded with (a count that comes out
// negative) is named in a NifError, and keeps its values for another try.
TEST(Edit, BlockThatCannotBeEncodedKeepsItsValues) {
  // The block numbers are root 0, the child 1 and the new extra data 2, which is the number the
  // error must name.
  Ref<NiNode> built = new NiNode;
  built->AddChild(new NiNode);
  Ref<NiObject> root = ReadNifTree(testing::WithoutTables(WriteNifTree(built, kFallout3)));
  Ref<NiIntegerExtraData> count = new NiIntegerExtraData;
  count->SetName("Count");
  count->SetData(0xFFFFFFFF);
  DynamicCast<NiNode>(root)->AddExtraData(count, testing::kExtraDataList);

  schema::Registry registry;
  // In the "Signed" layout the integer is an i32 that sizes the Items array. Encoded with it,
  // 0xFFFFFFFF becomes -1, which is a negative count.
  registry.Read("Signed\n  i32 Integer Data\n  u8 Items [Integer Data]\n", 1);
  const auto layout = schema::CompileLayout(registry, kFallout3, "Signed");
  const std::string e = testing::ErrorOf([&] { detail::EncodeAs(count.operator->(), *layout); });
  EXPECT_NE(e.find("block 2 (NiIntegerExtraData)"), std::string::npos) << e;
  EXPECT_NE(e.find("negative count"), std::string::npos) << e;
  // The failed encode left the block's name and value untouched.
  EXPECT_EQ(count->GetName(), "Count");
  EXPECT_EQ(count->GetData(), 0xFFFFFFFFu);
}

// A rename reuses a string entry that another block already uses, and a new name is appended to
// the table. No entry is edited in place, so no other block changes.
TEST(Edit, NamesShareTheStringTableWithoutChangingOtherBlocks) {
  std::vector<uint8_t> before = BuildScene(kSkyrim, false).file;
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(before, &info);
  Ref<NiAVObject> shape = DynamicCast<NiNode>(root)->GetChildren()[0];
  // "After" names another block: the entry is reused, never edited in place.
  shape->SetName("After");
  // The shape's new name is already in the table, so the table is unchanged.
  EXPECT_EQ(HeaderOf(WriteNifTree(root, info)).strings, HeaderOf(before).strings);
  DynamicCast<NiNode>(root)->SetName("Renamed Root");
  std::vector<uint8_t> after = WriteNifTree(root, info);
  std::vector<std::string> strings = HeaderOf(before).strings;
  // "Scene Root" keeps its entry even though no block uses it now; the new name goes at the end.
  strings.push_back("Renamed Root");
  EXPECT_EQ(HeaderOf(after).strings, strings);
  Ref<NiObject> back = ReadNifTree(after);
  EXPECT_EQ(DynamicCast<NiNode>(back)->GetName(), "Renamed Root");
  EXPECT_EQ(DynamicCast<NiNode>(back)->GetChildren()[0]->GetName(), "After");
  EXPECT_EQ(DynamicCast<NiNode>(back)->GetChildren()[1]->GetName(), "After");
}

// An unedited tree written with the info it was read with reproduces its file exactly. The info
// splits the version into its file, user and stream parts.
TEST(Edit, WrittenTreeReadsBackEqual) {
  for (const auto& g : testing::AllGames()) {
    SCOPED_TRACE(g.name);
    std::vector<uint8_t> file = BuildScene(g.version, true).file;
    NifInfo info;
    Ref<NiObject> root = ReadNifTree(file, &info);
    EXPECT_EQ(WriteNifTree(root, info), file);
    EXPECT_EQ(info.version, g.version.file);
    EXPECT_EQ(info.userVersion, g.version.user);
    EXPECT_EQ(info.userVersion2, g.version.stream);
  }
}

}  // namespace
}  // namespace nif
