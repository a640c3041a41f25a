#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether a directory entry is a folder to list and descend into: not "." or "..", and marked
// as a folder and nothing else, so hidden, read-only and linked folders are left out together
// with everything below them.
bool IsPlainSubfolder(const std::string& name, std::uint32_t attributes);

// The root (a folder path ending in "\") followed by every plain folder below it, breadth-first,
// each ending in "\". The root comes first even when it does not exist.
std::vector<std::string> CollectFolders(std::string root);

// The entries of each folder whose names match "*" followed by the extension, folder by folder
// in list order, each as the folder path followed by the entry name.
std::vector<std::string> CollectFiles(std::vector<std::string> folders, std::string extension);
