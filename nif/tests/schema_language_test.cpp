// The table language on small tables of its own: conditions, counts, names, structs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "schema/compile.h"
#include "schema/registry.h"
#include "schema/schema.h"

namespace nif::schema {
namespace {

// Holds a Registry read from the given table text, and compiles one of its types for a version,
// Oblivion unless another is given. The tests below show that Read accepts tables that only fail
// later, when Compile is called.
struct Table {
  Registry registry;
  explicit Table(const std::string& text) { registry.Read(text, 1); }
  // Gives nullptr when the type has no layout in that version (see
  // VersionConditionsDecideTypesAndFields), and throws std::logic_error when the table is broken.
  std::unique_ptr<Layout> Compile(const char* type, const Version& v = kOblivion) const {
    return CompileLayout(registry, v, type);
  }
};

// Writes the low `width` bytes of each word, lowest byte first. For example, Le({0x0909}) gives 09
// 09 00 00, and Le({0x0102}, 2) gives 02 01; higher bytes past `width` are dropped.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> words, size_t width = 4) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

// Returns the number of bytes the layout consumed, which can be less than bytes.size(). Field
// locations are collected only when `fields` is given.
size_t WalkBytes(const Layout& layout, const std::vector<uint8_t>& bytes,
                 std::vector<FieldLoc>* fields = nullptr) {
  return Walk(layout, bytes.data(), bytes.size(), fields);
}

TEST(SchemaLanguage, AbsentFieldsCountAsZeroAndSharedNamesTakeThePresentOne) {
  Table t(R"(
Root
  u32  Obl Flags          {obl}
  u32  Sky Flags          {sky}
  u32  Mode               {obl}
  u32  Mode               {sky}
  u8   Items [(Obl Flags & 3) | (Sky Flags & 1)]
  u8   Tail [Mode]
)");
  // Oblivion walk: Obl Flags 6, Mode 1, and Sky Flags absent, so (6 & 3) | (0 & 1) = 2 items take
  // 09 09, and Tail [1] takes one zero byte. That is 11 of the 16 bytes.
  auto obl = t.Compile("Root", kOblivion);
  // Obl Flags = 6 gives 2 items; Mode = 1.
  EXPECT_EQ(WalkBytes(*obl, Le({6, 1, 0x0909, 7})), 8u + 2 + 1);
  // Skyrim walk: (0 & 3) | (7 & 1) = 1 item, then Tail [3], so 12 of the 16 bytes. The result is
  // the walk's length, not the buffer's.
  auto sky = t.Compile("Root", kSkyrim);
  // Sky Flags = 7 gives 1 item (Obl Flags absent counts as 0); Mode = 3.
  EXPECT_EQ(WalkBytes(*sky, Le({7, 3, 0, 0})), 8u + 1 + 3);
}

TEST(SchemaLanguage, ExpressionsFollowCPrecedence) {
  struct Case {
    const char* count;
    uint32_t a, b;
    size_t expected;
  } cases[] = {
      {"A | B & 1", 4, 3, 5}, {"(A | B) & 1", 4, 3, 1}, {"A + B * 2", 1, 2, 5},
      {"A - B - 1", 9, 3, 5}, {"A / B", 9, 0, 0},       {"A == 4 && B != 3", 4, 3, 0},
      {"!A + 2", 0, 0, 3},    {"A << B", 1, 3, 8},      {"A > B || A == 1", 1, 5, 1},
      {"A % B", 7, 4, 3},     {"A ^ B", 6, 3, 5},       {"A >= 2 + B", 5, 3, 1},
  };
  // Each case pads the two words with exactly `expected` item bytes, so the walk ends at the
  // buffer's end only if the count evaluates to `expected`. For example, "A | B & 1" with A = 4, B
  // = 3 gives 4 | (3 & 1) = 5, and "A / B" with B = 0 gives 0 items rather than an error.
  for (const Case& c : cases) {
    Table t(std::string("Root\n  u32 A\n  u32 B\n  u8 Items [") + c.count + "]\n");
    auto layout = t.Compile("Root");
    std::vector<uint8_t> bytes = Le({c.a, c.b});
    bytes.resize(bytes.size() + c.expected, 0);
    EXPECT_EQ(WalkBytes(*layout, bytes), bytes.size()) << c.count;
  }
}

// Each table is read without complaint when Table is built, outside EXPECT_THROW; the mistake must
// surface in Compile.
TEST(SchemaLanguage, MistakesInTablesAreFoundWhenTheyAreCompiled) {
  const char* broken[] = {
      "Root\n  u32 Items [Num Items]\n",          // unknown name
      "Root\n  u8 Items [Count]\n  u32 Count\n",  // used before it is read
      "Root\n  u32 A\n  u8 Items [A +]\n",        // malformed expression
      "Root\n  Mystery Thing\n",                  // unknown type
      "Root\n  u32 A {Q > 1}\n",                  // unknown version name
      "Root\n  u32 A {isa(Nothing)}\n",           // unknown type in isa()
      "Root\n  u8 Items [ARG]\n",                 // ARG outside a struct
      "Root\n  ref A\n  u8 Items [A]\n",          // only numbers can be referred to
      "Root\n  ref<Nothing> A\n",                 // a link to an unknown class
      "Root\n  u32<Root> A\n",                    // a class on a field that is not a link
  };
  for (const char* text : broken) {
    Table t(text);
    EXPECT_THROW(t.Compile("Root"), std::logic_error) << text;
  }
  // Read itself refuses a field with no type above it, and a type declared twice.
  Registry r;
  EXPECT_THROW(r.Read("  u32 Orphan\n", 1), std::logic_error);
  EXPECT_THROW(r.Read("A\nA\n", 1), std::logic_error);
}

// The untyped `ref Free` names no class, so Holder gets two targets: Kids, inherited from Base,
// and First.Source, whose class comes from Slot's argument. They are listed in declaration order.
TEST(SchemaLanguage, LinksNameTheClassTheyPointTo) {
  Table t(R"(
struct Slot<T>
  ref<T> Source
  u32  Flags
Base
  ref  Free
  u32  Num Kids
  ref<Base> Kids [Num Kids]
Holder : Base
  Slot<Holder> First
Leaf : Base
  ref<Holder> Up
)");
  auto holder = t.Compile("Holder");
  const std::vector<LinkTarget>& targets = LinkTargets(*holder);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].id, FieldId("Kids"));
  EXPECT_EQ(targets[0].type, "Base");
  EXPECT_EQ(targets[1].id, FieldId("First.Source"));
  EXPECT_EQ(targets[1].type, "Holder");
  // Five words: Free, Num Kids = 1, one Kid, then Slot's Source and Flags, so 20 bytes.
  std::vector<uint8_t> bytes = Le({0xFFFFFFFF, 1, 0, 0xFFFFFFFF, 0});
  EXPECT_EQ(WalkBytes(*holder, bytes), bytes.size());
  // A link may recur when its class is the declaring block's or an ancestor's: a struct's link
  // is declared by the block that holds the struct.
  EXPECT_TRUE(targets[0].recurs);
  EXPECT_TRUE(targets[1].recurs);
  // Leaf's Kids point to Base, an ancestor of Leaf, so they recur. Up points to Holder, which is
  // neither Leaf nor one of its ancestors.
  auto leaf = t.Compile("Leaf");
  ASSERT_EQ(LinkTargets(*leaf).size(), 2u);
  EXPECT_TRUE(LinkTargets(*leaf)[0].recurs);
  EXPECT_FALSE(LinkTargets(*leaf)[1].recurs);
}

