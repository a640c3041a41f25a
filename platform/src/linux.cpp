// The Windows calls the tool needs, answered from a POSIX system. Paths may use "\" as the
// folder separator, so the same settings files and folder values work on both systems.
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::string ToSystemPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// ---- Directory search ----

// "*" stands for any run of characters, "?" for any one; letters compare without regard to case.
bool MatchesPattern(const char* name, const char* pattern) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != '\0' && FoldCase(*pattern) == FoldCase(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// A search hands out the entries read and sorted when it started.
struct Search {
  std::vector<FindData> entries;
  std::size_t next = 0;
};

// Windows keeps hidden, system, archive and read-only marks that Linux has no bits for; Samba
// and Wine store them in this extended attribute as a hexadecimal text.
constexpr char kDosAttributeName[] = "user.DOSATTRIB";
constexpr std::uint32_t kDosAttributeMask = 0x27;

std::uint32_t StoredDosAttributes(const std::string& path) {
  char text[32] = {};
  ssize_t size = lgetxattr(path.c_str(), kDosAttributeName, text, sizeof(text) - 1);
  if (size < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
  return static_cast<std::uint32_t>(std::strtoul(text + 2, nullptr, 16)) & kDosAttributeMask;
}

std::uint32_t AttributesOf(const std::string& path) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0) return 0;
  std::uint32_t attributes = 0;
  if (S_ISLNK(entry.st_mode)) {
    // A link is reported, never followed: the reparse-point mark keeps a walk out of it.
    struct stat target;
    attributes = kAttributeReparsePoint;
    if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      attributes |= kAttributeDirectory;
    }
    return attributes;
  }
  attributes = S_ISDIR(entry.st_mode) ? kAttributeDirectory : kAttributeArchive;
  if ((entry.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttributeReadOnly;
  return attributes | StoredDosAttributes(path);
}

// ---- The order of a folder's entries ----

// Upper-cases a code point by Unicode's simple case mapping, as the case table of NTFS does;
// without the C.UTF-8 locale only a to z change.
wint_t UpperCase(wint_t code_point) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (code_point < 0x80 || utf8 == locale_t{}) {
    return (code_point >= 'a' && code_point <= 'z') ? code_point - 0x20 : code_point;
  }
  return towupper_l(code_point, utf8);
}

// The name as NTFS compares it: UTF-16 units of its upper-case form. A byte that starts no valid
// UTF-8 character stands for itself.
std::u16string CollationKey(const std::string& name) {
  std::u16string key;
  key.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto lead = static_cast<unsigned char>(name[at]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    char32_t code_point = length == 1   ? lead
                          : length == 2 ? lead & 0x1F
                          : length == 3 ? lead & 0x0F
                                        : lead & 0x07;
    bool valid = length != 0 && at + length <= name.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
      const auto next = static_cast<unsigned char>(name[at + i]);
      valid = (next & 0xC0) == 0x80;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no valid characters.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code_point >= kLeast[length] && code_point <= 0x10FFFF &&
            (code_point < 0xD800 || code_point > 0xDFFF);
    if (!valid) {
      key.push_back(lead);
      ++at;
      continue;
    }
    at += length;
    if (code_point > 0xFFFF) {
      // NTFS upper-cases single UTF-16 units, so a surrogate pair stays as it is.
      code_point -= 0x10000;
      key.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
      key.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
      continue;
    }
    const wint_t upper = UpperCase(static_cast<wint_t>(code_point));
    key.push_back(static_cast<char16_t>(upper <= 0xFFFF ? upper : code_point));
  }
  return key;
}

// NTFS keeps a folder's names sorted by their upper-case form and reports "." and ".." first.
// Names equal but for case, which only Linux can hold, follow their bytes, so the order is total.
void SortAsNtfs(std::vector<FindData>& entries) {
  auto rank = [](const char* name) {
    return std::strcmp(name, ".") == 0 ? 0 : std::strcmp(name, "..") == 0 ? 1 : 2;
  };
  std::vector<std::pair<std::u16string, std::size_t>> keys;
  keys.reserve(entries.size());
  for (std::size_t at = 0; at < entries.size(); ++at) {
    keys.emplace_back(CollationKey(entries[at].cFileName), at);
  }
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const char* a_name = entries[a.second].cFileName;
    const char* b_name = entries[b.second].cFileName;
    if (rank(a_name) != rank(b_name)) return rank(a_name) < rank(b_name);
    if (a.first != b.first) return a.first < b.first;
    return std::strcmp(a_name, b_name) < 0;
  });
  std::vector<FindData> sorted;
  sorted.reserve(entries.size());
  for (const auto& key : keys) sorted.push_back(entries[key.second]);
  entries = std::move(sorted);
}

// The entries of a folder that match the name pattern, in NTFS order; none when the folder
// cannot be read.
std::vector<FindData> ReadMatches(const std::string& folder, const std::string& name_pattern) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::vector<FindData> entries;
  while (dirent* entry = readdir(dir)) {
    // The tool joins paths with "\", so a name holding one would name another file.
    if (std::strchr(entry->d_name, '\\')) continue;
    if (!MatchesPattern(entry->d_name, name_pattern.c_str())) continue;
    FindData& data = entries.emplace_back();
    std::size_t length = std::min(std::strlen(entry->d_name), sizeof(data.cFileName) - 1);
    std::memcpy(data.cFileName, entry->d_name, length);
    data.cFileName[length] = '\0';
    data.dwFileAttributes = AttributesOf(folder + "/" + entry->d_name);
  }
  closedir(dir);
  SortAsNtfs(entries);
  return entries;
}

