// Whole-file reading and saving, the library's one system-dependent part. The steps are the same
// on every system (file_io.cpp); the calls they are made of differ, and the build takes one of
// file_io_posix.cpp and file_io_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nif::detail {

// Reads a regular file whole. Anything else (a pipe, a device) is refused without waiting on it,
// and the file is read by its size, its header line first: a file that does not start like a
// NIF file costs a few bytes, however large it is. A file with several names waits for a save
// that rewrites it in place.
std::vector<uint8_t> LoadFileBytes(const std::string& path);

// Puts bytes in path's place. The new content goes to a file made beside the old one (never one
// that was there already, nor through a link), is synced, given the old file's owner, mode and
// attributes, and put in its place in one step: a crash at any moment leaves the old content or
// the new one whole. A file with several names (hard links) is rewritten in place instead, so
// that every name shows the new content, under a lock that makes other saves of it wait; a
// synced copy of the old content lies beside it until the new one is on the disk, so a crash
// meanwhile may leave the file torn, with that copy whole beside it. A link keeps being a link:
// the file it leads to is replaced. On failure NifError says why, and no file of the save is
// left, except a copy that holds content that could not be put back.
void SaveFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The calls the steps are made of, one implementation per system. Each reports failure by its
// result; LastError() then tells why, until the next call.
namespace system {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

enum class Kind { kRegular, kFolder, kOther };

struct Facts {
  Kind kind = Kind::kOther;
  uint64_t size = 0;
  uint32_t links = 1;      // names the file has
  bool read_only = false;  // marked so: no write permission at all, or Windows's attribute
};

// The reason of the latest failed call, in the system's words.
std::string LastError();
// Whether that call failed because the file, or a folder on its path, is not there.
bool LastErrorIsMissing();
// Whether that call failed because the name was taken.
bool LastErrorIsNameTaken();

// Opens an existing file, through links, to read it; a pipe does not wait for a writer.
Handle OpenToRead(const std::string& path);
bool Examine(Handle file, Facts* facts);
// Whether the running user may write the file, beyond its read-only mark: on POSIX its
// permissions for that user; Windows has nothing more to tell.
bool MayWrite(const std::string& path);
// Reads up to size bytes from where the last read ended: 0 at the end, -1 on failure.
int64_t Read(Handle file, uint8_t* data, size_t size);

// Makes a new file to write, failing when the name is taken by anything, a link included. A
// private file may be opened by its owner alone until CopyFileTraits gives it the old file's
// rights.
Handle CreateNew(const std::string& path, bool private_file);
// Opens an existing file to read and write, not through a link, and without emptying it.
Handle OpenToRewrite(const std::string& path);
// Waits until the file is locked, shared or exclusive, against the locks others take through
// any open of it, this process's included. The lock ends with Unlock, or when the file closes.
bool Lock(Handle file, bool exclusive);
bool Unlock(Handle file);
bool WriteAt(Handle file, uint64_t offset, const uint8_t* data, size_t size);
bool Truncate(Handle file, uint64_t size);
// Returns once what was written to the file is on the disk.
bool Sync(Handle file);
bool Close(Handle file);
// Gives a new file what belongs to the old one beyond its bytes, as far as the process may: its
// owner, group, mode and extended attributes (POSIX), its attributes and creation time (Windows).
bool CopyFileTraits(Handle old_file, Handle new_file);

// Puts the file at by in path's place; path need not exist.
bool Replace(const std::string& path, const std::string& by, bool path_exists);
bool Exists(const std::string& path);
bool Remove(const std::string& path);
// Returns once the folder's entries (a file just made in it) are on the disk.
bool SyncFolder(const std::string& folder);

}  // namespace system
}  // namespace nif::detail