// Code outside the tables names the fields it reads; a name no block declares, directly or
// inside a struct it holds, stops the tables from loading.
TEST(SchemaLanguage, FieldPathsReadByNameMustBeDeclared) {
  // Each name is checked against a fresh Registry. "Item.A" is reached through the Pair that Root
  // holds; "A" alone is declared only inside the struct, and "count" differs in case, so both are
  // refused.
  const char* text = "struct Pair\n  u32 A\nRoot\n  u32 Count\n  Pair Item [Count]\n";
  for (const char* known : {"Count", "Item", "Item.A"}) {
    Registry r;
    r.Read(text, 1);
    EXPECT_NO_THROW(r.Check({known})) << known;
  }
  for (const char* unknown : {"Item.B", "A", "count"}) {
    Registry r;
    r.Read(text, 1);
    EXPECT_THROW(r.Check({"Count", unknown}), std::logic_error) << unknown;
  }
}

// Translations: 2 keys with Interpolation 2 turn on Forward and Backward, so each key is 4 + 3 ×
// 12 = 40 bytes. In Scales, the first group has one key of 4 + 4 = 8 bytes; the second has Num
// Keys 0, so no Interpolation is read. The fields are 3 + 3 + 2, each key array as one Bytes run.
TEST(SchemaLanguage, StructsSeeTheirArgumentAndKeysBecomeOneRun) {
  Table t(R"(
struct Key<T>
  f32  Time
  T    Value
  T    Forward          ? ARG == 2
  T    Backward         ? ARG == 2
struct Group<T>
  u32  Num Keys
  u32  Interpolation    ? Num Keys != 0
  Key<T> Keys [Num Keys] @ Interpolation
Root
  Group<vec3> Translations
  Group<f32> Scales [2]
)");
  auto layout = t.Compile("Root");
  std::vector<uint8_t> bytes = Le({2, 2});
  bytes.resize(bytes.size() + 2 * 40, 0);             // two quadratic vec3 keys
  std::vector<uint8_t> scales = Le({1, 1, 0, 0, 0});  // one linear key, then an empty group
  bytes.insert(bytes.end(), scales.begin(), scales.end());
  std::vector<FieldLoc> fields;
  ASSERT_EQ(WalkBytes(*layout, bytes, &fields), bytes.size());
  ASSERT_EQ(fields.size(), 3u + 3 + 2);
  EXPECT_EQ(fields[2].id, FieldId("Translations.Keys"));
  EXPECT_EQ(fields[2].kind, Kind::Bytes);
  EXPECT_EQ(fields[2].elem_size, 40);
  EXPECT_EQ(fields[2].count, 2u);
  EXPECT_EQ(fields[5].id, FieldId("Scales.Keys"));
  EXPECT_EQ(fields[5].elem_size, 8);
  EXPECT_EQ(fields[6].id, FieldId("Scales.Num Keys"));  // second group: no interpolation
  EXPECT_EQ(fields[7].id, FieldId("Scales.Keys"));
  EXPECT_EQ(fields[7].count, 0u);
}

