/*
 * Answers the platform calls by handing them to the Win32 API and the C runtime. Paths pass
 * through unchanged, since Windows already takes "\" as the separator. A search handle is the
 * Win32 find handle itself: FindFirstFileA fills the first entry, FindNextFileA each one after,
 * and FindClose releases it. Profile reads go straight to the system's own routines.
 * UnreadableFile tells a missing file, which gets no reason, from one that cannot be opened, is a
 * folder or is no disk file, and gives words for each.
 */
#include <direct.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// Only the attribute bits and the name are kept; the static_assert stops the build if the two name
// buffers ever differ in size, so the memcpy can neither overrun nor cut the name short.
void CopyEntry(const WIN32_FIND_DATAA& found, FindData* data) {
  data->dwFileAttributes = found.dwFileAttributes;
  static_assert(sizeof(data->cFileName) == sizeof(found.cFileName));
  std::memcpy(data->cFileName, found.cFileName, sizeof(data->cFileName));
}

// The system's words for an error code, without the closing period and line end.
std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself and stores its
  // address through the pointer passed in, hence the cast of &text; LocalFree below releases it.
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : std::string();
  ::LocalFree(text);
  while (!message.empty() && std::strchr("\r\n .", message.back()) != nullptr) message.pop_back();
  // A code the system has no words for yields only "(error N)", for example "(error 1234)".
  return (message.empty() ? "" : message + " ") + "(error " + std::to_string(code) + ")";
}

}  // namespace

FindHandle FindFirstFileA(const char* pattern, FindData* data) {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(pattern, &found);
  // A pattern that matches nothing also fails here and gives nullptr, so the caller must not call
  // FindNextFileA or FindClose on it.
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

std::optional<std::string> UnreadableFile(const char* path) {
  // Backup semantics opens a folder as well, so that it can be told apart.
  HANDLE file =
      ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A missing file or folder reports no reason, so the caller can take it as absent rather than
    // unreadable.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return SystemMessage(code);
  }
  std::optional<std::string> reason;
  BY_HANDLE_FILE_INFORMATION info;
  // Pipes and character devices are not disk files and are reported before their attributes are
  // read.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    reason = "not a regular file";
  } else if (!::GetFileInformationByHandle(file, &info)) {
    reason = SystemMessage(::GetLastError());
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = "it is a folder";
  }
  ::CloseHandle(file);
  return reason;
}

std::string SystemPath(std::string path) {
  // Windows takes the tool's "\" paths as they are, so neither conversion changes the text.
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
  // The command prompt's PAUSE prints its own prompt and waits for a key.
  std::system("PAUSE");
}

}  // namespace platform
