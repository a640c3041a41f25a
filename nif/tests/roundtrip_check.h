// Reads a mesh and writes it back untouched: the bytes must come out the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nif/nif.h"

namespace nif::testing {

struct RoundTrip {
  bool read = false;       // the file read
  bool identical = false;  // and wrote back byte for byte
  std::string root_type;
  NifInfo info;
  std::string error;  // what failed, when something did
};

inline RoundTrip CheckRoundTrip(const std::vector<uint8_t>& bytes, const std::string& name) {
  RoundTrip r;
  try {
    Ref<NiObject> root = ReadNifTree(bytes, &r.info, name);
    r.read = true;
    r.root_type = root->GetType().GetTypeName();
    std::vector<uint8_t> out = WriteNifTree(root, r.info);
    if (out == bytes) {
      r.identical = true;
    } else {
      auto diff = std::mismatch(out.begin(), out.end(), bytes.begin(), bytes.end());
      r.error = name + ": written back differs from byte " +
                std::to_string(diff.first - out.begin()) + " (" + std::to_string(out.size()) +
                " bytes written, " + std::to_string(bytes.size()) + " read)";
    }
  } catch (const NifError& e) {
    r.error = e.what();
  }
  return r;
}

inline std::vector<uint8_t> LoadBytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

// The .nif files under folder, sorted, searched recursively.
inline std::vector<std::filesystem::path> MeshesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code absent;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, absent)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (entry.is_regular_file() && ext == ".nif") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace nif::testing
