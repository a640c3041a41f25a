#include <direct.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

void CopyEntry(const WIN32_FIND_DATAA& found, FindData* data) {
  data->dwFileAttributes = found.dwFileAttributes;
  static_assert(sizeof(data->cFileName) == sizeof(found.cFileName));
  std::memcpy(data->cFileName, found.cFileName, sizeof(data->cFileName));
}

}  // namespace

FindHandle FindFirstFileA(const char* pattern, FindData* data) {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  CopyEntry(found, data);
  return search;
}

bool FindNextFileA(FindHandle search, FindData* data) {
  WIN32_FIND_DATAA found;
  if (!::FindNextFileA(static_cast<HANDLE>(search), &found)) return false;
  CopyEntry(found, data);
  return true;
}

void FindClose(FindHandle search) {
  ::FindClose(static_cast<HANDLE>(search));
}

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, std::uint32_t size,
                                       const char* file) {
  return ::GetPrivateProfileStringA(section, key, default_value, buffer, size, file);
}

std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, int default_value,
                                    const char* file) {
  return ::GetPrivateProfileIntA(section, key, default_value, file);
}

std::string SystemPath(std::string path) {
  return path;
}

std::string ToolPath(std::string path) {
  return path;
}

std::optional<std::string> CurrentDirectory() {
  // A null buffer lets the runtime allocate one as long as the path needs.
  char* path = _getcwd(nullptr, 0);
  if (path == nullptr) return std::nullopt;
  std::string result(path);
  std::free(path);
  return result;
}

void Pause() {
  std::system("PAUSE");
}

}  // namespace platform