// ---- Profile files ----

bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1a;
}

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string TrimEnd(std::string text) {
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  return text;
}

// Opens a regular file to read, without waiting: a named pipe would otherwise hold the run until
// someone writes to it. -1 for anything else, with why set to the reason, or left empty when the
// file is missing. size is the file's size.
int OpenRegularFile(const std::string& path, std::optional<std::string>* why, std::size_t* size) {
  int fd = open(ToSystemPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) *why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    *why = "it is a folder";
  } else if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
  } else {
    *size = static_cast<std::size_t>(st.st_size);
    return fd;
  }
  close(fd);
  return -1;
}

// The text of a profile file, read by its size; nothing when it is missing or cannot be read.
std::optional<std::string> ReadProfileFile(const std::string& file) {
  std::optional<std::string> why;
  std::size_t size = 0;
  int fd = OpenRegularFile(file, &why, &size);
  if (fd < 0) return std::nullopt;
  std::string text(size, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  close(fd);
  return text;
}

// The value of a key, or nothing when the file, the section or the key is missing or the key
// line has no "=". Only the first section of a name is searched, and its first key of a name.
std::optional<std::string> FindProfileValue(const std::string& file, const std::string& section,
                                            const std::string& key) {
  std::optional<std::string> text = ReadProfileFile(file);
  if (!text) return std::nullopt;
  // A UTF-8 byte-order mark opens no text of the file; the text after it stays UTF-8.
  if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  std::istringstream in(*text);
  const std::string wanted_section = Trim(section);
  const std::string wanted_key = Trim(key);
  // Lines before the first header belong to a section without a name.
  bool in_section = wanted_section.empty();
  bool section_seen = in_section;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    std::size_t close = line.rfind(']');
    // A "[" without its "]" opens no section: the line is read as a key.
    if (line[0] == '[' && close != std::string::npos) {
      if (in_section) return std::nullopt;
      in_section = !section_seen && EqualNoCase(Trim(line.substr(1, close - 1)), wanted_section);
      section_seen = section_seen || in_section;
      continue;
    }
    if (!in_section) continue;
    std::size_t equals = line.find('=');
    std::string name = Trim(line.substr(0, equals));
    if (!EqualNoCase(name, wanted_key)) continue;
    if (equals == std::string::npos) return std::nullopt;
    return Trim(line.substr(equals + 1));
  }
  return std::nullopt;
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Reads an integer as Windows does: blanks, one sign, then decimal digits, or after "0x", "0o"
// or "0b" digits of that base, up to the first other character; wraps at 32 bits.
std::uint32_t ParseProfileInteger(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint32_t base = 10;
  if (at + 1 < text.size() && text[at] == '0') {
    char prefix = text[at + 1];
    base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
    if (base != 10) at += 2;
  }
  std::uint32_t total = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    std::uint32_t digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                          : (c >= 'a' && c <= 'z') ? c - 'a' + 10
                                                   : 99;
    if (digit >= base) break;
    total = total * base + digit;
  }
  return negative ? 0u - total : total;
}

}  // namespace

FindHandle FindFirstFileA(const char* pattern, FindData* data) {
  std::string text(pattern);
  std::size_t split = text.find_last_of("\\/");
  std::string folder = split == std::string::npos ? std::string(".")
                       : split == 0               ? std::string("/")
                                                  : ToSystemPath(text.substr(0, split));
  std::string name_pattern = split == std::string::npos ? text : text.substr(split + 1);
  std::vector<FindData> entries = ReadMatches(folder, name_pattern);
  if (entries.empty()) return nullptr;
  auto* search = new Search{std::move(entries)};
  FindNextFileA(search, data);
  return search;
}

bool FindNextFileA(FindHandle search, FindData* data) {
  auto* open = static_cast<Search*>(search);
  if (open->next == open->entries.size()) return false;
  *data = open->entries[open->next++];
  return true;
}

void FindClose(FindHandle search) {
  delete static_cast<Search*>(search);
}

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, std::uint32_t size,
                                       const char* file) {
  if (size == 0) return 0;
  std::optional<std::string> value = FindProfileValue(file, section, key);
  std::string text = value ? Unquote(*value) : TrimEnd(default_value ? default_value : "");
  std::size_t length = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<std::uint32_t>(length);
}

std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, int default_value,
                                    const char* file) {
  // Windows reads the value through a text buffer of this size.
  char text[30];
  if (GetPrivateProfileStringA(section, key, "", text, sizeof(text), file) == 0) {
    return static_cast<std::uint32_t>(default_value);
  }
  return ParseProfileInteger(text);
}

std::optional<std::string> UnreadableFile(const char* path) {
  std::optional<std::string> why;
  std::size_t size = 0;
  int fd = OpenRegularFile(path, &why, &size);
  if (fd >= 0) close(fd);
  return why;
}

std::string SystemPath(std::string path) {
  return ToSystemPath(std::move(path));
}

std::string ToolPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::optional<std::string> CurrentDirectory() {
  char* path = getcwd(nullptr, 0);
  if (path == nullptr) return std::nullopt;
  std::string result(path);
  std::free(path);
  return result;
}

void Pause() {
  std::cout << "Press any key to continue . . . " << std::flush;
  char key;
  termios saved;
  bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    // One key press, not a whole line, and without echo, as the Windows prompt takes it.
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ssize_t ignored = read(STDIN_FILENO, &key, 1);
  (void)ignored;
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cout << std::endl;
}

}  // namespace platform
