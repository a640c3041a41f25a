// The built tool saving meshes where the file system sets traps: names taken where a save may
// write, files owned by another user or carrying attributes, hard links, long names, files that
// are no meshes, a log that cannot be written. Then two runs at once over one folder, and runs
// killed at random moments. One table of cases; the ones marked windows also run the Windows
// build under Wine.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "meshes.h"
#include "sandbox.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A Skyrim mesh with one shape for each texture, each named textures\old\<name>.dds.
std::string Helmet(const std::vector<std::string>& textures) {
  std::vector<nif::Ref<nif::NiAVObject>> shapes;
  for (const std::string& texture : textures) {
    shapes.push_back(SkyrimShape("NiTriShape", Lighting({R"(textures\old\)" + texture + ".dds"})));
  }
  std::vector<std::uint8_t> bytes = MeshBytes(Node("BSFadeNode", shapes), kSkyrim);
  return std::string(bytes.begin(), bytes.end());
}

std::string Attribute(const fs::path& file, const char* name) {
  char value[64] = {};
  ssize_t size = getxattr(file.c_str(), name, value, sizeof(value) - 1);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// The names whose entries differ between two snapshots.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::set<std::string> names;
  for (const auto& [name, content] : before) {
    if (!after.count(name) || after.at(name) != content) names.insert(name);
  }
  for (const auto& [name, content] : after) {
    if (!before.count(name)) names.insert(name);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

struct SavedMesh {
  // Below the working folder; "{long}" stands for a name as long as the build allows.
  std::string path;
  std::vector<std::string> found = {"iron"};  // textures the tree holds
  std::vector<std::string> missing = {};      // looked up in vain, after the found ones
  std::vector<std::string> other_names = {};  // hard links to the mesh, outside the meshes
};

struct SafetyCase {
  std::string name;
  std::string settings = "";           // after the folder keys
  std::vector<std::string> tree = {};  // as Sandbox::MakeTree takes it, besides meshes, textures
  std::vector<SavedMesh> meshes;       // each one saved by the run
  std::function<void(const fs::path& work)> prepare = nullptr;  // what a tree entry cannot make
  std::vector<std::string> console;  // before the pause prompt; "{long}" as above
  // Checks what belongs to the saved files.
  std::function<void(Build build, const fs::path& work)> check = nullptr;
  long most_memory_mb = 0;  // the run's peak resident size stays below; 0: not checked
  bool windows = false;     // also run the Windows build
  bool needs_root = false;  // prepare gives files to another user
};

const std::vector<SafetyCase>& Cases() {
  static const std::vector<SafetyCase> cases = {
      {.name = "NamesTakenBesideTheMeshesChangeNothing",
       // Where earlier versions put their new file: a link leading out of the tree, an old
       // file, a folder.
       .tree = {"outside/victim.txt=not a mesh", "meshes/a.nif.vornel-tmp -> ../outside/victim.txt",
                "meshes/1/b.nif.vornel-tmp=an older file", "meshes/1/2/c.nif.vornel-tmp/keep"},
       .meshes = {{.path = "meshes/a.nif"},
                  {.path = "meshes/1/b.nif"},
                  {.path = "meshes/1/2/c.nif"}},
       .console = Frame(3, 1,
                        {R"(meshes\a.nif)", "iron - found", R"(meshes\a.nif - Modified)",
                         R"(meshes\1\b.nif)", "iron - found", R"(meshes\1\b.nif - Modified)",
                         R"(meshes\1\2\c.nif)", "iron - found", R"(meshes\1\2\c.nif - Modified)"}),
       .windows = true},

      {.name = "OwnerModeAndAttributesKept",
       .meshes = {{.path = "meshes/a.nif"}},
       .prepare =
           [](const fs::path& work) {
             const fs::path mesh = work / "meshes/a.nif";
             ASSERT_EQ(chown(mesh.c_str(), 1234, 1234), 0);
             ASSERT_EQ(chmod(mesh.c_str(), 0640), 0);
             // Hidden and system, as Wine and Samba store the marks.
             ASSERT_EQ(setxattr(mesh.c_str(), "user.DOSATTRIB", "0x6", 3, 0), 0);
             ASSERT_EQ(setxattr(mesh.c_str(), "user.other", "kept", 4, 0), 0);
           },
       .console = Frame(1, 1, {R"(meshes\a.nif)", "iron - found", R"(meshes\a.nif - Modified)"}),
       .check =
           [](Build build, const fs::path& work) {
             const fs::path mesh = work / "meshes/a.nif";
             if (build == Build::kWindows) {
               // Wine keeps the Windows attributes alone, in this one extended attribute.
               const std::string marks = Attribute(mesh, "user.DOSATTRIB");
               EXPECT_EQ(marks.starts_with("0x") ? std::stoul(marks, nullptr, 16) & 0x6 : 0, 0x6u)
                   << "attributes " << marks;
               return;
             }
             struct stat after;
             ASSERT_EQ(stat(mesh.c_str(), &after), 0);
             EXPECT_EQ(after.st_uid, 1234u);
             EXPECT_EQ(after.st_gid, 1234u);
             EXPECT_EQ(after.st_mode & 07777, 0640u);
             EXPECT_EQ(Attribute(mesh, "user.DOSATTRIB"), "0x6");
             EXPECT_EQ(Attribute(mesh, "user.other"), "kept");
           },
       .windows = true,
       .needs_root = true},

      {.name = "HardLinkedMeshRepairedUnderEveryName",
       .meshes = {{.path = "meshes/a.nif", .other_names = {"deployed/a.nif", "deployed/x/a.nif"}}},
       .console = Frame(1, 1, {R"(meshes\a.nif)", "iron - found", R"(meshes\a.nif - Modified)"}),
       .windows = true},

      {.name = "LongFileNameSaved",
       .meshes = {{.path = "meshes/{long}.nif"}},
       .console =
           Frame(1, 1, {R"(meshes\{long}.nif)", "iron - found", R"(meshes\{long}.nif - Modified)"}),
       .windows = true},

      {.name = "LogOnAFullDiskIsReportedOnce",
       .tree = {"log.txt -> /dev/full"},
       .meshes = {{.path = "meshes/a.nif", .missing = {"lost"}},
                  {.path = "meshes/1/b.nif", .missing = {"gone"}}},
       .console = Frame(
           2, 1,
           {R"(meshes\a.nif)", "iron - found", "lost - not found", R"(meshes\a.nif - Modified)",
            "Error, can't write log.txt: *", R"(meshes\1\b.nif)", "iron - found",
            "gone - not found", R"(meshes\1\b.nif - Modified)"}),
       .windows = true},

      {.name = "PipeNamedLikeAMeshSkippedWithoutBlocking",
       .settings = "[Other]\nLog=0\n",
       .tree = {"meshes/x.nif [fifo]"},
       .meshes = {{.path = "meshes/1/a.nif"}},
       .console = Frame(2, 1,
                        {R"(meshes\x.nif)", "*x.nif: not a regular file", R"(meshes\x.nif - Skip)",
                         R"(meshes\1\a.nif)", "iron - found", R"(meshes\1\a.nif - Modified)"})},

      {.name = "DeviceNamedLikeAMeshSkippedWithoutReading",
       .settings = "[Other]\nLog=0\n",
       .tree = {"meshes/z.nif -> /dev/zero"},
       .meshes = {{.path = "meshes/1/a.nif"}},
       .console = Frame(2, 1,
                        {R"(meshes\z.nif)", "*z.nif: not a regular file", R"(meshes\z.nif - Skip)",
                         R"(meshes\1\a.nif)", "iron - found", R"(meshes\1\a.nif - Modified)"}),
       .most_memory_mb = 100},

      {.name = "LargeFileThatIsNoMeshRejectedByItsFirstBytes",
       .settings = "[Other]\nLog=0\n",
       .meshes = {{.path = "meshes/1/a.nif"}},
       .prepare =
           [](const fs::path& work) {
             // A gigabyte that starts like no mesh, made without taking disk space.
             const fs::path huge = work / "meshes/huge.nif";
             WriteFile(huge, "not a mesh at all\n");
             fs::resize_file(huge, std::uintmax_t{1} << 30);
           },
       .console =
           Frame(2, 1,
                 {R"(meshes\huge.nif)", "*huge.nif: not a NIF file*", R"(meshes\huge.nif - Skip)",
                  R"(meshes\1\a.nif)", "iron - found", R"(meshes\1\a.nif - Modified)"}),
       .most_memory_mb = 100},
  };
  return cases;
}

// A mesh name that brings a file name (Linux) or a whole path (Windows) close to its limit.
std::string LongName(Build build, const Sandbox& sandbox) {
  // With ".nif", 250 bytes of the 255 a Linux file name may have.
  if (build == Build::kLinux) return std::string(246, 'n');
  // A Windows path holds at most 259 characters.
  const std::size_t folder = PathAsSeenBy(build, sandbox.work() / "meshes").size() + 1;
  return std::string(259 - folder - 4, 'n');
}

std::vector<std::string> Repaired(const SavedMesh& mesh) {
  std::vector<std::string> lines = {"BSFadeNode"};
  for (const std::string& texture : mesh.found) {
    lines.push_back(R"(set textures\)" + texture + R"(.dds | textures\)" + texture + "_n.dds");
  }
  for (const std::string& texture : mesh.missing) {
    lines.push_back(R"(set textures\old\)" + texture + ".dds");
  }
  return lines;
}

class SaveTest : public CaseTest {};

TEST_P(SaveTest, MeshesSavedWholeAndNothingElseChanged) {
  const auto [build, index] = GetParam();
  const SafetyCase& safety = Cases()[index];
  if (safety.needs_root && geteuid() != 0)
    GTEST_SKIP() << "gives files to another user: needs root";

  Sandbox sandbox;
  const std::string long_name = LongName(build, sandbox);
  sandbox.MakeTree(safety.tree);
  sandbox.MakeTree(
      {"VornelSettings.ini=[Paths]\nMeshesPath=meshes\nTexturesPath=textures\n" + safety.settings});
  std::set<std::string> textures;
  for (const SavedMesh& mesh : safety.meshes) {
    std::vector<std::string> names = mesh.found;
    names.insert(names.end(), mesh.missing.begin(), mesh.missing.end());
    const fs::path file = sandbox.work() / ReplaceAll(mesh.path, "{long}", long_name);
    WriteFile(file, Helmet(names));
    textures.insert(mesh.found.begin(), mesh.found.end());
    for (const std::string& name : mesh.other_names) {
      fs::create_directories((sandbox.work() / name).parent_path());
      fs::create_hard_link(file, sandbox.work() / name);
    }
  }
  for (const std::string& texture : textures) {
    WriteFile(sandbox.work() / "textures" / (texture + ".dds"), "");
  }
  if (safety.prepare) safety.prepare(sandbox.work());
  if (HasFatalFailure()) return;
  const auto before = Snapshot(sandbox.work());

  RunResult result = RunProgram(build, ToolPath(build), sandbox, sandbox.work(),
                                {.timeout_seconds = 120, .memory_limit_mb = 2048});

  std::vector<std::string> console;
  for (const std::string& line : safety.console) {
    console.push_back(ReplaceAll(line, "{long}", long_name));
  }
  EXPECT_FALSE(result.timed_out) << "the run did not end";
  EXPECT_EQ(CompareLines(console, result.output), "") << "console:\n" << result.output;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.paused) << "no pause prompt at the end";
  if (safety.most_memory_mb > 0) {
    EXPECT_LT(result.peak_memory_kb, safety.most_memory_mb * 1024) << "memory of the run";
  }

  auto after = Snapshot(sandbox.work());
  for (const SavedMesh& mesh : safety.meshes) {
    const std::string path = ReplaceAll(mesh.path, "{long}", long_name);
    const fs::path file = sandbox.work() / path;
    SCOPED_TRACE(path);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "no longer a plain file";
    EXPECT_EQ(Describe(file), Repaired(mesh));
    for (const std::string& name : mesh.other_names) {
      EXPECT_TRUE(fs::equivalent(file, sandbox.work() / name)) << name << " split off";
      EXPECT_TRUE(after[name] == after[path]) << name << " holds other bytes";
      after[name] = before.at(name);
    }
    after[path] = before.at(path);
  }
  // Everything else as it was, and nothing left behind.
  EXPECT_EQ(Changed(before, after), std::vector<std::string>());
  if (safety.check) safety.check(build, sandbox.work());
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveTest, ::testing::ValuesIn(Params(Cases())),
                         [](const auto& info) { return CaseName(Cases(), info); });

// A run folder: settings, a meshes folder whose every mesh gets saved (each with a texture of
// its own, spread over a few subfolders; one in every second_names has a second name in
// "deployed", none when 0) and the textures. Returns the meshes' paths below the folder.
std::vector<std::string> MakeRunFolder(const fs::path& folder, int meshes, int second_names) {
  WriteFile(folder / "VornelSettings.ini", "[Paths]\nMeshesPath=meshes\nTexturesPath=textures\n");
  std::vector<std::string> paths;
  for (int at = 0; at < meshes; ++at) {
    const std::string texture = std::string("t").append(std::to_string(at));
    paths.push_back("meshes/" + std::to_string(at % 4) + "/" + texture + ".nif");
    WriteFile(folder / paths.back(), Helmet({texture}));
    WriteFile(folder / "textures" / (texture + ".dds"), "");
    if (second_names > 0 && at % second_names == 0) {
      fs::create_directories(folder / "deployed");
      fs::create_hard_link(folder / paths.back(), folder / "deployed" / (texture + ".nif"));
    }
  }
  return paths;
}

// The path below the run folder of the mesh that a file in "deployed" is a second name of.
std::string FirstName(const fs::path& deployed) {
  const int at = std::stoi(deployed.stem().string().substr(1));
  return "meshes/" + std::to_string(at % 4) + "/" + deployed.filename().string();
}

std::map<std::string, std::string> Contents(const fs::path& folder,
                                            const std::vector<std::string>& paths) {
  std::map<std::string, std::string> contents;
  for (const std::string& path : paths) contents[path] = ReadFile(folder / path);
  return contents;
}

// Files below the meshes folder that are no meshes: what a stopped save may leave.
std::vector<fs::path> Leftovers(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / "meshes")) {
    if (entry.is_regular_file() && entry.path().extension() != ".nif") {
      found.push_back(entry.path());
    }
  }
  return found;
}

