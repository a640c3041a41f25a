#include "file_replace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "nif/nif.h"

#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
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
  struct stat st;
  if (fstat(fileno(f), &st) == 0) {
    // A folder named like a mesh opens on some systems; its "size" means nothing.
    if (S_ISDIR(st.st_mode)) {
      std::fclose(f);
      throw NifError(path + ": cannot read: it is a folder");
    }
    if (st.st_size > 0) bytes.reserve(size_t(st.st_size));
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

namespace {

// Where the new content goes: through a link to the file it names, so the link stays a link.
std::string FileBehind(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, error);
  if (error) throw NifError(path + ": not written: the link leads nowhere: " + error.message());
  return target.string();
}

}  // namespace

void SaveFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string target = FileBehind(path);
  struct stat old;
  bool replaces = stat(target.c_str(), &old) == 0;
  // Windows refuses to replace a read-only file; a file without any write permission, or one the
  // user may not write, is treated the same here, though the folder would allow a rename.
  bool read_only = replaces && (old.st_mode & 0222) == 0;
#ifndef _WIN32
  read_only = read_only || (replaces && access(target.c_str(), W_OK) != 0);
#endif
  if (read_only) throw NifError(path + ": not written: the file is read-only");
  std::string temp = target + ".vornel-tmp";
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
  if (ok && replaces) fchmod(fileno(f), old.st_mode & 07777);
#endif
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = SystemError();
  }
  if (ok) {
#ifdef _WIN32
    if (!MoveFileExA(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ok = false;
      why = "cannot replace the file (error " + std::to_string(GetLastError()) + ")";
    }
#else
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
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
