// Whole-file reading and replacing, the library's only system-dependent code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nif::detail {

std::vector<uint8_t> LoadFileBytes(const std::string& path);
// Writes bytes to a temporary file beside path, flushes it, then puts it in path's place in one
// step. A link keeps being a link: the file it leads to is replaced. On failure path keeps its
// old content, the temporary file is removed and NifError says why.
void SaveFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace nif::detail
