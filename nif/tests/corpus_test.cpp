// Real meshes of the corpus folder: they read, and written back untouched equal their files.
#include <gtest/gtest.h>

#include "header.h"
#include "roundtrip_check.h"
#include "schema/schema.h"

namespace nif {
namespace {

namespace fs = std::filesystem;

fs::path CorpusFolder(const char* name) {
  return fs::path(NIF_CORPUS_DIR) / name;
}

class CorpusRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusRoundTrip, EveryMeshIsWrittenBackByteForByte) {
  fs::path folder = CorpusFolder(GetParam());
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is absent";
  size_t count = 0, bytes = 0;
  for (const fs::path& p : testing::MeshesUnder(folder)) {
    std::vector<uint8_t> data = testing::LoadBytes(p);
    testing::RoundTrip r = testing::CheckRoundTrip(data, p.filename().string());
    EXPECT_TRUE(r.identical) << r.error;
    ++count;
    bytes += data.size();
  }
  EXPECT_GT(count, 0u);
  std::cout << GetParam() << ": " << count << " meshes, " << bytes << " bytes\n";
}

INSTANTIATE_TEST_SUITE_P(Games, CorpusRoundTrip, ::testing::Values("fallout3", "skyrim"));

// Oblivion files store no block sizes, so every block is parsed. A file whose header lists a
// type that Oblivion files cannot hold (a later game's blocks under an Oblivion header) must
// fail, naming that type; every other file is written back byte for byte.
TEST(Corpus, OblivionMeshesAreWrittenBackByteForByte) {
  fs::path folder = CorpusFolder("oblivion");
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is absent";
  const schema::Schema& oblivion = schema::Schema::For(kOblivion);
  size_t identical = 0, foreign = 0;
  for (const fs::path& p : testing::MeshesUnder(folder)) {
    std::vector<uint8_t> data = testing::LoadBytes(p);
    detail::Header h;
    detail::ReadHeader(data.data(), data.size(), &h);
    if (h.version != kOblivion) continue;
    std::string unknown;
    for (const std::string& type : h.block_types) {
      if (!oblivion.Find(type) && unknown.empty()) unknown = type;
    }
    testing::RoundTrip r = testing::CheckRoundTrip(data, p.filename().string());
    if (unknown.empty()) {
      EXPECT_TRUE(r.identical) << r.error;
      identical += r.identical;
    } else {
      ++foreign;
      EXPECT_FALSE(r.read) << p;
      EXPECT_NE(r.error.find("of type " + unknown), std::string::npos) << r.error;
    }
  }
  EXPECT_GT(identical, 0u);
  std::cout << "oblivion: " << identical << " meshes identical, " << foreign
            << " with blocks of another game refused\n";
}

// Other versions: each file names its root and version, or fails with a clear error.
TEST(Corpus, OtherVersionsNameTheirRootOrFailClearly) {
  fs::path folder = CorpusFolder("other");
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is absent";
  size_t named = 0, refused = 0, identical = 0;
  for (const fs::path& p : testing::MeshesUnder(folder)) {
    std::vector<uint8_t> data = testing::LoadBytes(p);
    testing::RoundTrip r = testing::CheckRoundTrip(data, p.filename().string());
    if (r.read) {
      ++named;
      EXPECT_FALSE(r.root_type.empty()) << p;
      EXPECT_NE(r.info.version, 0u) << p;
      if (r.identical) ++identical;
    } else {
      ++refused;
      EXPECT_NE(r.error.find(p.filename().string()), std::string::npos) << r.error;
    }
  }
  std::cout << "other: " << named << " name their root (" << identical
            << " also written back byte for byte), " << refused << " refused\n";
}

}  // namespace
}  // namespace nif
