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
  ~OpenFile() { Close(); }
  OpenFile(OpenFile&& other) noexcept
      : handle_(std::exchange(other.handle_, system::kNoHandle)),
        locked_(std::exchange(other.locked_, false)) {}
  OpenFile& operator=(OpenFile&&) = delete;

  explicit operator bool() const { return handle_ != system::kNoHandle; }
  system::Handle get() const { return handle_; }
  // Held until the file is closed.
  bool Lock(bool exclusive) { return locked_ = system::Lock(handle_, exclusive); }
  // A close can be the first to report that written bytes did not reach the disk.
  bool Close() {
    if (handle_ == system::kNoHandle) return true;
    // Windows frees the locks of a closed file only some time later.
    if (std::exchange(locked_, false)) system::Unlock(handle_);
    return system::Close(std::exchange(handle_, system::kNoHandle));
  }

 private:
  system::Handle handle_;
  bool locked_ = false;
};

// A file the save made beside the old one: closed and removed when dropped, unless kept. Closed
// first, since Windows removes no file that is open.
class SaveFile {
 public:
  SaveFile(std::string name, OpenFile file) : name_(std::move(name)), file_(std::move(file)) {}
  ~SaveFile() {
    if (file_) file_.Close();
    if (!kept_) system::Remove(name_);
  }
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  const std::string& name() const { return name_; }
  OpenFile& file() { return file_; }
  void Keep() { kept_ = true; }

 private:
  std::string name_;
  OpenFile file_;
  bool kept_ = false;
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

// The facts of a file opened to be read or saved whole, which must be a regular file: a folder
// named like a mesh opens on some systems, and its "size" means nothing. A NifError starts with
// failed: "<path>: " or "<path>: not written: ".
system::Facts ExamineRegular(const OpenFile& file, const std::string& failed) {
  system::Facts facts;
  if (!system::Examine(file.get(), &facts)) {
    throw NifError(failed + "cannot read: " + system::LastError());
  }
  if (facts.kind == system::Kind::kFolder) throw NifError(failed + "cannot read: it is a folder");
  if (facts.kind != system::Kind::kRegular) throw NifError(failed + "not a regular file");
  return facts;
}

[[noreturn]] void NotWritten(const std::string& path, const std::string& why) {
  throw NifError(path + ": not written: " + why);
}

// Makes a new file of the save beside target.
SaveFile CreateBeside(const std::string& path, const std::string& target, const char* ending,
                      bool private_file) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = NameBeside(target, ending);
    OpenFile file(system::CreateNew(name, private_file));
    if (file) return SaveFile(std::move(name), std::move(file));
    if (!system::LastErrorIsNameTaken()) {
      NotWritten(path, "cannot create " + name + ": " + system::LastError());
    }
  }
  NotWritten(path, "cannot create a file beside it: every name tried was taken");
}

// Gives a file of the save what belongs to the file beyond its bytes.
void GiveFileTraits(const std::string& path, const OpenFile& file, SaveFile& made) {
  if (!system::CopyFileTraits(file.get(), made.file().get())) {
    NotWritten(path, "cannot give " + made.name() +
                         " the owner, mode and attributes of the file: " + system::LastError());
  }
}

// Writes bytes to a file of the save and syncs it, then closes it.
void WriteWhole(const std::string& path, SaveFile& file, const std::vector<uint8_t>& bytes) {
  if (!system::WriteAt(file.file().get(), 0, bytes.data(), bytes.size())) {
    NotWritten(path, "cannot write " + file.name() + ": " + system::LastError());
  }
  if (!system::Sync(file.file().get())) {
    NotWritten(path, "cannot write " + file.name() + " to the disk: " + system::LastError());
  }
  if (!file.file().Close()) {
    NotWritten(path, "cannot write " + file.name() + ": " + system::LastError());
  }
}

// The new content goes to a file of its own, which then takes the old one's place in one step.
void ReplaceWhole(const std::string& path, const std::string& target, OpenFile old,
                  const std::vector<uint8_t>& bytes) {
  const bool replaces = bool(old);
  SaveFile fresh = CreateBeside(path, target, ".tmp", replaces);
  if (replaces) GiveFileTraits(path, old, fresh);
  WriteWhole(path, fresh, bytes);
  // Windows replaces no file that is open.
  old.Close();
  if (!system::Replace(target, fresh.name(), replaces)) {
    const std::string why = system::LastError();
    if (replaces && !system::Exists(target) && system::Exists(fresh.name())) {
      fresh.Keep();
      NotWritten(path,
                 "cannot replace the file: " + why + "; its new content is in " + fresh.name());
    }
    NotWritten(path, "cannot replace the file: " + why);
  }
  fresh.Keep();
}