const std::regex kLeftoverName("vornel-[0-9a-f]{12}\\.(tmp|old)");

TEST(SaveTogether, TwoRunsAtOnceLeaveEachMeshAsOneRunsOutput) {
  Sandbox sandbox;
  const fs::path work = sandbox.work();
  // Every other mesh has a second name, and is rewritten in place.
  const std::vector<std::string> paths = MakeRunFolder(work, 40, 2);
  // Two runs over the same meshes, each writing its own texture extension, of its own length.
  const std::string extensions[] = {".dds", ".large.dds"};
  for (const std::string& extension : extensions) {
    WriteFile(work / extension.substr(1) / "VornelSettings.ini",
              "[Paths]\nMeshesPath=..\\meshes\nTexturesPath=..\\textures\n"
              "[Textures]\nOutTexturesExtension=" +
                  extension + "\n");
  }
  const auto old = Contents(work, paths);
  std::map<std::string, std::string> alone[2];
  for (int run = 0; run < 2; ++run) {
    RunProgram(Build::kLinux, ToolPath(Build::kLinux), sandbox, work / extensions[run].substr(1),
               {});
    alone[run] = Contents(work, paths);
    for (const auto& [path, bytes] : old) WriteFile(work / path, bytes);
  }
  ASSERT_NE(alone[0], alone[1]);

  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartedProgram runs[2];
    for (int run = 0; run < 2; ++run) {
      runs[run] = StartProgram(Build::kLinux, ToolPath(Build::kLinux), sandbox,
                               work / extensions[run].substr(1), {.timeout_seconds = 60});
    }
    for (const StartedProgram& run : runs) EXPECT_EQ(FinishProgram(run).exit_code, 0);
    for (const auto& [path, bytes] : Contents(work, paths)) {
      EXPECT_TRUE(bytes == alone[0].at(path) || bytes == alone[1].at(path))
          << path << " is neither run's output";
    }
    for (const auto& entry : fs::directory_iterator(work / "deployed")) {
      EXPECT_TRUE(fs::equivalent(entry.path(), work / FirstName(entry.path())))
          << entry.path() << " split off";
    }
    EXPECT_EQ(Leftovers(work), std::vector<fs::path>());
    if (HasFailure()) return;
    for (const auto& [path, bytes] : old) WriteFile(work / path, bytes);
  }
}

