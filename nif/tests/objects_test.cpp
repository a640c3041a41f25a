// The calls a texture tool makes, on meshes built here, written and read back.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace nif {
namespace {

using testing::ErrorOf;
using testing::Make;

// Writes root to bytes and reads them straight back, so each test sees only what survives a file.
// Callers pass a game's Version as the info; read_info may be nullptr when the test does not check
// the header.
Ref<NiObject> ReadBack(const Ref<NiObject>& root, const NifInfo& info, NifInfo* read_info) {
  return ReadNifTree(WriteNifTree(root, info), read_info);
}

// Records a failure unless v holds exactly one element. On empty it returns a null Ref, so the
// caller's ASSERT_TRUE stops the test instead of indexing past the end. With several elements it
// still returns the first.
template <class T>
Ref<T> Only(const std::vector<Ref<T>>& v) {
  EXPECT_EQ(v.size(), 1u);
  return v.empty() ? Ref<T>() : v[0];
}

// Tree is BSFadeNode, then NiNode, then NiTriShape. The lighting shader and its two-texture set go
// in shader slot 0, and an alpha property goes in slot 1.
TEST(Objects, SkyrimShapeWithShaderSlots) {
  Ref<BSFadeNode> root = new BSFadeNode;
  root->SetName("Scene Root");
  Ref<NiNode> node = new NiNode;
  root->AddChild(node);
  Ref<NiTriShape> shape = new NiTriShape;
  node->AddChild(shape);
  Ref<BSLightingShaderProperty> lit = new BSLightingShaderProperty;
  Ref<BSShaderTextureSet> set = new BSShaderTextureSet;
  set->SetTexture(0, "textures\\armor\\iron.dds");
  set->SetTexture(1, "textures\\armor\\iron_n.dds");
  lit->SetTextureSet(set);
  shape->SetBSProperty(0, lit);
  shape->SetBSProperty(1, Make<NiProperty>("NiAlphaProperty"));

  NifInfo info;
  // The returned info must carry kSkyrim's file, user and stream versions as version, userVersion
  // and userVersion2.
  Ref<NiObject> back = ReadBack(root, kSkyrim, &info);
  EXPECT_EQ(info.version, kSkyrim.file);
  EXPECT_EQ(info.userVersion, kSkyrim.user);
  EXPECT_EQ(info.userVersion2, kSkyrim.stream);
  EXPECT_EQ(back->GetType().GetTypeName(), "BSFadeNode");
  Ref<BSFadeNode> fade = DynamicCast<BSFadeNode>(back);
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->GetName(), "Scene Root");
  Ref<NiNode> inner = DynamicCast<NiNode>(Only(fade->GetChildren()));
  ASSERT_TRUE(inner);
  Ref<NiGeometry> geometry = DynamicCast<NiGeometry>(Only(inner->GetChildren()));
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->GetType().GetTypeName(), "NiTriShape");
  EXPECT_TRUE(geometry->GetProperties().empty());  // Skyrim shapes have slots, no list

  Ref<NiProperty> slot0 = geometry->GetBSProperty(0);
  ASSERT_TRUE(slot0);
  EXPECT_EQ(slot0->GetType().GetTypeName(), "BSLightingShaderProperty");
  EXPECT_EQ(geometry->GetBSProperty(1)->GetType().GetTypeName(), "NiAlphaProperty");
  // Slots past the two that were filled, and negative slots, give a null Ref rather than an error.
  EXPECT_FALSE(geometry->GetBSProperty(2));
  EXPECT_FALSE(geometry->GetBSProperty(-1));

  Ref<BSShaderTextureSet> textures = DynamicCast<BSLightingShaderProperty>(slot0)->GetTextureSet();
  ASSERT_TRUE(textures);
  EXPECT_EQ(textures->GetTextureCount(), 2);
  EXPECT_EQ(textures->GetTexture(0), "textures\\armor\\iron.dds");
  EXPECT_EQ(textures->GetTexture(1), "textures\\armor\\iron_n.dds");
  // Index 2 is one past the set's count of 2, so it must throw with this message.
  EXPECT_EQ(ErrorOf([&] { textures->GetTexture(2); }), "Invalid Texture Index specified");
}

