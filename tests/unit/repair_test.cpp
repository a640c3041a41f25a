/*
 * Tests the mesh repair steps. GameOf gives a game name only when the file, user and stream
 * versions all equal one of three version constants. UpdateTextureSet and UpdateSourceTexture
 * rewrite texture references using the lookup index. ProcessMesh leaves untouched any mesh whose
 * object walk grows too large. RewriteTest captures std::cout, loads a two-entry index and sets
 * the shared extension and normal-map globals, restoring them afterwards. WalkLimitTest writes
 * node trees to a temporary file and checks its bytes survive a run.
 */
#include "repair.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "lookup.h"
#include "nif/nif.h"
#include "rewrite.h"
#include "run_state.h"

namespace {

TEST(GameOfTest, AllThreeNumbersMustMatchTheirRow) {
  using nif::kFallout3;
  using nif::kOblivion;
  using nif::kSkyrim;
  const struct {
    nif::NifInfo info;
    std::string game;
  } cases[] = {
      {kFallout3, "Fallout"},
      {kSkyrim, "Skyrim"},
      {kOblivion, "Oblivion"},
      {nif::Version{kSkyrim.file, kFallout3.user, kSkyrim.stream}, ""},
      {nif::Version{kSkyrim.file, kSkyrim.user, kFallout3.stream}, ""},
      {nif::Version{kSkyrim.file, kSkyrim.user, 100}, ""},
      {nif::Version{kOblivion.file, kOblivion.user, 0}, ""},
      {nif::Version{nif::FormatVersion(20, 0, 0, 4), kOblivion.user, kOblivion.stream}, ""},
      {nif::Version{kFallout3.file, kFallout3.user, 0}, ""},
      {nif::NifInfo(), ""},
  };
  // Each case after the first three keeps two numbers of a known constant and changes the third,
  // so a partial match must give an empty name; the default NifInfo matches nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(GameOf(c.info), c.game) << std::hex << c.info.version << " " << std::dec
                                      << c.info.userVersion << " " << c.info.userVersion2;
  }
}

class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::cout.rdbuf(console_.rdbuf());
    // Both entries sit below "Textures\", so lookups of their stems return usable paths starting
    // there.
    SetTextureIndex(
        {"D:\\Data\\Textures\\Armor\\Iron.dds", "D:\\Data\\Textures\\Armor\\Iron_n.dds"});
    InTexturesExtension = ".dds";
    OutTexturesExtension = ".dds";
    Normals = true;
    MeshModified = false;
    MissingTextureLines.clear();
  }
  void TearDown() override {
    std::cout.rdbuf(saved_);
    SetTextureIndex({});
    MissingTextureLines.clear();
    MeshModified = false;
  }

  // Fills slots 0, 1, and so on in order, so n paths give a set whose first n slots hold them.
  static nif::Ref<nif::BSShaderTextureSet> Set(const std::vector<std::string>& paths) {
    nif::Ref<nif::BSShaderTextureSet> set = new nif::BSShaderTextureSet;
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
      set->SetTexture(static_cast<unsigned>(slot), paths[slot]);
    }
    return set;
  }

  static std::vector<std::string> Paths(const nif::Ref<nif::BSShaderTextureSet>& set) {
    std::vector<std::string> paths;
    for (int slot = 0; slot < set->GetTextureCount(); ++slot) {
      paths.push_back(set->GetTexture(static_cast<unsigned>(slot)));
    }
    return paths;
  }

  std::ostringstream console_;
  std::streambuf* saved_ = nullptr;
};

