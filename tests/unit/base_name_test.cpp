/*
 * Checks two string helpers with table-driven cases and one property. In the cases, ToLower
 * changes only A to Z, and FileStem drops everything up to the last backslash, then the last dot
 * and what follows it. A third test checks that lowering before or after taking the stem gives the
 * same result.
 */
#include "base_name.h"

#include <string>

#include "gtest/gtest.h"

namespace {

struct Case {
  std::string given;
  std::string expected;
};

TEST(ToLowerTest, ChangesOnlyTheLettersAToZ) {
  const Case cases[] = {
      {"", ""},
      {"Textures\\Armor\\IRON_N.DDS", "textures\\armor\\iron_n.dds"},
      {"@[`{", "@[`{"},  // the bytes around both letter ranges
      {"\xC4\xD6\xDC\xC9", "\xC4\xD6\xDC\xC9"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(ToLower(c.given), c.expected) << c.given;
}

TEST(FileStemTest, CutsFolderPartAndLastExtension) {
  const Case cases[] = {
      {"", ""},
      {"iron.dds", "iron"},
      {"textures\\armor\\iron", "iron"},
      {"textures\\a.b.dds", "a.b"},
      {"tex.old\\iron", "iron"},
      {"textures\\armor\\", ""},
      {".dds", ""},
      {"iron.", "iron"},
      {"textures/armor/iron.dds", "textures/armor/iron"},
      {"tex.old/iron", "tex"},
      {"C:iron.dds", "C:iron"},
      {"Textures\\Armor\\Iron_N.DDS", "Iron_N"},
  };
  // Only the backslash splits folders, so in "tex.old/iron" the last dot lies before the slash and
  // the stem is "tex", while "C:iron.dds" keeps its colon.
  for (const Case& c : cases) EXPECT_EQ(FileStem(c.given), c.expected) << c.given;
}

TEST(FileStemTest, CommutesWithToLower) {
  for (const std::string path : {"Tex.OLD\\Iron.DDS", "A.B/C\\D.E.F", "\\.X", "NO_DOT"}) {
    EXPECT_EQ(FileStem(ToLower(path)), ToLower(FileStem(path))) << path;
  }
}

}  // namespace