// Before Skyrim, properties go in the shape's list. The third property links no texture set, to
// check that an absent link reads back as null.
TEST(Objects, Fallout3ShapeWithPropertyList) {
  Ref<BSFadeNode> root = new BSFadeNode;
  Ref<NiTriStrips> strips = new NiTriStrips;
  root->AddChild(strips);
  Ref<BSShaderPPLightingProperty> first = new BSShaderPPLightingProperty;
  Ref<BSShaderTextureSet> set = new BSShaderTextureSet;
  set->SetTexture(0, "textures\\clutter\\cup.dds");
  first->SetTextureSet(set);
  strips->AddProperty(first);
  strips->AddProperty(Make<NiProperty>("NiMaterialProperty"));
  strips->AddProperty(new BSShaderPPLightingProperty);  // links no texture set

  Ref<NiObject> back = ReadBack(root, kFallout3, nullptr);
  Ref<NiAVObject> shape = Only(DynamicCast<NiNode>(back)->GetChildren());
  EXPECT_EQ(shape->GetType().GetTypeName(), "NiTriStrips");
  std::vector<Ref<NiProperty>> props = shape->GetProperties();
  ASSERT_EQ(props.size(), 3u);
  EXPECT_EQ(props[0]->GetType().GetTypeName(), "BSShaderPPLightingProperty");
  EXPECT_EQ(props[1]->GetType().GetTypeName(), "NiMaterialProperty");
  EXPECT_EQ(DynamicCast<BSShaderPPLightingProperty>(props[0])->GetTextureSet()->GetTexture(0),
            "textures\\clutter\\cup.dds");
  EXPECT_FALSE(DynamicCast<BSShaderPPLightingProperty>(props[2])->GetTextureSet());
  EXPECT_FALSE(DynamicCast<NiGeometry>(shape)->GetBSProperty(0));  // no slots before Skyrim
}

// Casts follow the format's inheritance of type names. A sibling type, or a parent cast to its
// child, gives null, and so does a null Ref.
TEST(Objects, DynamicCastFollowsTheFormatsInheritance) {
  Ref<NiObject> multi = CreateObject("BSMultiBoundNode");
  EXPECT_EQ(multi->GetType().GetTypeName(), "BSMultiBoundNode");
  EXPECT_TRUE(DynamicCast<NiNode>(multi));
  EXPECT_TRUE(DynamicCast<NiAVObject>(multi));
  EXPECT_FALSE(DynamicCast<BSFadeNode>(multi));
  EXPECT_FALSE(DynamicCast<NiGeometry>(multi));

  Ref<NiObject> fade = Ref<NiObject>(new BSFadeNode);
  EXPECT_TRUE(DynamicCast<NiNode>(fade));
  EXPECT_FALSE(DynamicCast<NiExtraData>(fade));
  EXPECT_FALSE(DynamicCast<BSFadeNode>(Ref<NiObject>(new NiNode)));
  EXPECT_TRUE(DynamicCast<NiExtraData>(Ref<NiObject>(new BSXFlags)));
  EXPECT_TRUE(DynamicCast<NiTriBasedGeom>(CreateObject("BSSegmentedTriShape")));
  EXPECT_TRUE(DynamicCast<BSShaderProperty>(Ref<NiObject>(new BSShaderPPLightingProperty)));
  EXPECT_TRUE(BSShaderPPLightingProperty::TYPE.IsDerivedType("NiShadeProperty"));
  EXPECT_FALSE(DynamicCast<NiNode>(Ref<NiObject>()));
}

// Oblivion has no BSFadeNode of its own, but the node adds nothing to NiNode, so a file that
// uses one under an Oblivion header still reads and writes.
TEST(Objects, FadeNodeUnderOblivionHeader) {
  Ref<BSFadeNode> root = new BSFadeNode;
  root->AddChild(new NiTriShape);
  NifInfo info;
  Ref<NiObject> back = ReadNifTree(WriteNifTree(root, kOblivion), &info);
  EXPECT_EQ(back->GetType().GetTypeName(), "BSFadeNode");
  EXPECT_EQ(info.version, kOblivion.file);
  EXPECT_EQ(DynamicCast<NiNode>(back)->GetChildren().size(), 1u);
}

