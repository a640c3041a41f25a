// The calls behind reading and saving files, on Windows.
#include <windows.h>

#include <algorithm>

#include "file_io.h"

namespace nif::detail::system {
namespace {

HANDLE Win(Handle file) {
  return reinterpret_cast<HANDLE>(file);
}

Handle Ours(HANDLE file) {
  return reinterpret_cast<Handle>(file);
}

// ReadFile and WriteFile take a 32-bit count.
constexpr size_t kMostPerCall = size_t{1} << 30;

}  // namespace

std::string LastError() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return (message.empty() ? "" : message + " ") + "(error " + std::to_string(code) + ")";
}

bool LastErrorIsMissing() {
  const DWORD code = GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool LastErrorIsNameTaken() {
  const DWORD code = GetLastError();
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

Handle OpenToRead(const std::string& path) {
  // Backup semantics opens a folder as well, so that it can be told apart.
  return Ours(CreateFileA(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool Examine(Handle file, Facts* facts) {
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(Win(file));
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
    facts->kind = Kind::kOther;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Win(file), &info)) return false;
  facts->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kFolder : Kind::kRegular;
  facts->size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  facts->links = info.nNumberOfLinks;
  facts->read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

bool MayWrite(const std::string&) {
  return true;
}

int64_t Read(Handle file, uint8_t* data, size_t size) {
  DWORD done = 0;
  if (!ReadFile(Win(file), data, DWORD(std::min(size, kMostPerCall)), &done, nullptr)) return -1;
  return done;
}

Handle CreateNew(const std::string& path, bool) {
  // Not shared until it is closed; the system's own replace call opens it alone.
  return Ours(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

Handle OpenToRewrite(const std::string& path) {
  // Shared for writing, so that another save of the file opens it too and waits for its lock.
  return Ours(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool Lock(Handle file, bool exclusive) {
  OVERLAPPED whole = {};
  return LockFileEx(Win(file), exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD,
                    &whole);
}

bool Unlock(Handle file) {
  OVERLAPPED whole = {};
  return UnlockFileEx(Win(file), 0, MAXDWORD, MAXDWORD, &whole);
}

bool WriteAt(Handle file, uint64_t offset, const uint8_t* data, size_t size) {
  while (size > 0) {
    OVERLAPPED at = {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD done = 0;
    if (!WriteFile(Win(file), data, DWORD(std::min(size, kMostPerCall)), &done, &at)) {
      return false;
    }
    if (done == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    data += done;
    size -= done;
    offset += done;
  }
  return true;
}

bool Truncate(Handle file, uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = LONGLONG(size);
  return SetFilePointerEx(Win(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(Win(file));
}

bool Sync(Handle file) {
  return FlushFileBuffers(Win(file));
}

bool Close(Handle file) {
  return CloseHandle(Win(file));
}

bool CopyFileTraits(Handle old_file, Handle new_file) {
  // The replace call below keeps these as well, and the file's security settings; not every
  // implementation of it does, so the new file gets its attributes and creation time here.
  BY_HANDLE_FILE_INFORMATION old;
  if (!GetFileInformationByHandle(Win(old_file), &old)) return false;
  FILE_BASIC_INFO info = {};
  info.CreationTime.LowPart = old.ftCreationTime.dwLowDateTime;
  info.CreationTime.HighPart = LONG(old.ftCreationTime.dwHighDateTime);
  info.FileAttributes =
      old.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(Win(new_file), FileBasicInfo, &info, sizeof(info));
}

bool Replace(const std::string& path, const std::string& by, bool path_exists) {
  if (!path_exists) return MoveFileExA(by.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
  return ReplaceFileA(path.c_str(), by.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr);
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Remove(const std::string& path) {
  return DeleteFileA(path.c_str());
}

bool SyncFolder(const std::string&) {
  // NTFS journals its folders: a file's name is on the disk once the file is.
  return true;
}

}  // namespace nif::detail::system
