/*
 * Tests FindTexture, which looks a name up in the list given to SetTextureIndex and reports
 * through the shared globals of run_state.h. The fixture sends std::cout into a string stream so
 * tests can read what was printed. It resets the globals before every case because they carry over
 * between calls. The cases trace which entry wins, how its path is cut from the first "textures\"
 * on and shortened by the input extension, and how TextureFound, MeshModified and
 * MissingTextureLines change over a run of lookups.
 */
#include "lookup.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base_name.h"
#include "gtest/gtest.h"
#include "run_state.h"

namespace {

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // rdbuf installs the string buffer and returns the previous one, which TearDown puts back so
    // later tests print to the real console.
    saved_ = std::cout.rdbuf(console_.rdbuf());
    Reset();
  }
  void TearDown() override { std::cout.rdbuf(saved_); }

  void Reset() {
    console_.str("");
    InTexturesExtension = ".dds";
    TextureFound = true;  // every lookup must clear it itself
    MeshModified = false;
    MissingTextureLines.clear();
  }

  // Returns only the text printed since the last call and empties the stream, so each check sees
  // just its own lookups.
  std::string Console() {
    std::string text = console_.str();
    console_.str("");
    return text;
  }

  std::ostringstream console_;
  std::streambuf* saved_ = nullptr;
};

struct Case {
  std::string name;
  std::vector<std::string> index;
  std::string in_extension;
  std::string lookup;
  std::string result;  // the found path, or the name after a miss
  bool found;
  std::string console;
};

