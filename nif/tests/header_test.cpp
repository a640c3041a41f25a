#include "header.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bytes.h"
#include "nif/nif.h"

namespace nif::detail {
namespace {

// A Bethesda header as far as its export strings: the line, the versions, the block count.
std::vector<uint8_t> BethesdaHeaderStart(const char* dotted, const Version& v, uint32_t blocks) {
  std::vector<uint8_t> b;
  PutBytes(&b, std::string("Gamebryo File Format, Version ") + dotted + "\n");
  PutU32(&b, v.file);
  PutU8(&b, 1);
  PutU32(&b, v.user);
  PutU32(&b, blocks);
  PutU32(&b, v.stream);
  return b;
}

// A Skyrim-style header with two blocks, two strings and an odd raw type index.
std::vector<uint8_t> SkyrimHeaderBytes() {
  std::vector<uint8_t> b = BethesdaHeaderStart("20.2.0.7", kSkyrim, 2);
  for (const char* s : {"me", "", "tool"}) {
    PutU8(&b, uint8_t(std::string(s).size() + 1));
    PutBytes(&b, s);
    PutU8(&b, 0);
  }
  PutU16(&b, 2);
  PutSizedString(&b, "BSFadeNode");
  PutSizedString(&b, "NiNode");
  PutU16(&b, 0);
  PutU16(&b, 0x8001);  // high bit kept as read
  PutU32(&b, 10);
  PutU32(&b, 20);
  PutU32(&b, 2);
  PutU32(&b, 99);  // max string length as stored, not as computed
  PutSizedString(&b, "Scene Root");
  PutSizedString(&b, "x");
  PutU32(&b, 1);
  PutU32(&b, 7);
  return b;
}

TEST(Header, ReadsEveryFieldAndWritesItBackExactly) {
  std::vector<uint8_t> bytes = SkyrimHeaderBytes();
  Header h;
  size_t end = ReadHeader(bytes.data(), bytes.size(), &h);
  EXPECT_EQ(end, bytes.size());
  EXPECT_EQ(h.header_line, "Gamebryo File Format, Version 20.2.0.7");
  EXPECT_EQ(h.version.file, kSkyrim.file);
  EXPECT_EQ(h.version.user, kSkyrim.user);
  EXPECT_EQ(h.version.stream, kSkyrim.stream);
  EXPECT_EQ(h.author, "me");
  EXPECT_EQ(h.export_script, "tool");
  EXPECT_EQ(h.num_blocks, 2u);
  EXPECT_EQ(h.TypeOf(1), "NiNode");
  EXPECT_EQ(h.block_type_index[1], 0x8001);
  EXPECT_EQ(h.block_sizes, (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(h.strings, (std::vector<std::string>{"Scene Root", "x"}));
  EXPECT_EQ(h.max_string_length, 99u);
  EXPECT_EQ(h.groups, (std::vector<uint32_t>{7}));

  std::vector<uint8_t> out;
  WriteHeader(h, &out);
  EXPECT_EQ(out, bytes);
}

TEST(Header, OblivionHasNoBlockSizesNorStringTable) {
  std::vector<uint8_t> b = BethesdaHeaderStart("20.0.0.5", kOblivion, 1);
  PutU8(&b, 0);  // an export string stored without its NUL
  PutU8(&b, 1);
  PutU8(&b, 0);
  PutU8(&b, 1);
  PutU8(&b, 0);
  PutU16(&b, 1);
  PutSizedString(&b, "NiNode");
  PutU16(&b, 0);
  PutU32(&b, 0);
  Header h;
  EXPECT_EQ(ReadHeader(b.data(), b.size(), &h), b.size());
  EXPECT_FALSE(h.has_block_sizes);
  EXPECT_FALSE(h.has_strings);
  std::vector<uint8_t> out;
  WriteHeader(h, &out);
  EXPECT_EQ(out, b);
}

TEST(Header, MorrowindHeaderHasNoBlockTypes) {
  std::vector<uint8_t> b;
  PutBytes(&b, "NetImmerse File Format, Version 4.0.0.2\n");
  PutU32(&b, FormatVersion(4, 0, 0, 2));
  PutU32(&b, 1);
  PutSizedString(&b, "NiNode");
  Header h;
  EXPECT_EQ(ReadHeader(b.data(), b.size(), &h), b.size() - 10);
  EXPECT_FALSE(h.has_block_types);
  EXPECT_FALSE(h.has_user_version);
}

TEST(Header, BadInputThrowsWithTheOffset) {
  std::vector<uint8_t> good = SkyrimHeaderBytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong magic", {'N', 'S', '\n', 1, 2, 3, 4}, "not a NIF file"});
  cases.push_back({"no version", {}, "no version"});
  PutBytes(&cases.back().bytes, "Gamebryo File Format, Version x\n");
  for (size_t cut : {40, 45, 60, 90, 125}) {
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut),
                     "file ends while reading"});
  }
  std::vector<uint8_t> many = good;
  SetU32(many.data() + 48, 0x7FFFFFFF);  // block count
  cases.push_back({"absurd block count", many, "larger than the file"});
  std::vector<uint8_t> type_index = good;
  type_index[94] = 9;  // first block's type index beyond the two types
  cases.push_back({"type index", type_index, "block types"});
  for (const Case& c : cases) {
    Header h;
    try {
      ReadHeader(c.bytes.data(), c.bytes.size(), &h);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const NifError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// A width known only at run time reads that many bytes, least significant first; any other
// width than a number's is refused rather than read as eight bytes.
TEST(Bytes, RunTimeWidthsReadTheirOwnBytesOnly) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  struct Case {
    size_t width;
    uint64_t value;
  };
  for (const Case& c :
       {Case{1, 0x01}, Case{2, 0x0201}, Case{4, 0x04030201}, Case{8, 0x8807060504030201}}) {
    EXPECT_EQ(GetLE(bytes, c.width), c.value) << c.width;
  }
  for (size_t width : {0, 3, 5, 6, 7, 9})
    EXPECT_THROW(GetLE(bytes, width), std::logic_error) << width;
}

}  // namespace
}  // namespace nif::detail
