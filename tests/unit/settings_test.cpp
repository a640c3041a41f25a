/*
 * Tests how settings land in the globals of run_state.h. AddFolderSuffix closes a folder with one
 * backslash, and SettleFolder replaces the markers "Error", "0" and the empty string with the
 * working directory. ReadSettings fills every global from VornelSettings.ini in a given folder.
 * Settings snapshots those globals so a whole read compares in one EXPECT_EQ, and its operator<<
 * prints each field on failure. ReadSettingsTest sets every global to a wrong value before each
 * read, so defaults are shown to be set rather than left over.
 */
#include "settings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "gtest/gtest.h"
#include "run_state.h"

namespace {

namespace fs = std::filesystem;

TEST(AddFolderSuffixTest, AppendsOneBackslashToConfiguredFolders) {
  // Only the exact "Error", "0" and empty string are left alone. Other letter case, "00" or a
  // leading space make an ordinary folder. A trailing backslash counts as closed, but a trailing
  // slash does not.
  const std::pair<std::string, std::string> cases[] = {
      {"meshes", "meshes\\"},
      {"D:\\Mod\\meshes\\", "D:\\Mod\\meshes\\"},
      {"C:\\", "C:\\"},
      {"meshes/", "meshes/\\"},
      {"Error", "Error"},
      {"0", "0"},
      {"", ""},
      {"error", "error\\"},
      {"ERROR", "ERROR\\"},
      {"00", "00\\"},
      {"Error\\", "Error\\"},
      {" Error", " Error\\"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(AddFolderSuffix(given), expected) << given;
  }
}

TEST(SettleFolderTest, MarkersBecomeTheWorkingDirectory) {
  struct Case {
    std::string folder;
    std::string working_directory;
    std::string expected;
  };
  // A marker already closed with a backslash no longer counts as a marker and is returned
  // unchanged.
  const Case cases[] = {
      {"Error", "D:\\Mod", "D:\\Mod\\"},
      {"0", "D:\\Mod", "D:\\Mod\\"},
      {"", "D:\\Mod", "D:\\Mod\\"},
      // The root of a drive already ends in a separator; a second one is added all the same.
      {"Error", "C:\\", "C:\\\\"},
      {"error\\", "D:\\Mod", "error\\"},
      {"0\\", "D:\\Mod", "0\\"},
      {"meshes\\", "D:\\Mod", "meshes\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettleFolder(c.folder, c.working_directory), c.expected) << c.folder;
  }
}

struct Settings {
  std::string meshes;
  std::string textures;
  bool generate_bsx;
  std::uint32_t flag;
  std::string in_extension;
  std::string out_extension;
  bool normals;
  bool log;

  bool operator==(const Settings&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Settings& s) {
  return out << "{" << s.meshes << ", " << s.textures << ", " << s.generate_bsx << ", " << s.flag
             << ", " << s.in_extension << ", " << s.out_extension << ", " << s.normals << ", "
             << s.log << "}";
}

Settings Current() {
  return {MeshesPath,          TexturesPath,         GenerateBSXFlags, Flag,
          InTexturesExtension, OutTexturesExtension, Normals,          Log};
}

// Throws rather than returning empty text, so a missing template fails the test instead of passing
// as an empty settings file.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// These are the values when the file or a key is absent. Both folders are "Error", left unclosed
// as markers are. BSX generation is off, Flag is 2, both extensions are ".dds", and Normals and
// Log are on.
const Settings kDefaults = {"Error", "Error", false, 2, ".dds", ".dds", true, true};

class ReadSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps separate test processes from sharing one folder.
    folder_ = fs::temp_directory_path() / ("vornel-settings-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  Settings Read(const std::optional<std::string>& text) {
    // Removing the file first lets a std::nullopt case read with no file at all.
    fs::remove(folder_ / "VornelSettings.ini");
    if (text) std::ofstream(folder_ / "VornelSettings.ini") << *text;
    // Values a previous read left must not survive this one.
    MeshesPath = TexturesPath = InTexturesExtension = OutTexturesExtension = "stale";
    GenerateBSXFlags = Normals = Log = true;
    Flag = 99;
    ReadSettings(folder_.string());
    return Current();
  }

  fs::path folder_;
};

TEST_F(ReadSettingsTest, EachKeyWithItsDefault) {
  struct Case {
    std::string name;
    std::optional<std::string> text;
    Settings expected;
  };
  auto with = [](auto change) {
    Settings s = kDefaults;
    change(s);
    return s;
  };
  // In "switches on", Normals and Log are already on by default, so only generate_bsx differs.
  // Values like "0x100" and "0xFFFFFFFF" show hexadecimal numbers are read.
  const Case cases[] = {
      {"no file", std::nullopt, kDefaults},
      {"the settings file shipped with the tool", FileText(VORNEL_SETTINGS_TEMPLATE), kDefaults},
      {"only Log off", "[Other]\nLog=0\n", with([](Settings& s) { s.log = false; })},
      {"every key",
       "[Paths]\nMeshesPath=D:\\Mod\\meshes\nTexturesPath=D:\\Mod\\textures\\\n"
       "[NifSettings]\nGenerateBSXFlags=1\nFlag=131\n"
       "[Textures]\nInTexturesExtension=.tga\nOutTexturesExtension=.png\nNormals=0\n"
       "[Other]\nLog=1\n",
       {"D:\\Mod\\meshes\\", "D:\\Mod\\textures\\", true, 131, ".tga", ".png", false, true}},
      {"switches on for any number but 0",
       "[NifSettings]\nGenerateBSXFlags=2\n[Textures]\n"
       "Normals=-1\n[Other]\nLog=0x100\n",
       with([](Settings& s) { s.generate_bsx = true; })},
      {"flag value 0 kept", "[NifSettings]\nFlag=0\n", with([](Settings& s) { s.flag = 0; })},
      {"flag value of any size", "[NifSettings]\nFlag=0xFFFFFFFF\n",
       with([](Settings& s) { s.flag = 0xFFFFFFFF; })},
      {"extensions kept as written", "[Textures]\nInTexturesExtension=dds\nOutTexturesExtension=\n",
       with([](Settings& s) {
         s.in_extension = "dds";
         s.out_extension = "";
       })},
      {"markers kept", "[Paths]\nMeshesPath=0\nTexturesPath=Error\n",
       with([](Settings& s) { s.meshes = "0"; })},
      {"long folder cut, then closed", "[Paths]\nMeshesPath=" + std::string(300, 'm') + "\n",
       with([](Settings& s) { s.meshes = std::string(255, 'm') + "\\"; })},
      {"folders written with \"/\" on Linux",
       "[Paths]\nMeshesPath=/home/me/mod/meshes/\nTexturesPath=../mod/textures\n",
       with([](Settings& s) {
         s.meshes = "\\home\\me\\mod\\meshes\\";
         s.textures = "..\\mod\\textures\\";
       })},
      {"255th character a separator", "[Paths]\nMeshesPath=" + std::string(254, 'm') + "\\tail\n",
       with([](Settings& s) { s.meshes = std::string(254, 'm') + "\\"; })},
  };
  // Folders are cut to 255 characters before the closing backslash is added, so a cut ending on a
  // backslash keeps just that one. Slashes become backslashes before the closing step, leaving one
  // trailing separator.
  for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.expected) << c.name;
}

TEST_F(ReadSettingsTest, WorkingDirectoryEndingInSeparatorStillFindsTheFile) {
  std::ofstream(folder_ / "VornelSettings.ini") << "[Other]\nLog=0\n";
  // Log starts on, so the check passes only if the read turns it off.
  Log = true;
  // The file path then holds two separators in a row, which the system reads as one.
  ReadSettings(folder_.string() + "/");
  EXPECT_FALSE(Log);
}

}  // namespace