// DefaultBytes gives Single's 6 bytes with its defaults, then a zero Num Pairs. fresh[4] is the
// low byte of Index.
TEST(SchemaLanguage, FixedStructsAreOneRunAndKeepTheirDefaults) {
  Table t(R"(
struct Pair
  f32  Weight = 1.0
  u16  Index = 7
Root
  Pair Single
  u32  Num Pairs
  Pair Pairs [Num Pairs]
)");
  auto layout = t.Compile("Root");
  std::vector<uint8_t> fresh = DefaultBytes(*layout);
  ASSERT_EQ(fresh.size(), 6u + 4);
  float weight;
  std::memcpy(&weight, fresh.data(), 4);
  EXPECT_EQ(weight, 1.0f);
  EXPECT_EQ(fresh[4], 7);

  std::vector<uint8_t> bytes = fresh;
  // Sets Num Pairs to 3 and appends 3 × 6 pair bytes. Single, Num Pairs and Pairs make three
  // fields, since a fixed struct is not split into its members.
  bytes[6] = 3;
  bytes.resize(bytes.size() + 18, 0);
  std::vector<FieldLoc> fields;
  ASSERT_EQ(WalkBytes(*layout, bytes, &fields), bytes.size());
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[2].kind, Kind::Bytes);
  EXPECT_EQ(fields[2].elem_size, 6);
  EXPECT_EQ(fields[2].count, 3u);
}

