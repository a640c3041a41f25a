// The built tool, run in throw-away folders: console, exit code and files, one table of cases
// for the Linux build and the Windows build under Wine.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "meshes.h"
#include "sandbox.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// One row of the table: the test body reads each field once, to build the tree, write the settings
// file, start the tool and check what it printed.
struct RunCase {
  // Handed with the whole table to CaseName when the suite is instantiated.
  std::string name;
  // Entries that Sandbox::MakeTree creates below the work folder; a "path=content" entry writes
  // that content, as the settings file is written further down.
  std::vector<std::string> tree;
  // With std::nullopt the test writes no settings file; otherwise the text is written after
  // substitution into the folder the tool runs in, not the tree's top.
  std::optional<std::string> settings;  // VornelSettings.ini; "{wd}" is the working directory
  // Before the pause prompt; "{wd}" as above, "{wd-as-read}" the same folder as the tool reads a
  // folder value (on Linux every "/" read as "\").
  std::vector<std::string> console;
  // Compared as is with the tool's exit code: the cases use 0 for a full run and 1 where the tool
  // stops on an error line.
  int exit_code;
  // Passed to the tool unchanged; empty by default.
  std::vector<std::string> arguments = {};
  // Runs in this folder below the tree instead of the tree's top.
  std::string working_folder = "";
  // Forwarded to RunProgram as remove_working_directory; only the "gone" case sets it, together
  // with working_folder.
  bool remove_working_folder = false;
  // Runs as a user without our rights (Linux only; needs root).
  bool as_other_user = false;
  // Wine cannot start in a folder whose path is beyond 260 characters, nor in a removed one.
  bool linux_only = false;
  // Counterpart of linux_only; no case sets both.
  bool windows_only = false;
};

// Three of these joined by "/" make 120*3+2 = 362 characters, past the 260 that Wine can start in,
// so the case using it is linux_only.
const std::string kLongName(120, 'l');

