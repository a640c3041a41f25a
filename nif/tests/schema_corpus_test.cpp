// The tables against real meshes: 20.2.0.7 files store each block's size, so every block the
// tables know must walk to exactly that size; Oblivion files store none, so every block must
// walk and the footer must end exactly at the end of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "header.h"
#include "nif/nif.h"
#include "roundtrip_check.h"
#include "schema/schema.h"

namespace nif::schema {
namespace {

namespace fs = std::filesystem;

// The corpus files of folder whose header reads, each with the offset of its first block.
// Files broken on purpose are left to the library's own tests.
template <class Visit>
void ForEachReadableHeader(const char* folder, Visit visit) {
  for (const fs::path& path : nif::testing::MeshesUnder(fs::path(NIF_CORPUS_DIR) / folder)) {
    std::vector<uint8_t> bytes = nif::testing::LoadBytes(path);
    detail::Header h;
    size_t offset;
    try {
      offset = detail::ReadHeader(bytes.data(), bytes.size(), &h);
    } catch (const NifError&) {
      continue;
    }
    visit(path, bytes, h, offset);
  }
}

TEST(SchemaCorpus, EveryKnownBlockOfBethesda20207FilesWalksToItsStoredSize) {
  size_t files = 0, blocks = 0, known = 0;
  std::set<std::string> known_types;
  std::map<std::string, size_t> unknown;
  std::vector<FieldLoc> fields;
  for (const char* folder : {"fallout3", "skyrim", "other"}) {
    ForEachReadableHeader(folder, [&](const fs::path& path, const std::vector<uint8_t>& bytes,
                                      const detail::Header& h, size_t offset) {
      if (h.version.file != FormatVersion(20, 2, 0, 7) || !h.has_block_sizes) return;
      const Schema& schema = Schema::For(h.version);
      if (schema.Types().empty()) return;
      ++files;
      for (size_t i = 0; i < h.num_blocks; ++i) {
        const std::string& type = h.TypeOf(i);
        const uint32_t size = h.block_sizes[i];
        ASSERT_LE(offset + size, bytes.size()) << path;
        ++blocks;
        if (const Layout* layout = schema.Find(type)) {
          ++known;
          known_types.insert(type);
          try {
            size_t walked = Walk(*layout, bytes.data() + offset, size, &fields);
            EXPECT_EQ(walked, size) << path.filename() << " block " << i << " " << type;
          } catch (const WalkError& e) {
            ADD_FAILURE() << path.filename() << " block " << i << " " << type << ": " << e.what();
          }
        } else {
          ++unknown[type];
        }
        offset += size;
      }
    });
  }
  if (files == 0) GTEST_SKIP() << "no corpus at " << NIF_CORPUS_DIR;
  std::cout << "20.2.0.7: " << files << " files, " << known << " of " << blocks
            << " blocks walked, " << known_types.size() << " block types\n";
  for (const auto& [type, count] : unknown)
    std::cout << "  not in the tables: " << type << " (" << count << " blocks)\n";
}

// Files under an Oblivion header that are not Oblivion meshes: they must fail, not misread.
const std::set<std::string> kNotOblivion = {
    "nifs__xtest-2.nif",  // BSFadeNode, BSTriShape: blocks of a later game
};

TEST(SchemaCorpus, EveryOblivionFileWalksBlockByBlockToItsFooter) {
  size_t files = 0, blocks = 0;
  std::set<std::string> types;
  for (const char* folder : {"oblivion", "other"}) {
    ForEachReadableHeader(folder, [&](const fs::path& path, const std::vector<uint8_t>& bytes,
                                      const detail::Header& h, size_t offset) {
      if (h.version != kOblivion) return;
      ++files;
      const Schema& schema = Schema::For(h.version);
      const std::string name = path.filename().string();
      const bool expect_failure = kNotOblivion.count(name) > 0;
      std::string failure;
      for (size_t i = 0; i < h.num_blocks && failure.empty(); ++i) {
        const std::string& type = h.TypeOf(i);
        const Layout* layout = schema.Find(type);
        if (!layout) {
          failure = "block " + std::to_string(i) + ": no table for " + type;
          break;
        }
        try {
          offset += Walk(*layout, bytes.data() + offset, bytes.size() - offset, nullptr);
          ++blocks;
          types.insert(type);
        } catch (const WalkError& e) {
          failure = "block " + std::to_string(i) + " " + type + ": " + e.what();
        }
      }
      if (expect_failure) {
        EXPECT_FALSE(failure.empty()) << name << " was expected to fail";
        return;
      }
      if (!failure.empty()) {
        ADD_FAILURE() << name << ": " << failure;
        return;
      }
      ASSERT_LE(offset + 4, bytes.size()) << name << ": no room for the footer";
      uint32_t roots;
      std::memcpy(&roots, bytes.data() + offset, 4);
      EXPECT_EQ(offset + 4 + 4ull * roots, bytes.size())
          << name << ": footer does not end the file";
    });
  }
  if (files == 0) GTEST_SKIP() << "no corpus at " << NIF_CORPUS_DIR;
  std::cout << "20.0.0.5: " << files << " files, " << blocks << " blocks walked, " << types.size()
            << " block types\n";
}

}  // namespace
}  // namespace nif::schema
