// What the tool may ask of the operating system. The calls keep the shape of the Windows API
// they stand for; on Windows they forward to it, elsewhere they give the same answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// One entry reported by a directory search.
struct FindData {
  std::uint32_t dwFileAttributes = 0;
  char cFileName[260] = {};
};

// A running directory search; null when the search failed.
using FindHandle = void*;

// Starts a search with a pattern made of a folder path and a name pattern ("*" and "?" are
// wildcards, letters compare without regard to case). Fills `data` with the first matching
// entry of the folder, "." and ".." included; null when nothing matches or the folder cannot
// be read. Entries come in the order NTFS keeps them: "." and ".." first, then by their
// upper-case form, character by character. Windows reports the order of the volume, which on
// NTFS is that one; elsewhere the entries are sorted so.
FindHandle FindFirstFileA(const char* pattern, FindData* data);
// Fills `data` with the next matching entry; false when there is none.
bool FindNextFileA(FindHandle search, FindData* data);
void FindClose(FindHandle search);

// Reads a key of an INI file into `buffer`, cut to `size` - 1 characters; the default when the
// file, the section or the key is missing. Returns the number of characters copied.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, std::uint32_t size,
                                       const char* file);
// Reads a key of an INI file as an integer; the default when the file, the section or the key
// is missing or the value is empty.
std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, int default_value,
                                    const char* file);

// Why a file that is there cannot be read as a profile file: "it is a folder", "not a regular
// file" (a pipe, a device), or the system's reason (no read rights); nothing when it can be read
// or is missing. The path is taken as the profile functions take it.
std::optional<std::string> UnreadableFile(const char* path);

// A path as the system's own file functions take it: unchanged on Windows; elsewhere every "\"
// becomes "/", since the tool's paths use "\" on every system.
std::string SystemPath(std::string path);
// The inverse: a folder written the system's way, as the tool spells its paths. Unchanged on
// Windows; elsewhere every "/" becomes "\".
std::string ToolPath(std::string path);

// The working directory as the system gives it, of any length; empty when it cannot be read.
std::optional<std::string> CurrentDirectory();

// The command interpreter's "PAUSE": a prompt, then one key press.
void Pause();

}  // namespace platform
