/*
 * Tests the folder-listing helpers. IsPlainSubfolder accepts a name only when the attribute word
 * is exactly 0x10 and the name is neither "." nor "..". A root that does not exist makes
 * CollectFolders return just that root, and CollectFiles then finds nothing.
 */
#include "listing.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(IsPlainSubfolderTest, OnlyTheDirectoryAttributeAlone) {
  struct Case {
    std::string name;
    std::uint32_t attributes;
    bool expected;
  };
  const Case cases[] = {
      {"armor", 0x10, true},
      {".old", 0x10, true},
      {"..x", 0x10, true},
      {".", 0x10, false},
      {"..", 0x10, false},
      {"readonly", 0x11, false},
      {"hidden", 0x12, false},
      {"system", 0x14, false},
      {"archive", 0x30, false},
      {"compressed", 0x810, false},
      {"not indexed", 0x2010, false},
      {"link", 0x410, false},
      {"file", 0x20, false},
      {"plain file", 0x80, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlainSubfolder(c.name, c.attributes), c.expected) << c.name;
  }
}

TEST(CollectFoldersTest, MissingRootGivesTheRootAlone) {
  // The root mixes separators and ends in a backslash, and it must come back unchanged as the only
  // entry.
  const std::string root = "/nonexistent-vornel-folder\\";
  EXPECT_EQ(CollectFolders(root), std::vector<std::string>{root});
  EXPECT_TRUE(CollectFiles(CollectFolders(root), "nif").empty());
}

}  // namespace
