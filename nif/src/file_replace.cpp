#include "file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nif/nif.h"

#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nif::detail {
namespace {

std::string SystemError() {
  return std::strerror(errno);
}

}  // namespace

std::vector<uint8_t> LoadFileBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw NifError(path + ": cannot open: " + SystemError());
  std::vector<uint8_t> bytes;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0) bytes.reserve(size_t(size));
    std::fseek(f, 0, SEEK_SET);
  }
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw NifError(path + ": cannot read: " + SystemError());
  return bytes;
}

void SaveFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + ".vornel-tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw NifError(path + ": cannot create " + temp + ": " + SystemError());
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
  std::string why = ok ? "" : SystemError();
#ifdef _WIN32
  if (ok && _commit(_fileno(f)) != 0) {
    ok = false;
    why = SystemError();
  }
#else
  if (ok && fsync(fileno(f)) != 0) {
    ok = false;
    why = SystemError();
  }
  struct stat st;
  if (ok && stat(path.c_str(), &st) == 0) fchmod(fileno(f), st.st_mode & 07777);
#endif
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = SystemError();
  }
  if (ok) {
#ifdef _WIN32
    if (!MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ok = false;
      why = "cannot replace the file (error " + std::to_string(GetLastError()) + ")";
    }
#else
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      ok = false;
      why = "cannot replace the file: " + SystemError();
    }
#endif
  }
  if (!ok) {
    std::remove(temp.c_str());
    throw NifError(path + ": not written: " + why);
  }
}

}  // namespace nif::detail
