// Checks every mesh under a folder: it must read, and written back untouched, equal its file.
// Usage: nif_roundtrip FOLDER...   Exit code 0 when every mesh passes.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "roundtrip_check.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER...\n";
    return 2;
  }
  size_t passed = 0, failed = 0;
  for (int a = 1; a < argc; ++a) {
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[a], ec)) {
      std::cerr << argv[a] << ": not a folder\n";
      return 2;
    }
    for (const auto& path : nif::testing::MeshesUnder(argv[a])) {
      nif::testing::RoundTrip r =
          nif::testing::CheckRoundTrip(nif::testing::LoadBytes(path), path.string());
      if (r.identical) {
        ++passed;
      } else {
        ++failed;
        std::cout << "FAIL " << r.error << "\n";
      }
    }
  }
  std::cout << passed << " meshes identical, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