// Texturing slots follow the file's order, which differs between Oblivion and later games.
TEST(Objects, TexturingSlotsInFileOrder) {
  // slots are listed in ascending order. slot6_field names the has-flag that slot 6 sets in that
  // game's file.
  struct Case {
    const char* game;
    Version version;
    std::vector<int> slots;
    const char* slot6_field;
  };
  for (const Case& c : {Case{"Oblivion", kOblivion, {0, 3, 6, 9}, "Has Decal 0 Texture"},
                        Case{"Fallout 3", kFallout3, {0, 5, 6, 7, 11}, "Has Normal Texture"},
                        Case{"Skyrim", kSkyrim, {1, 6, 8}, "Has Normal Texture"}}) {
    SCOPED_TRACE(c.game);
    Ref<NiNode> root = new NiNode;
    Ref<NiTexturingProperty> tex = testing::AddTexturedShape(root, c.version);
    for (int slot : c.slots) {
      Ref<NiSourceTexture> source = new NiSourceTexture;
      source->SetExternalTexture("slot" + std::to_string(slot) + ".dds");
      tex->SetTexture(slot, TexDesc{source});
    }
    Ref<NiObject> back = ReadBack(root, c.version, nullptr);
    Ref<NiTexturingProperty> read = testing::TexturingOfShape(back, c.version);
    ASSERT_TRUE(read);
    // The count is at least 7, or one past the highest slot used. Oblivion's last slot is 9,
    // giving 10; Fallout 3's is 11, giving 12; Skyrim's is 8, giving 9.
    EXPECT_EQ(read->GetTextureCount(), std::max(7, c.slots.back() + 1));
    for (int slot = 0; slot < 12; ++slot) {
      // Every slot from 0 to 11 is checked, so a slot that was never set must read back with no
      // source.
      bool set = std::find(c.slots.begin(), c.slots.end(), slot) != c.slots.end();
      TexDesc d = read->GetTexture(slot);
      ASSERT_EQ(bool(d.source), set) << "slot " << slot;
      if (set) {
        EXPECT_EQ(d.source->GetTextureFileName(), "slot" + std::to_string(slot) + ".dds");
      }
    }
    // Slot 6 sets a different flag per game: Oblivion's decal 0 flag, and the normal-texture flag
    // later. The raw field must hold 1.
    if (std::find(c.slots.begin(), c.slots.end(), 6) != c.slots.end()) {
      EXPECT_EQ(detail::GetNumber(read.operator->(), detail::Field(c.slot6_field).id()), 1u);
    }
    // 12 and -1 fall outside the slots, and both must throw the same message.
    EXPECT_EQ(ErrorOf([&] { read->GetTexture(12); }), "Invalid texture requested.");
    EXPECT_EQ(ErrorOf([&] { read->GetTexture(-1); }), "Invalid texture requested.");
  }
}

TEST(Objects, ExtraDataNamesAndValues) {
  // Runs for all three games. kExtraDataList makes AddExtraData store the entries as a list.
  for (const auto& g : testing::AllGames()) {
    SCOPED_TRACE(g.name);
    Ref<NiNode> root = new NiNode;
    root->AddExtraData(testing::NewBsx(0xDEADBEEF), testing::kExtraDataList);
    Ref<NiIntegerExtraData> plain = new NiIntegerExtraData;
    plain->SetName("Count");
    plain->SetData(3);
    root->AddExtraData(plain, testing::kExtraDataList);
    Ref<NiObject> back = ReadBack(root, g.version, nullptr);
    auto extra = DynamicCast<NiObjectNET>(back)->GetExtraData();
    ASSERT_EQ(extra.size(), 2u);
    EXPECT_EQ(extra[0]->GetType().GetTypeName(), "BSXFlags");
    EXPECT_EQ(extra[0]->GetName(), "BSX");
    // BSXFlags reads back as an integer extra data, and its full 32-bit value, high bit included,
    // must survive.
    EXPECT_EQ(DynamicCast<NiIntegerExtraData>(extra[0])->GetData(), 0xDEADBEEFu);
    EXPECT_EQ(extra[1]->GetType().GetTypeName(), "NiIntegerExtraData");
    EXPECT_EQ(extra[1]->GetName(), "Count");
    EXPECT_EQ(DynamicCast<NiIntegerExtraData>(extra[1])->GetData(), 3u);
  }
}

}  // namespace
}  // namespace nif