// Takes its argument by value and lowers that copy, so the caller's string is left unchanged.
std::string ToLowerCase(std::string text) {
  // The cast to unsigned char keeps bytes above 127 in the range std::tolower accepts.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The table is built once, on the first call, and the same vector is returned after that, so the
// indexes that Params hands out still point at the same rows in the test body.
const std::vector<RunCase>& Cases() {
  // ReadFile on the shipped template runs when the table is first built, so the template must
  // exist when the suite is instantiated.
  static const std::vector<RunCase> cases = {
      {.name = "NoSettingsFileListsWorkingDirectoryTwice",
       .tree = {"a.nif", "t.dds"},
       .settings = std::nullopt,
       .console = {"{wd}\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "{wd}\\a.nif", "{wd}\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "SettingsWithoutFolderKeys",
       .tree = {"a.nif", "t.dds"},
       .settings = "[Other]\nLog=0\n",
       .console = {"{wd}\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "{wd}\\a.nif", "{wd}\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "ShippedSettingsTemplateActsAsNoFile",
       .tree = {"a.nif", "t.dds"},
       .settings = ReadFile(VORNEL_SETTINGS_TEMPLATE),
       .console = {"{wd}\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "{wd}\\a.nif", "{wd}\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "ArgumentsChangeNothing",
       .tree = {"a.nif", "t.dds"},
       .settings = std::nullopt,
       .console = {"{wd}\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "{wd}\\a.nif", "{wd}\\a.nif - Skip"},
       .exit_code = 0,
       .arguments = {"--help", "meshes"}},
      {.name = "ZeroMarksTheWorkingDirectory",
       .tree = {"a.nif", "textures/t.dds"},
       .settings = "[Paths]\nMeshesPath=0\nTexturesPath=textures\n",
       .console = {"{wd}\\", "Get all nifs files", "Models count:1", "textures\\", "Catch textures",
                   "Textures count:1", "{wd}\\a.nif", "{wd}\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "MarkerInOtherCaseOrWithSeparatorIsAFolderName",
       .tree = {"error/a.nif", "Error/t.dds"},
       .settings = "[Paths]\nMeshesPath=error\nTexturesPath=Error\\\n",
       .console = {"error\\", "Get all nifs files", "Models count:1", "Error\\", "Catch textures",
                   "Textures count:1", "error\\a.nif", "error\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "AbsoluteFolderGetsOneSeparator",
       .tree = {"meshes/a.nif", "textures/t.dds"},
       .settings = "[Paths]\nMeshesPath={wd}\\meshes\nTexturesPath={wd}\\textures\\\n",
       .console = {"{wd-as-read}\\meshes\\", "Get all nifs files", "Models count:1",
                   "{wd-as-read}\\textures\\", "Catch textures", "Textures count:1",
                   "{wd-as-read}\\meshes\\a.nif", "{wd-as-read}\\meshes\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "ForwardSlashIsNoClosingSeparator",
       .tree = {"meshes/a.nif", "textures/t.dds"},
       .settings = "[Paths]\nMeshesPath=meshes/\nTexturesPath=textures\n",
       .console = {"meshes/\\", "Get all nifs files", "Models count:1", "textures\\",
                   "Catch textures", "Textures count:1", "meshes/\\a.nif", "meshes/\\a.nif - Skip"},
       .exit_code = 0,
       .windows_only = true},
      // On Linux the folder values are read as if every "/" were "\".
      {.name = "ForwardSlashIsASeparatorOnLinux",
       .tree = {"meshes/a.nif", "textures/t.dds"},
       .settings = "[Paths]\nMeshesPath=meshes/\nTexturesPath=./textures\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:1", ".\\textures\\",
                   "Catch textures", "Textures count:1", "meshes\\a.nif", "meshes\\a.nif - Skip"},
       .exit_code = 0,
       .linux_only = true},
      {.name = "EmptyFolderValueIsTheWorkingDirectory",
       .tree = {"a.nif", "t.dds"},
       .settings = "[Paths]\nMeshesPath=\nTexturesPath=\"\"\n",
       .console = {"{wd}\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "{wd}\\a.nif", "{wd}\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "FolderValueCutTo255Characters",
       .tree = {},
       .settings = "[Paths]\nMeshesPath=" + std::string(300, 'm') + "\n",
       .console = {std::string(255, 'm') + "\\", "Get all nifs files", "Models count:0",
                   "Error, can't find any meshes"},
       .exit_code = 1},
      {.name = "EmptyMeshesTreeLeavesOldLogAlone",
       .tree = {"meshes/", "textures/t.dds", "log.txt=an earlier run\n"},
       .settings = "[Paths]\nMeshesPath=meshes\nTexturesPath=textures\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:0",
                   "Error, can't find any meshes"},
       .exit_code = 1},
      {.name = "MissingMeshesFolder",
       .tree = {"textures/t.dds"},
       .settings = "[Paths]\nMeshesPath=nowhere\nTexturesPath=textures\n",
       .console = {"nowhere\\", "Get all nifs files", "Models count:0",
                   "Error, can't find any meshes"},
       .exit_code = 1},
      {.name = "NoTextureWithTheInputExtension",
       .tree = {"meshes/a.nif", "textures/t.png", "textures/sub/t.dds.bak"},
       .settings = "[Paths]\nMeshesPath=meshes\nTexturesPath=textures\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:1", "textures\\",
                   "Catch textures", "Textures count:0", "Error, can't find any textures"},
       .exit_code = 1},
      {.name = "InputExtensionWithoutDot",
       .tree = {"meshes/a.nif", "textures/a.png", "textures/B.PNG", "textures/cpng",
                "textures/d.dds"},
       .settings = "[Paths]\nMeshesPath=meshes\nTexturesPath=textures\n"
                   "[Textures]\nInTexturesExtension=png\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:1", "textures\\",
                   "Catch textures", "Textures count:3", "meshes\\a.nif", "meshes\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "EmptyInputExtensionListsEveryEntryWithDotEntries",
       // textures\: ".", "..", a.dds, sub; textures\sub\: ".", "..", b.png
       .tree = {"meshes/a.nif", "textures/a.dds", "textures/sub/b.png"},
       .settings = "[Paths]\nMeshesPath=meshes\nTexturesPath=textures\n"
                   "[Textures]\nInTexturesExtension=\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:1", "textures\\",
                   "Catch textures", "Textures count:7", "meshes\\a.nif", "meshes\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "MeshNamesEndInNifWithoutRegardToCase",
       .tree = {"meshes/x.nif", "meshes/Y.NIF", "meshes/znif", "meshes/nif", "meshes/v.NiF",
                "meshes/w.nif.bak", "t.dds"},
       .settings = "[Paths]\nMeshesPath=meshes\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:5", "{wd}\\", "Catch textures",
                   "Textures count:1", "meshes\\nif", "meshes\\nif - Skip", "meshes\\v.NiF",
                   "meshes\\v.NiF - Skip", "meshes\\x.nif", "meshes\\x.nif - Skip", "meshes\\Y.NIF",
                   "meshes\\Y.NIF - Skip", "meshes\\znif", "meshes\\znif - Skip"},
       .exit_code = 0},
      {.name = "FoldersAreWalkedBreadthFirst",
       .tree = {"meshes/a.nif", "meshes/armor/b.nif", "meshes/armor/iron/c.nif",
                "meshes/clutter/d.nif", "t.dds"},
       .settings = "[Paths]\nMeshesPath=meshes\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:4", "{wd}\\", "Catch textures",
                   "Textures count:1", "meshes\\a.nif", "meshes\\a.nif - Skip",
                   "meshes\\armor\\b.nif", "meshes\\armor\\b.nif - Skip", "meshes\\clutter\\d.nif",
                   "meshes\\clutter\\d.nif - Skip", "meshes\\armor\\iron\\c.nif",
                   "meshes\\armor\\iron\\c.nif - Skip"},
       .exit_code = 0},
      {.name = "HiddenFolderLeftOutWithEverythingBelow",
       .tree = {"meshes/a.nif", "meshes/old/ [hidden]", "meshes/old/b.nif", "meshes/old/x/c.nif",
                "t.dds"},
       .settings = "[Paths]\nMeshesPath=meshes\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "meshes\\a.nif", "meshes\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "ReadOnlyFolderLeftOut",
       .tree = {"meshes/a.nif", "meshes/ro/b.nif", "meshes/ro/ [read-only]", "t.dds"},
       .settings = "[Paths]\nMeshesPath=meshes\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "meshes\\a.nif", "meshes\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "LinkedFoldersAreNotFollowed",
       .tree = {"meshes/a.nif", "elsewhere/b.nif", "meshes/link -> ../elsewhere",
                "meshes/loop -> .", "t.dds"},
       .settings = "[Paths]\nMeshesPath=meshes\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "meshes\\a.nif", "meshes\\a.nif - Skip"},
       .exit_code = 0},
      {.name = "DotNamedFoldersAreDescended",
       .tree = {"meshes/.old/a.nif", "meshes/..x/b.nif", "t.dds"},
       .settings = "[Paths]\nMeshesPath=meshes\n",
       .console = {"meshes\\", "Get all nifs files", "Models count:2", "{wd}\\", "Catch textures",
                   "Textures count:1", "meshes\\..x\\b.nif", "meshes\\..x\\b.nif - Skip",
                   "meshes\\.old\\a.nif", "meshes\\.old\\a.nif - Skip"},
       .exit_code = 0},
      // A settings file that is there but cannot be read must not send the run to the working
      // directory's meshes.
      {.name = "SettingsFileThatIsAFolderStopsTheRun",
       .tree = {"a.nif", "t.dds", "VornelSettings.ini/"},
       .settings = std::nullopt,
       .console = {"Error, can't read the settings file",
                   "{wd}\\VornelSettings.ini: it is a folder"},
       .exit_code = 1},
      {.name = "SettingsFileThatIsAPipeStopsTheRun",
       .tree = {"a.nif", "t.dds", "VornelSettings.ini [fifo]"},
       .settings = std::nullopt,
       .console = {"Error, can't read the settings file",
                   "{wd}\\VornelSettings.ini: not a regular file"},
       .exit_code = 1,
       .linux_only = true},
      {.name = "SettingsFileWithoutReadRightsStopsTheRun",
       .tree = {"a.nif", "t.dds", "VornelSettings.ini [no rights]"},
       .settings = std::nullopt,
       .console = {"Error, can't read the settings file",
                   "{wd}\\VornelSettings.ini: Permission denied"},
       .exit_code = 1,
       .as_other_user = true,
       .linux_only = true},
      {.name = "LongWorkingDirectoryIsReadWhole",
       .tree = {kLongName + "/" + kLongName + "/" + kLongName + "/a.nif",
                kLongName + "/" + kLongName + "/" + kLongName + "/t.dds"},
       .settings = std::nullopt,
       .console = {"{wd}\\", "Get all nifs files", "Models count:1", "{wd}\\", "Catch textures",
                   "Textures count:1", "{wd}\\a.nif", "{wd}\\a.nif - Skip"},
       .exit_code = 0,
       .working_folder = kLongName + "/" + kLongName + "/" + kLongName,
       .linux_only = true},
      {.name = "UnreadableWorkingDirectoryStopsTheRun",
       .tree = {"a.nif", "t.dds"},
       .settings = std::nullopt,
       .console = {"Error, can't read the working directory"},
       .exit_code = 1,
       .working_folder = "gone",
       .remove_working_folder = true,
       .linux_only = true},
  };
  // Returns a reference to the function-local static; it lives until the program ends.
  return cases;
}

// The tool reads every mesh it lists: each empty file named like one gets a mesh without any
// texture, which the tool reports as skipped and leaves as it is.
void FillEmptyMeshes(const fs::path& folder) {
  // Built once and shared by every call; the same bytes go into every empty mesh file.
  static const std::vector<std::uint8_t> bare = MeshBytes(Node("NiNode"), kSkyrim);
  // With its default options the iterator does not descend through linked folders, so "meshes/loop
  // -> ." cannot make this walk go round forever.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // The test is on the last three characters and not on ".nif", matching the tool's rule:
    // "Y.NIF" gives "nif" and counts, "znif" and a bare "nif" count, "w.nif.bak" gives "bak" and
    // does not.
    bool named_like_a_mesh = name.size() >= 3 && ToLowerCase(name.substr(name.size() - 3)) == "nif";
    // Only empty regular files are filled, so a file with content, a folder named like a mesh or a
    // fifo is left as the tree made it.
    if (named_like_a_mesh && entry.is_regular_file() && entry.file_size() == 0) {
      // The byte vector is copied into a std::string because WriteFile takes the content as a
      // string.
      WriteFile(entry.path(), std::string(bare.begin(), bare.end()));
    }
  }
}

// Adds nothing to CaseTest; it gives TEST_P and INSTANTIATE_TEST_SUITE_P a fixture name of their
// own.
class RunTest : public CaseTest {};

// Runs one row of the table with one build and checks the console text, the exit code, the pause
// prompt and that no file under the work folder changed.
TEST_P(RunTest, ConsoleExitCodeAndFiles) {
  // Each parameter pairs a build with an index into Cases().
  const auto [build, index] = GetParam();
  const RunCase& run = Cases()[index];
  // Running as another user needs an effective user id of 0, so without root the case is skipped,
  // not failed.
  if (run.as_other_user && geteuid() != 0) GTEST_SKIP() << "runs as another user: needs root";

  // A fresh sandbox for each case, so no case sees files left by another.
  Sandbox sandbox;
  // An empty working_folder means the tool runs at the top of the tree.
  fs::path working =
      run.working_folder.empty() ? sandbox.work() : sandbox.work() / run.working_folder;
  // The working folder as this build sees it; this text replaces every "{wd}" in the settings and
  // in the expected console.
  const std::string seen = PathAsSeenBy(build, working);
  // The tree comes first, so a case can put a folder, a fifo or a file without rights where the
  // settings file would be; those cases leave settings unset, so nothing is written over it.
  sandbox.MakeTree(run.tree);
  if (run.settings) {
    // The settings file goes into the working folder, since the tool looks for it where it runs.
    sandbox.MakeTree({(run.working_folder.empty() ? "" : run.working_folder + "/") +
                      "VornelSettings.ini=" + Substitute(*run.settings, seen)});
  }
  // Meshes are filled before the snapshot, so the tool must also leave the filled files exactly as
  // they are.
  FillEmptyMeshes(sandbox.work());
  // Taken after every file the test writes, so any file that the tool creates, changes or removes
  // shows up in the final comparison.
  const auto before = Snapshot(sandbox.work());
  // A folder that the run removes is made after the snapshot, so that it is not missed.
  fs::create_directories(working);

  // The 120-second limit keeps a tool that never ends from holding the suite; the test checks for
  // it below through timed_out.
  RunResult result = RunProgram(build, ToolPath(build), sandbox, working,
                                {.arguments = run.arguments,
                                 .remove_working_directory = run.remove_working_folder,
                                 .timeout_seconds = 120,
                                 .user_id = run.as_other_user ? 1234 : 0});

  // The working folder as the tool reads a folder value: "/" turned into "\", so "/tmp/w" becomes
  // "\tmp\w"; for the Windows build it normally holds no "/" and is the same as seen.
  std::string as_read = seen;
  std::replace(as_read.begin(), as_read.end(), '/', '\\');
  // The expected console: "{wd-as-read}" is replaced first, and any remaining "{wd}" is then
  // filled by Substitute.
  std::vector<std::string> console;
  for (const std::string& line : run.console) {
    console.push_back(Substitute(ReplaceAll(line, "{wd-as-read}", as_read), seen));
  }
  // EXPECT rather than ASSERT, so a run that hangs or fails still reports every mismatch at once.
  EXPECT_FALSE(result.timed_out) << "the run did not end";
  // CompareLines returns an empty string when the lines match; on a mismatch the whole output is
  // printed to help compare.
  EXPECT_EQ(CompareLines(console, result.output), "") << "console:\n" << result.output;
  EXPECT_EQ(result.exit_code, run.exit_code);
  // Each case expects the pause prompt at the end, whether the run passed or stopped on an error.
  EXPECT_TRUE(result.paused) << "no pause prompt at the end";
  // Covers cases such as an old log.txt that must stay as it is when the tool stops early.
  EXPECT_EQ(Snapshot(sandbox.work()), before) << "files changed";
}

// Params turns the table into (build, index) pairs, and CaseName gives each instance a name built
// from the table.
INSTANTIATE_TEST_SUITE_P(Cases, RunTest, ::testing::ValuesIn(Params(Cases())),
                         [](const auto& info) { return CaseName(Cases(), info); });

// A program that cannot be waited for (here, one already waited for) has no exit code to tell.
TEST(Sandbox, ProgramThatCannotBeWaitedForHasNoExitCode) {
  // Checks FinishProgram itself rather than the tool: a program reaped by someone else must give
  // exit code -1.
  Sandbox sandbox;
  // /bin/true ends at once with status 0, so it cannot by itself produce the -1 checked below.
  const StartedProgram started =
      StartProgram(Build::kLinux, "/bin/true", sandbox, sandbox.work(), {.timeout_seconds = 10});
  int status = 0;
  // Reaping the child here leaves FinishProgram nothing to wait for; the result must equal the
  // pid, or the setup did not hold.
  ASSERT_EQ(waitpid(started.pid, &status, 0), started.pid);
  // Proves the program really ended normally with 0, so the -1 below cannot come from the program.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // -1 marks an exit code that cannot be known, distinct from any code a program can return
  // through WEXITSTATUS.
  EXPECT_EQ(FinishProgram(started).exit_code, -1);
}

}  // namespace
}  // namespace e2e