// A file with several names is written in place, so that every name shows the new content.
// That takes more than one step, so a synced copy of the old content waits beside the file until
// the new content is on the disk; and a lock keeps another save of the file, under any of its
// names, from reading or writing it meanwhile.
void RewriteInPlace(const std::string& path, const std::string& target,
                    const std::vector<uint8_t>& bytes) {
  OpenFile file(system::OpenToRewrite(target));
  if (!file) NotWritten(path, "cannot open it to write: " + system::LastError());
  if (!file.Lock(true)) NotWritten(path, "cannot lock it: " + system::LastError());
  // Read under the lock: the content the save before this one left.
  const system::Facts facts = ExamineRegular(file, path + ": not written: ");
  std::vector<uint8_t> old_bytes(size_t(facts.size));
  old_bytes.resize(ReadUpTo(file, old_bytes.data(), old_bytes.size(), path));

  // A copy left by a crash is the owner's to put back.
  SaveFile copy = CreateBeside(path, target, ".old", true);
  GiveFileTraits(path, file, copy);
  WriteWhole(path, copy, old_bytes);
  if (!system::SyncFolder(fs::path(copy.name()).parent_path().string())) {
    NotWritten(path, "cannot write " + copy.name() + " to the disk: " + system::LastError());
  }

  auto write = [&file](const std::vector<uint8_t>& content) {
    return system::WriteAt(file.get(), 0, content.data(), content.size()) &&
           system::Truncate(file.get(), content.size()) && system::Sync(file.get());
  };
  if (!write(bytes)) {
    const std::string why = system::LastError();
    if (!write(old_bytes) || !file.Close()) {
      copy.Keep();
      NotWritten(path, "cannot write it: " + why + "; its old content is in " + copy.name());
    }
    NotWritten(path, "cannot write it: " + why + "; its old content was put back");
  }
  if (!file.Close()) {
    copy.Keep();
    NotWritten(
        path, "cannot write it: " + system::LastError() + "; its old content is in " + copy.name());
  }
}

}  // namespace

std::vector<uint8_t> LoadFileBytes(const std::string& path) {
  OpenFile file(system::OpenToRead(path));
  if (!file) throw NifError(path + ": cannot open: " + system::LastError());
  system::Facts facts = ExamineRegular(file, path + ": ");
  // A file with several names is rewritten in place: wait for such a save to end, and take the
  // size it left.
  if (facts.links > 1) {
    if (!file.Lock(false)) throw NifError(path + ": cannot read: " + system::LastError());
    facts = ExamineRegular(file, path + ": ");
  }
  if (facts.size > std::numeric_limits<size_t>::max() / 2) {
    throw NifError(path + ": cannot read: the file is too large");
  }

  // The header line first, then the rest up to the size, never more: a file that grows meanwhile
  // is not followed. Read through a buffer, as a vector would first fill its whole length.
  uint8_t chunk[1 << 16];
  size_t done =
      ReadUpTo(file, chunk, size_t(std::min<uint64_t>(facts.size, kHeaderLineLimit)), path);
  try {
    ReadHeaderLine(chunk, done);
  } catch (const NifError& error) {
    throw NifError(path + ": " + error.what());
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(facts.size));
  bytes.insert(bytes.end(), chunk, chunk + done);
  while (bytes.size() < facts.size) {
    size_t n = ReadUpTo(file, chunk,
                        size_t(std::min<uint64_t>(sizeof chunk, facts.size - bytes.size())), path);
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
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
    facts = ExamineRegular(old, path + ": not written: ");
    // Windows refuses to replace a read-only file; a file without any write permission, or one
    // the user may not write, is treated the same, though the folder would allow a rename.
    if (facts.read_only || !system::MayWrite(target)) NotWritten(path, "the file is read-only");
  }
  if (old && facts.links > 1) {
    old.Close();
    RewriteInPlace(path, target, bytes);
  } else {
    ReplaceWhole(path, target, std::move(old), bytes);
  }
}

}  // namespace nif::detail