TEST_F(RewriteTest, TextureSetGetsTheFoundPathAndItsNormalMapOnly) {
  const struct {
    const char* name;
    bool normals;
    std::string out_extension;
    std::vector<std::string> before;
    std::vector<std::string> after;
  } cases[] = {
      {"hit",
       true,
       ".dds",
       {"old\\iron.tga", "x", "glow"},
       {"Textures\\Armor\\Iron.dds", "Textures\\Armor\\Iron_n.dds", "glow"}},
      {"hit on a set of one slot grows it",
       true,
       ".dds",
       {"iron"},
       {"Textures\\Armor\\Iron.dds", "Textures\\Armor\\Iron_n.dds"}},
      {"hit with normal maps off empties slot 1",
       false,
       ".dds",
       {"iron", "iron_n.dds", "g"},
       {"Textures\\Armor\\Iron.dds", "", "g"}},
      {"output extension without a dot",
       true,
       "tga",
       {"iron"},
       {"Textures\\Armor\\Irontga", "Textures\\Armor\\Iron_ntga"}},
      {"a normal map found as a texture gets a second _n",
       true,
       ".dds",
       {"IRON_N.dds"},
       {"Textures\\Armor\\Iron_n.dds", "Textures\\Armor\\Iron_n_n.dds"}},
      {"miss with normal maps off changes nothing",
       false,
       ".dds",
       {"steel.dds", "steel_n.dds"},
       {"steel.dds", "steel_n.dds"}},
      {"empty path is a miss", true, ".dds", {"", "n"}, {"", "n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Normals = c.normals;
    OutTexturesExtension = c.out_extension;
    nif::Ref<nif::BSShaderTextureSet> set = Set(c.before);
    // Slot 0 supplies the name. On a hit, slot 0 gets the found path plus the output extension,
    // and slot 1 gets the same path with "_n" added, or an empty string when Normals is off. Later
    // slots stay as they were, and a miss changes nothing.
    UpdateTextureSet(set->GetTexture(0), set);
    EXPECT_EQ(Paths(set), c.after);
  }
}

TEST_F(RewriteTest, SourceTextureBecomesAnExternalReferenceOnlyOnAHit) {
  // The texture starts embedded with pixel data attached, so a hit must switch it to an external
  // name and drop the pixel data.
  nif::Ref<nif::NiSourceTexture> embedded = new nif::NiSourceTexture;
  embedded->SetExternalTexture("iron.dds");
  embedded->SetPixelData(nif::CreateObject("NiPixelData"));
  ASSERT_FALSE(embedded->IsTextureExternal());
  UpdateSourceTexture(embedded->GetTextureFileName(), embedded);
  EXPECT_TRUE(embedded->IsTextureExternal());
  EXPECT_FALSE(embedded->GetPixelData());
  EXPECT_EQ(embedded->GetTextureFileName(), "Textures\\Armor\\Iron.dds");

  nif::Ref<nif::NiSourceTexture> missing = new nif::NiSourceTexture;
  missing->SetExternalTexture("steel.dds");
  missing->SetPixelData(nif::CreateObject("NiPixelData"));
  // A miss keeps the pixel data and the old name and records one missing line naming "steel"
  // without its extension.
  UpdateSourceTexture(missing->GetTextureFileName(), missing);
  EXPECT_FALSE(missing->IsTextureExternal());
  EXPECT_TRUE(missing->GetPixelData());
  EXPECT_EQ(missing->GetTextureFileName(), "steel.dds");
  EXPECT_EQ(MissingTextureLines, std::vector<std::string>{"steel - not found\n"});
}

// A mesh whose walk passes the limit is skipped untouched, and the message says what passed it.
class WalkLimitTest : public RewriteTest {
 protected:
  void ExpectSkippedUntouched(const nif::Ref<nif::NiNode>& root) {
    // Building the file name from the running test's name keeps the two limit tests from sharing
    // one file.
    const std::filesystem::path mesh =
        std::filesystem::temp_directory_path() /
        ("vornel-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         ".nif");
    nif::WriteNifTree(mesh.string(), root, nif::kSkyrim);
    std::ifstream in(mesh, std::ios::binary);
    // The whole file is read before the run so it can be compared byte for byte afterwards.
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    in.close();

    ProcessMesh(mesh.string());

    EXPECT_EQ(console_.str(),
              "more than 100000 objects linked below the mesh's root, each counted once per link; "
              "the mesh is left as it was\n" +
                  mesh.string() + " - Skip\n");
    std::ifstream again(mesh, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
    std::filesystem::remove(mesh);
  }

  // Builds one shape whose lighting shader carries a set naming "iron.dds", which is in the index,
  // so a processed mesh would have something to change.
  static nif::Ref<nif::NiNode> IronShapeNode() {
    nif::Ref<nif::NiTriShape> shape = new nif::NiTriShape;
    nif::Ref<nif::BSLightingShaderProperty> shader = new nif::BSLightingShaderProperty;
    shader->SetTextureSet(Set({"iron.dds"}));
    shape->SetBSProperty(0, shader);
    nif::Ref<nif::NiNode> node = new nif::NiNode;
    node->AddChild(shape);
    return node;
  }
};

// Every node links the next one twice: a small file whose walk would double at every level.
TEST_F(WalkLimitTest, MeshWhoseLinksFanOutIsSkippedUntouched) {
  nif::Ref<nif::NiNode> node = IronShapeNode();
  // Twenty levels, each linking its child twice, give 2^20 = 1048576 paths down to the shape while
  // the file holds only 21 nodes besides the shape's objects.
  for (int level = 0; level < 20; ++level) {
    nif::Ref<nif::NiNode> parent = new nif::NiNode;
    parent->AddChild(node);
    parent->AddChild(node);
    node = parent;
  }
  ExpectSkippedUntouched(node);
}

// Nothing shared: the walk passes the limit by the number of nodes alone.
TEST_F(WalkLimitTest, LongChainOfNodesIsSkippedUntouched) {
  nif::Ref<nif::NiNode> node = IronShapeNode();
  // 200000 single links pass the limit of 100000 with no object reached twice.
  for (int level = 0; level < 200000; ++level) {
    nif::Ref<nif::NiNode> parent = new nif::NiNode;
    parent->AddChild(node);
    node = parent;
  }
  ExpectSkippedUntouched(node);
}

}  // namespace
