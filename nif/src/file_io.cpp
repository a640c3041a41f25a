// The steps of reading and saving a file; the system's calls are in file_io_posix.cpp or
// file_io_windows.cpp.
#include "file_io.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <random>
#include <utility>

#include "header.h"
#include "nif/nif.h"

namespace nif::detail {
namespace {

namespace fs = std::filesystem;

// Closes the file when dropped.
class OpenFile {
 public:
  explicit OpenFile(system::Handle handle) : handle_(handle) {}
  ~OpenFile() {
    if (handle_ != system::kNoHandle) system::Close(handle_);
  }
  OpenFile(OpenFile&& other) noexcept : handle_(std::exchange(other.handle_, system::kNoHandle)) {}
  OpenFile& operator=(OpenFile&&) = delete;

  explicit operator bool() const { return handle_ != system::kNoHandle; }
  system::Handle get() const { return handle_; }
  // A close can be the first to report that written bytes did not reach the disk.
  bool Close() { return system::Close(std::exchange(handle_, system::kNoHandle)); }

 private:
  system::Handle handle_;
};

// Removes a file of the save when dropped, unless it was kept.
class Removal {
 public:
  explicit Removal(std::string path) : path_(std::move(path)) {}
  ~Removal() {
    if (!path_.empty()) system::Remove(path_);
  }
  Removal(const Removal&) = delete;
  Removal& operator=(const Removal&) = delete;

  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// Reads until size bytes are in or the file ends; returns the count read.
size_t ReadUpTo(const OpenFile& file, uint8_t* data, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    int64_t n = system::Read(file.get(), data + done, size - done);
    if (n < 0) throw NifError(path + ": cannot read: " + system::LastError());
    if (n == 0) break;
    done += size_t(n);
  }
  return done;
}

// Where the new content goes: through a link to the file it names, so the link stays a link.
std::string FileBehind(const std::string& path) {
  std::error_code error;
  if (!fs::is_symlink(path, error)) return path;
  fs::path target = fs::canonical(path, error);
  if (error) throw NifError(path + ": not written: the link leads nowhere: " + error.message());
  return target.string();
}

// Names a file of the save beside target: short whatever target's length, ending in neither
// "nif" nor anything a mesh ends in, recognisably ours, and new for each save, so that two
// saves never share one.
std::string NameBeside(const std::string& target, const char* ending) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string name = "vornel-";
  for (int digit = 0; digit < 12; digit += 4) {
    unsigned bits = random();
    for (int at = 0; at < 4; ++at) name += kDigits[(bits >> (4 * at)) & 0xF];
  }
  return (fs::path(target).parent_path() / (name + ending)).string();
}

[[noreturn]] void NotWritten(const std::string& path, const std::string& why) {
  throw NifError(path + ": not written: " + why);
}

// Makes a new file of the save beside target; *name receives its path.
OpenFile CreateBeside(const std::string& path, const std::string& target, const char* ending,
                      bool private_file, std::string* name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    *name = NameBeside(target, ending);
    OpenFile file(system::CreateNew(*name, private_file));
    if (file) return file;
    if (!system::LastErrorIsNameTaken()) {
      NotWritten(path, "cannot create " + *name + ": " + system::LastError());
    }
  }
  NotWritten(path, "cannot create a file beside it: every name tried was taken");
}

void WriteWhole(const std::string& path, const OpenFile& file, const std::string& name,
                const std::vector<uint8_t>& bytes) {
  if (!system::WriteAt(file.get(), 0, bytes.data(), bytes.size())) {
    NotWritten(path, "cannot write " + name + ": " + system::LastError());
  }
  if (!system::Sync(file.get())) {
    NotWritten(path, "cannot write " + name + " to the disk: " + system::LastError());
  }
}

// The new content goes to a file of its own, which then takes the old one's place in one step.
void ReplaceWhole(const std::string& path, const std::string& target, OpenFile old,
                  const std::vector<uint8_t>& bytes) {
  const bool replaces = bool(old);
  std::string temp;
  OpenFile fresh = CreateBeside(path, target, ".tmp", replaces, &temp);
  Removal removal(temp);
  if (replaces && !system::KeepOwnership(old.get(), fresh.get())) {
    NotWritten(path, "cannot give " + temp +
                         " the owner, mode and attributes of the file: " + system::LastError());
  }
  WriteWhole(path, fresh, temp, bytes);
  if (!fresh.Close()) NotWritten(path, "cannot write " + temp + ": " + system::LastError());
  // Windows replaces no file that is open.
  old.Close();
  if (!system::Replace(target, temp, replaces)) {
    const std::string why = system::LastError();
    if (replaces && !system::Exists(target) && system::Exists(temp)) {
      removal.Keep();
      NotWritten(path, "cannot replace the file: " + why + "; its new content is in " + temp);
    }
    NotWritten(path, "cannot replace the file: " + why);
  }
  removal.Keep();
}

