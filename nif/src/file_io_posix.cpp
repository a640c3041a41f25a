// The calls behind reading and saving files, on a POSIX system.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "file_io.h"

namespace nif::detail::system {
namespace {

int Fd(Handle file) {
  return static_cast<int>(file);
}

// Reads a list of attribute names or an attribute's value, asking its size first. It may grow
// before it is read, which then fails with ERANGE: read again a few times, with more room each
// time (the system holds neither above 64 KiB).
template <class Get>
bool ReadSized(Get get, std::vector<char>* out) {
  size_t room = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = get(nullptr, 0);
    if (size < 0) return false;
    room = std::max(room, static_cast<size_t>(size));
    out->resize(room);
    size = get(out->data(), out->size());
    // Without room the call tells the size again instead of reading.
    if (size >= 0 && static_cast<size_t>(size) <= room) {
      out->resize(static_cast<size_t>(size));
      return true;
    }
    if (size < 0 && errno != ERANGE) return false;
    room = std::max<size_t>(room * 4, 4096);
  }
  errno = ERANGE;
  return false;
}

// Every extended attribute of the old file, as far as the process may read and set them: one in
// a namespace it may not write (trusted, security) stays behind, as a copy by hand would leave it.
bool CopyAttributes(int from, int to) {
  std::vector<char> names;
  if (!ReadSized([from](char* data, size_t size) { return flistxattr(from, data, size); },
                 &names)) {
    return errno == ENOTSUP;
  }
  std::vector<char> value;
  for (const char* name = names.data(); name < names.data() + names.size();
       name += std::strlen(name) + 1) {
    auto get = [from, name](char* data, size_t size) { return fgetxattr(from, name, data, size); };
    if (!ReadSized(get, &value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0 && errno != EPERM &&
        errno != EACCES && errno != ENOTSUP) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string LastError() {
  return std::strerror(errno);
}

bool LastErrorIsMissing() {
  return errno == ENOENT || errno == ENOTDIR;
}

bool LastErrorIsNameTaken() {
  return errno == EEXIST;
}

Handle OpenToRead(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool Examine(Handle file, Facts* facts) {
  struct stat st;
  if (fstat(Fd(file), &st) != 0) return false;
  facts->kind = S_ISREG(st.st_mode)   ? Kind::kRegular
                : S_ISDIR(st.st_mode) ? Kind::kFolder
                                      : Kind::kOther;
  facts->size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
  facts->links = uint32_t(st.st_nlink);
  facts->read_only = (st.st_mode & 0222) == 0;
  return true;
}

bool MayWrite(const std::string& path) {
  return access(path.c_str(), W_OK) == 0;
}

int64_t Read(Handle file, uint8_t* data, size_t size) {
  ssize_t n;
  do {
    n = read(Fd(file), data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

Handle CreateNew(const std::string& path, bool private_file) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
              private_file ? 0600 : 0666);
}

Handle OpenToRewrite(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool Lock(Handle file, bool exclusive) {
  int result;
  do {
    result = flock(Fd(file), exclusive ? LOCK_EX : LOCK_SH);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool Unlock(Handle file) {
  return flock(Fd(file), LOCK_UN) == 0;
}

bool WriteAt(Handle file, uint64_t offset, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = pwrite(Fd(file), data, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
  return true;
}

bool Truncate(Handle file, uint64_t size) {
  return ftruncate(Fd(file), off_t(size)) == 0;
}

bool Sync(Handle file) {
  return fsync(Fd(file)) == 0;
}

bool Close(Handle file) {
  return close(Fd(file)) == 0;
}

bool CopyFileTraits(Handle old_file, Handle new_file) {
  struct stat st;
  if (fstat(Fd(old_file), &st) != 0) return false;
  // Only a privileged process may give a file to another user; others may still give it the
  // group, when they belong to it.
  mode_t mode = st.st_mode & 07777;
  if (fchown(Fd(new_file), st.st_uid, st.st_gid) != 0) {
    if (errno != EPERM) return false;
    if (fchown(Fd(new_file), uid_t(-1), st.st_gid) != 0 && errno != EPERM) return false;
    // The file is now the running user's: it must not run as them.
    mode &= ~mode_t(S_ISUID | S_ISGID);
  }
  // After the owner, which may clear the set-user and set-group bits.
  if (fchmod(Fd(new_file), mode) != 0) return false;
  return CopyAttributes(Fd(old_file), Fd(new_file));
}

bool Replace(const std::string& path, const std::string& by, bool) {
  return rename(by.c_str(), path.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool Remove(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

bool SyncFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  int error = errno;
  close(fd);
  errno = error;
  return synced;
}

}  // namespace nif::detail::system