TEST(SchemaLanguage, JaggedRowsNeedTheirLengths) {
  Table t(R"(
Root
  u16  Rows
  bool Has Lengths
  u16  Lengths [Rows]         ? Has Lengths
  u8   Cells [Rows][Lengths]
)");
  auto layout = t.Compile("Root");
  // Rows 2, Has Lengths 1, Lengths 1 and 2, then 1 + 2 cells: 2 + 1 + 4 + 3 = 10 bytes.
  std::vector<uint8_t> with = {2, 0, 1, 1, 0, 2, 0, 9, 9, 9};
  EXPECT_EQ(WalkBytes(*layout, with), with.size());
  // Lengths are absent and count as zero, so both rows hold no cells.
  std::vector<uint8_t> without = {2, 0, 0};  // no lengths: no cells
  EXPECT_EQ(WalkBytes(*layout, without), without.size());
}

TEST(SchemaLanguage, VersionConditionsDecideTypesAndFields) {
  Table t(R"(
Base
  u32  Shader                {sky && isa(Special)}
  u32  Name
Special : Base
Later : Base                 {fo3 sky}
  u16  Flags                 {BS <= 26}
  u32  Flags                 {BS > 26}
Hidden : Base abstract
Foreign : Base ...
)");
  // Compile yields nullptr here: Later outside its fo3/sky condition, Hidden as abstract, and
  // Foreign as declared with "...".
  EXPECT_EQ(t.Compile("Later", kOblivion), nullptr);
  EXPECT_EQ(t.Compile("Hidden", kSkyrim), nullptr);
  EXPECT_EQ(t.Compile("Foreign", kSkyrim), nullptr);
  // Shader is skipped, since Later is not a Special. Name plus Flags make 8 bytes, so the u32
  // Flags is the one read in Skyrim.
  EXPECT_EQ(WalkBytes(*t.Compile("Later", kSkyrim), Le({0, 0})), 8u);
  EXPECT_EQ(WalkBytes(*t.Compile("Special", kSkyrim), Le({0, 0})), 8u);
  EXPECT_EQ(WalkBytes(*t.Compile("Special", kOblivion), Le({0})), 4u);
}

TEST(SchemaLanguage, UnsupportedPartsStopTheWalk) {
  Table t(R"(
Root
  u32  Kind
  unsupported Nested     ? Kind == 4
)");
  auto layout = t.Compile("Root");
  // Kind 1 leaves the unsupported field out; Kind 4 reaches it and throws.
  EXPECT_EQ(WalkBytes(*layout, Le({1})), 4u);
  EXPECT_THROW(WalkBytes(*layout, Le({4})), WalkError);
}

TEST(SchemaLanguage, NegativeCountsAreErrors) {
  Table t("Root\n  i32 Count\n  u8 Items [Count]\n");
  auto layout = t.Compile("Root");
  try {
    WalkBytes(*layout, Le({0xFFFFFFFF, 0}));
    FAIL() << "no error";
  } catch (const WalkError& e) {
    // The count reads as -1. The error's offset, 4, is just past the count, where the items would
    // start.
    EXPECT_EQ(e.offset(), 4u);
  }
}

TEST(SchemaAncestry, FollowsTheFormatsInheritance) {
  const Schema& sky = Schema::For(kSkyrim);
  EXPECT_EQ(sky.Ancestry("BSFadeNode"),
            (std::vector<std::string_view>{"BSFadeNode", "NiNode", "NiAVObject", "NiObjectNET",
                                           "NiObject"}));
  // A type the tables lack gives a chain of itself alone.
  EXPECT_EQ(sky.Ancestry("NoSuchType"), (std::vector<std::string_view>{"NoSuchType"}));
  // In this version Find has no NiNode layout, yet Ancestry still reaches NiObject, so the
  // inheritance is known apart from the layouts.
  const Schema& other = Schema::For({kSkyrim.file, kSkyrim.user, 100});
  EXPECT_EQ(other.Find("NiNode"), nullptr);
  EXPECT_EQ(other.Ancestry("NiTriShape").back(), "NiObject");
  EXPECT_EQ(other.Ancestry("BSDynamicTriShape")[2], "NiAVObject");  // known only by its parents
  // FieldPath turns a FieldId back into the dotted path it was made from.
  EXPECT_EQ(FieldPath(FieldId("Base Texture.Source")), "Base Texture.Source");
}

}  // namespace
}  // namespace nif::schema
