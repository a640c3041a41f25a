/*
 * Walks a folder tree through the platform's search calls: CollectFolders gathers the root and
 * each plain subfolder breadth-first, and CollectFiles lists the matching entries of each folder
 * it is given. Paths are joined with "\" and no separator is added, so every folder path passed in
 * must already end in one. Each search handle is closed once its entries are read.
 */
#include "listing.h"

#include "platform/platform.h"

namespace {

// Appends to `into` the given prefix plus the name of each plain subfolder of `folder`.
void AppendSubfolders(const std::string& folder, const std::string& prefix,
                      std::vector<std::string>& into) {
  platform::FindData entry;
  platform::FindHandle search = platform::FindFirstFileA((folder + "*").c_str(), &entry);
  // An empty or unreadable folder adds nothing and leaves no handle to close.
  if (search == nullptr) return;
  do {
    if (IsPlainSubfolder(entry.cFileName, entry.dwFileAttributes)) {
      into.push_back(prefix + entry.cFileName + "\\");
    }
  } while (platform::FindNextFileA(search, &entry));
  platform::FindClose(search);
}

}  // namespace

bool IsPlainSubfolder(const std::string& name, std::uint32_t attributes) {
  return name != "." && name != ".." && attributes == platform::kAttributeDirectory;
}

std::vector<std::string> CollectFolders(std::string root) {
  // Relative paths below the root; the list grows while it is walked, which makes the walk
  // breadth-first.
  std::vector<std::string> below;
  AppendSubfolders(root, "", below);
  for (std::size_t at = 0; at < below.size(); ++at) {
    // Copied rather than referenced, because the push_back inside the call below can reallocate
    // below and leave a reference dangling.
    const std::string relative = below[at];
    AppendSubfolders(root + relative, relative, below);
  }
  std::vector<std::string> folders;
  folders.reserve(below.size() + 1);
  folders.push_back(root);
  // A root "M\" holding "a\", which holds "b\", gives "M\", "M\a\", "M\a\b\".
  for (const std::string& relative : below) folders.push_back(root + relative);
  return folders;
}

std::vector<std::string> CollectFiles(std::vector<std::string> folders, std::string extension) {
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    platform::FindData entry;
    platform::FindHandle search =
        platform::FindFirstFileA((folder + "*" + extension).c_str(), &entry);
    // A folder with no matching entry is skipped without a handle to close.
    if (search == nullptr) continue;
    do {
      files.push_back(folder + entry.cFileName);
    } while (platform::FindNextFileA(search, &entry));
    platform::FindClose(search);
  }
  return files;
}
