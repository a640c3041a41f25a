// Prints what the platform layer answers, so one table of cases can check the Linux layer
// against the Windows API run under Wine.
//   platform_probe profile FILE SECTION KEY      the text (default "DEF") and the integer (77)
//   platform_probe find PATTERN                  each entry found: name and attributes
//   platform_probe unreadable FILE               why the file cannot be read, or "-"
//   platform_probe cwd                           the working directory
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "profile" && argc == 5) {
    char text[256];
    platform::GetPrivateProfileStringA(argv[3], argv[4], "DEF", text, sizeof(text), argv[2]);
    unsigned number = platform::GetPrivateProfileIntA(argv[3], argv[4], 77, argv[2]);
    std::printf("[%s] %u\n", text, number);
    return 0;
  }
  if (command == "find" && argc == 3) {
    platform::FindData entry;
    platform::FindHandle search = platform::FindFirstFileA(argv[2], &entry);
    if (search == nullptr) {
      std::printf("no match\n");
      return 0;
    }
    do {
      std::printf("%s 0x%x\n", entry.cFileName, static_cast<unsigned>(entry.dwFileAttributes));
    } while (platform::FindNextFileA(search, &entry));
    platform::FindClose(search);
    return 0;
  }
  if (command == "unreadable" && argc == 3) {
    std::optional<std::string> reason = platform::UnreadableFile(argv[2]);
    std::printf("%s\n", reason ? reason->c_str() : "-");
    return 0;
  }
  if (command == "cwd" && argc == 2) {
    std::optional<std::string> directory = platform::CurrentDirectory();
    std::printf("%s\n", directory ? directory->c_str() : "(unreadable)");
    return 0;
  }
  std::fprintf(
      stderr,
      "usage: platform_probe profile FILE SECTION KEY | find PATTERN | unreadable FILE | cwd\n");
  return 2;
}