TEST(KilledRuns, EachMeshIsItsOldOrItsRepairedBytesAndALaterRunFinishes) {
  Sandbox sandbox;
  const fs::path work = sandbox.work();
  const fs::path reference = sandbox.root() / "reference";
  const std::vector<std::string> paths = MakeRunFolder(work, 150, 10);
  MakeRunFolder(reference, 150, 10);
  const auto old = Contents(work, paths);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(Build::kLinux, ToolPath(Build::kLinux), sandbox, reference, {}).exit_code,
            0);
  const auto run_length = std::chrono::steady_clock::now() - started;
  const auto expected = Contents(reference, paths);

  const unsigned seed = std::random_device()();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Kills spread over the whole run, some after its end.
  std::uniform_int_distribution<long> delay_us(
      0, std::chrono::duration_cast<std::chrono::microseconds>(run_length).count() * 6 / 5);
  constexpr int kKills = 25;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    StartedProgram run = StartProgram(Build::kLinux, ToolPath(Build::kLinux), sandbox, work,
                                      {.timeout_seconds = 60});
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(run.pid, SIGKILL);
    FinishProgram(run);

    for (const auto& [path, bytes] : Contents(work, paths)) {
      if (bytes == old.at(path) || bytes == expected.at(path)) continue;
      // A mesh rewritten in place (it has other names) may be caught halfway; a copy of its
      // old bytes then lies beside it, which the user puts back.
      bool copy_found = false;
      for (const fs::path& leftover : Leftovers(work)) {
        if (leftover.parent_path() == (work / path).parent_path() &&
            leftover.extension() == ".old" && ReadFile(leftover) == old.at(path)) {
          WriteFile(work / path, old.at(path));
          fs::remove(leftover);
          copy_found = true;
        }
      }
      EXPECT_TRUE(copy_found) << path << " is neither its old nor its repaired bytes";
    }
    for (const fs::path& leftover : Leftovers(work)) {
      EXPECT_TRUE(std::regex_match(leftover.filename().string(), kLeftoverName)) << leftover;
    }
    if (HasFailure()) return;
    // Back to the old bytes, so that the next kill too lands among saves that change a file;
    // the last kill's meshes are left for the run that finishes the job.
    if (kill + 1 < kKills) {
      for (const auto& [path, bytes] : old) WriteFile(work / path, bytes);
    }
  }

  RunResult last = RunProgram(Build::kLinux, ToolPath(Build::kLinux), sandbox, work, {});
  EXPECT_EQ(last.exit_code, 0);
  EXPECT_EQ(Contents(work, paths), expected);
  for (const auto& entry : fs::directory_iterator(work / "deployed")) {
    EXPECT_EQ(ReadFile(entry.path()), expected.at(FirstName(entry.path()))) << entry.path();
  }
}

}  // namespace
}  // namespace e2e
