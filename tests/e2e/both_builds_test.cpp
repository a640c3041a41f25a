// The Linux build and the Windows build under Wine over identical trees: the same console, the
// same log.txt (line ends aside) and the same saved meshes, byte for byte.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "meshes.h"
#include "sandbox.h"

namespace e2e {
namespace {

std::vector<std::uint8_t> Helmet(const std::string& texture) {
  return MeshBytes(Node("BSFadeNode", {SkyrimShape("NiTriShape", Lighting({texture}))}), kSkyrim);
}

// What one build did: "{wd}" stands for the working folder as that build prints it.
struct Outcome {
  std::string console;
  int exit_code = -1;
  std::string log;
  std::map<std::string, std::string> meshes;  // path below the working folder: bytes
  std::map<std::string, std::vector<std::string>> described;  // the same: what it holds
};

// Same-named textures in sibling folders and in names equal but for case; meshes in several
// folders, named in mixed case and with punctuation that sorts around letters and digits.
const std::vector<std::string> kTree = {
    "VornelSettings.ini=[Paths]\nTexturesPath=Data\\Textures\n",
    "Data/Textures/Old/iron.dds",
    "Data/Textures/Armor/Iron.dds",
    "Data/Textures/Clutter/cup.dds",
    "Data/Textures/Clutter/Cup.dds",
};
const std::map<std::string, std::string> kMeshTextures = {
    {"meshes/a_b.nif", "iron.dds"},       {"meshes/a-b.nif", "cup.dds"},
    {"meshes/A.b.nif", "gone.dds"},       {"meshes/a1.nif", "IRON.dds"},
    {"meshes/a10.nif", "Cup.dds"},        {"meshes/a2.nif", "iron.dds"},
    {"meshes/_old/x.nif", "iron.dds"},    {"meshes/Clutter/Mug.NIF", "cup.dds"},
    {"meshes/armor/helm.nif", "iron.dds"}};

Outcome RunOver(Build build) {
  Sandbox sandbox;
  sandbox.MakeTree(kTree);
  for (const auto& [path, texture] : kMeshTextures) {
    std::vector<std::uint8_t> bytes = Helmet(texture);
    WriteFile(sandbox.work() / path, std::string(bytes.begin(), bytes.end()));
  }
  RunResult result = RunProgram(build, ToolPath(build), sandbox, sandbox.work(), {});
  const std::string seen = PathAsSeenBy(build, sandbox.work());
  Outcome outcome;
  outcome.console = ReplaceAll(result.output, seen, "{wd}");
  outcome.exit_code = result.exit_code;
  outcome.log = ReplaceAll(ReadFile(sandbox.work() / "log.txt"), seen, "{wd}");
  outcome.log.erase(std::remove(outcome.log.begin(), outcome.log.end(), '\r'), outcome.log.end());
  for (const auto& [path, texture] : kMeshTextures) {
    outcome.meshes[path] = ReadFile(sandbox.work() / path);
    outcome.described[path] = Describe(sandbox.work() / path);
  }
  return outcome;
}

TEST(BothBuildsTest, SameConsoleLogAndMeshes) {
  RequireBuild(Build::kWindows);
  if (IsSkipped() || HasFailure()) return;

  const Outcome linux_run = RunOver(Build::kLinux);
  const Outcome windows_run = RunOver(Build::kWindows);

  // Textures\Armor before Textures\Old, Cup.dds before cup.dds; "_" after the letters.
  const std::string console =
      "{wd}\\\n"
      "Get all nifs files\n"
      "Models count:9\n"
      "Data\\Textures\\\n"
      "Catch textures\n"
      "Textures count:4\n"
      "{wd}\\meshes\\a-b.nif\ncup - found\n{wd}\\meshes\\a-b.nif - Modified\n"
      "{wd}\\meshes\\A.b.nif\ngone - not found\n{wd}\\meshes\\A.b.nif - Skip\n"
      "{wd}\\meshes\\a1.nif\nIRON - found\n{wd}\\meshes\\a1.nif - Modified\n"
      "{wd}\\meshes\\a10.nif\nCup - found\n{wd}\\meshes\\a10.nif - Modified\n"
      "{wd}\\meshes\\a2.nif\niron - found\n{wd}\\meshes\\a2.nif - Modified\n"
      "{wd}\\meshes\\a_b.nif\niron - found\n{wd}\\meshes\\a_b.nif - Modified\n"
      "{wd}\\meshes\\armor\\helm.nif\niron - found\n{wd}\\meshes\\armor\\helm.nif - Modified\n"
      "{wd}\\meshes\\Clutter\\Mug.NIF\ncup - found\n{wd}\\meshes\\Clutter\\Mug.NIF - Modified\n"
      "{wd}\\meshes\\_old\\x.nif\niron - found\n{wd}\\meshes\\_old\\x.nif - Modified\n";
  EXPECT_EQ(linux_run.console, console);
  EXPECT_EQ(windows_run.console, linux_run.console);
  EXPECT_EQ(linux_run.exit_code, 0);
  EXPECT_EQ(windows_run.exit_code, 0);

  EXPECT_EQ(linux_run.log, "{wd}\\meshes\\A.b.nif - Skip:\ngone - not found\n");
  EXPECT_EQ(windows_run.log, linux_run.log);

  const std::vector<std::string> iron = {
      "BSFadeNode", R"(set Textures\Armor\Iron.dds | Textures\Armor\Iron_n.dds)"};
  const std::vector<std::string> cup = {
      "BSFadeNode", R"(set Textures\Clutter\Cup.dds | Textures\Clutter\Cup_n.dds)"};
  const std::map<std::string, std::vector<std::string>> described = {
      {"meshes/a_b.nif", iron},
      {"meshes/a-b.nif", cup},
      {"meshes/A.b.nif", {"BSFadeNode", "set gone.dds"}},
      {"meshes/a1.nif", iron},
      {"meshes/a10.nif", cup},
      {"meshes/a2.nif", iron},
      {"meshes/_old/x.nif", iron},
      {"meshes/Clutter/Mug.NIF", cup},
      {"meshes/armor/helm.nif", iron}};
  EXPECT_EQ(linux_run.described, described);
  EXPECT_EQ(windows_run.meshes, linux_run.meshes) << "the saved meshes differ";
}

}  // namespace
}  // namespace e2e