// A file with several names is written in place, so that every name shows the new content.
// That takes more than one step, so a synced copy of the old content waits beside the file until
// the new content is on the disk.
void RewriteInPlace(const std::string& path, const std::string& target, OpenFile old,
                    const system::Facts& facts, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> old_bytes(facts.size);
  old_bytes.resize(ReadUpTo(old, old_bytes.data(), old_bytes.size(), path));
  old.Close();

  std::string copy;
  OpenFile backup = CreateBeside(path, target, ".old", true, &copy);
  Removal removal(copy);
  WriteWhole(path, backup, copy, old_bytes);
  if (!backup.Close()) NotWritten(path, "cannot write " + copy + ": " + system::LastError());
  if (!system::SyncFolder(fs::path(copy).parent_path().string())) {
    NotWritten(path, "cannot write " + copy + " to the disk: " + system::LastError());
  }

  OpenFile file(system::OpenToRewrite(target));
  if (!file) NotWritten(path, "cannot open it to write: " + system::LastError());
  auto write = [&file](const std::vector<uint8_t>& content) {
    return system::WriteAt(file.get(), 0, content.data(), content.size()) &&
           system::Truncate(file.get(), content.size()) && system::Sync(file.get());
  };
  if (!write(bytes)) {
    const std::string why = system::LastError();
    if (!write(old_bytes) || !file.Close()) {
      removal.Keep();
      NotWritten(path, "cannot write it: " + why + "; its old content is in " + copy);
    }
    NotWritten(path, "cannot write it: " + why + "; its old content was put back");
  }
  if (!file.Close()) {
    removal.Keep();
    NotWritten(path, "cannot write it: " + system::LastError() + "; its old content is in " + copy);
  }
}

}  // namespace

std::vector<uint8_t> LoadFileBytes(const std::string& path) {
  OpenFile file(system::OpenToRead(path));
  if (!file) throw NifError(path + ": cannot open: " + system::LastError());
  system::Facts facts;
  if (!system::Examine(file.get(), path, &facts)) {
    throw NifError(path + ": cannot read: " + system::LastError());
  }
  // A folder named like a mesh opens on some systems; its "size" means nothing.
  if (facts.kind == system::Kind::kFolder) throw NifError(path + ": cannot read: it is a folder");
  if (facts.kind != system::Kind::kRegular) throw NifError(path + ": not a regular file");
  if (facts.size > std::numeric_limits<size_t>::max() / 2) {
    throw NifError(path + ": cannot read: the file is too large");
  }

  // The size read, never more: a file that grows meanwhile is not followed.
  std::vector<uint8_t> bytes(std::min<uint64_t>(facts.size, kHeaderLineLimit));
  size_t done = ReadUpTo(file, bytes.data(), bytes.size(), path);
  try {
    ReadHeaderLine(bytes.data(), done);
  } catch (const NifError& error) {
    throw NifError(path + ": " + error.what());
  }
  bytes.resize(size_t(facts.size));
  done += ReadUpTo(file, bytes.data() + done, bytes.size() - done, path);
  bytes.resize(done);
  return bytes;
}

void SaveFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string target = FileBehind(path);
  OpenFile old(system::OpenToRead(target));
  system::Facts facts;
  if (!old) {
    if (!system::LastErrorIsMissing()) {
      NotWritten(path, "cannot open it: " + system::LastError());
    }
  } else {
    if (!system::Examine(old.get(), target, &facts)) {
      NotWritten(path, "cannot read it: " + system::LastError());
    }
    if (facts.kind == system::Kind::kFolder) NotWritten(path, "it is a folder");
    if (facts.kind != system::Kind::kRegular) NotWritten(path, "not a regular file");
    // Windows refuses to replace a read-only file; a file without any write permission, or one
    // the user may not write, is treated the same, though the folder would allow a rename.
    if (facts.read_only) NotWritten(path, "the file is read-only");
  }
  if (old && facts.links > 1) {
    RewriteInPlace(path, target, std::move(old), facts, bytes);
  } else {
    ReplaceWhole(path, target, std::move(old), bytes);
  }
}

}  // namespace nif::detail