TEST_F(LookupTest, FirstMatchByBaseNameAndItsPathFromTexturesOn) {
  const std::string kDrive = "D:\\Data\\Textures\\";
  // The extension cases show the cut is by length alone. With "dds", "textures\a.dds" loses three
  // characters and keeps its dot. With 14 characters, the whole 14-character "textures\a.dds"
  // goes, and with 15 nothing is removed.
  const Case cases[] = {
      {"first of equal base names wins, in its own letter case",
       {kDrive + "Armor\\Iron.dds", kDrive + "Old\\iron.dds"},
       ".dds",
       "IRON",
       "Textures\\Armor\\Iron",
       true,
       "IRON - found\n"},
      {"letters outside A to Z keep their case",
       {kDrive + "\xC4rm.dds"},
       ".dds",
       "\xE4rm",
       "\xE4rm",
       false,
       "\xE4rm - not found\n"},
      {"dots in folder names play no part",
       {"D:\\tex.old\\textures\\a.b.dds"},
       ".dds",
       "a.b",
       "textures\\a.b",
       true,
       "a.b - found\n"},
      {"a name holding a separator never matches",
       {kDrive + "iron.dds"},
       ".dds",
       "textures\\iron",
       "textures\\iron",
       false,
       "textures\\iron - not found\n"},
      {"a name holding its extension matches a double extension",
       {kDrive + "iron.dds", kDrive + "iron.dds.dds"},
       ".dds",
       "iron.dds",
       "Textures\\iron.dds",
       true,
       "iron.dds - found\n"},
      {"an empty name matches a file named by its extension alone",
       {kDrive + "a.dds", kDrive + ".dds"},
       ".dds",
       "",
       "Textures\\",
       true,
       " - found\n"},
      {"an empty name otherwise misses",
       {kDrive + "a.dds"},
       ".dds",
       "",
       "",
       false,
       " - not found\n"},
      {"the first textures folder, also ending a longer name",
       {"D:\\MyTextures\\Data\\textures\\a.dds"},
       ".dds",
       "a",
       "Textures\\Data\\textures\\a",
       true,
       "a - found\n"},
      {"as many characters go as the extension has",
       {"D:\\textures\\IRON.DDS"},
       ".dds",
       "iron",
       "textures\\IRON",
       true,
       "iron - found\n"},
      {"an extension without its dot leaves the dot",
       {"D:\\textures\\a.dds"},
       "dds",
       "a",
       "textures\\a.",
       true,
       "a - found\n"},
      {"an empty extension removes nothing",
       {"D:\\textures\\a.dds"},
       "",
       "a",
       "textures\\a.dds",
       true,
       "a - found\n"},
      {"an extension longer than the path removes nothing",
       {"D:\\textures\\a.dds"},
       std::string(15, 'x'),
       "a",
       "textures\\a.dds",
       true,
       "a - found\n"},
      {"an extension as long as the path empties it",
       {"D:\\textures\\a.dds"},
       std::string(14, 'x'),
       "a",
       "",
       true,
       "a - found\n"},
      {"a match outside any textures folder is unusable",
       {"D:\\Art\\iron.dds"},
       ".dds",
       "Iron",
       "Iron",
       false,
       "Iron - found outside any textures folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SetTextureIndex(c.index);
    InTexturesExtension = c.in_extension;
    // The result is the cut path on a usable match, or the lookup name unchanged on a miss or a
    // match outside any textures folder.
    EXPECT_EQ(FindTexture(c.lookup), c.result);
    EXPECT_EQ(TextureFound, c.found);
    // Reset clears MeshModified, and an unusable match leaves it false, so within one case it ends
    // equal to TextureFound.
    EXPECT_EQ(MeshModified, c.found);
    EXPECT_EQ(Console(), c.console);
    // The log names a failed lookup as the console does.
    std::vector<std::string> missing;
    // A miss and a match outside a textures folder each add exactly the line printed for them.
    if (!c.found) missing.push_back(c.console);
    EXPECT_EQ(MissingTextureLines, missing);
  }
}

TEST_F(LookupTest, FlagsAndMissingLinesOverOneMesh) {
  // Only "a" sits under a textures folder, so "B" matches "b.dds" by lowered stem yet gives no
  // usable path.
  SetTextureIndex({"D:\\textures\\a.dds", "D:\\art\\b.dds"});
  FindTexture("a");
  FindTexture("gone");
  EXPECT_FALSE(TextureFound);
  EXPECT_TRUE(MeshModified) << "a miss after a match keeps the mesh modified";
  FindTexture("B");
  EXPECT_TRUE(MeshModified) << "an unusable match keeps the mesh modified";
  FindTexture("gone");
  EXPECT_EQ(
      MissingTextureLines,
      (std::vector<std::string>{"gone - not found\n", "B - found outside any textures folder\n",
                                "gone - not found\n"}));
  EXPECT_EQ(Console(),
            "a - found\ngone - not found\nB - found outside any textures folder\n"
            "gone - not found\n");
}

TEST_F(LookupTest, UnusableMatchLeavesMeshUnmodified) {
  SetTextureIndex({"D:\\art\\b.dds"});
  FindTexture("b");
  EXPECT_FALSE(MeshModified);
}

// The index by base name must give what a walk of the whole list from its start gives.
TEST_F(LookupTest, SameEntryAsAWalkFromTheStart) {
  std::vector<std::string> index;
  const std::string folders[] = {"D:\\Textures\\", "D:\\textures\\A\\", "D:\\TEXTURES\\b.c\\"};
  const std::string names[] = {"Iron", "IRON", "iron.old", "Cup", "cup_n", "x.y", ".", ""};
  // Three rounds repeat every folder and name, the middle one with an upper-case extension, so
  // many entries share each stem and the first must win.
  for (int round = 0; round < 3; ++round) {
    for (const std::string& folder : folders) {
      for (const std::string& name : names) {
        index.push_back(folder + name + (round == 1 ? ".DDS" : ".dds"));
      }
    }
  }
  SetTextureIndex(index);
  // "x" misses because "x.y.dds" has stem "x.y", and "none" matches nothing, so both must come
  // back unchanged.
  for (const std::string lookup : {"iron", "IRON", "iron.old", "CUP", "cup_N", "x", "", "none"}) {
    std::string expected = lookup;
    for (const std::string& path : index) {
      // The reference result is the first entry whose lowered stem equals the lowered name, cut
      // from the first lowered "textures\" and shortened by the four characters of ".dds".
      if (FileStem(ToLower(path)) == ToLower(lookup)) {
        std::string lower = ToLower(path);
        expected = path.substr(lower.find("textures\\"));
        expected.resize(expected.size() - 4);
        break;
      }
    }
    EXPECT_EQ(FindTexture(lookup), expected) << lookup;
  }
}

}  // namespace
