/*
 * String helpers that together build case-blind lookup keys from "\"-separated paths.
 */
#include "base_name.h"

std::string ToLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

std::string FileStem(std::string path) {
  std::size_t separator = path.rfind('\\');
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  // Only the last dot counts: "a.b.dds" gives "a.b".
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}
