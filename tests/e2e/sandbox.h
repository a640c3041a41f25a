// Runs the built programs, Linux and Windows (under Wine), in throw-away folders.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace e2e {

enum class Build { kLinux, kWindows };

std::string BuildName(Build build);

// One case of a table, run against one build.
struct Param {
  Build build;
  std::size_t index;
};
void PrintTo(const Param& param, std::ostream* out);

// Every case against both builds, except the cases marked linux_only, or not marked windows in
// a table that has that mark, against Windows, and those marked windows_only against Linux.
template <typename Case>
std::vector<Param> Params(const std::vector<Case>& cases) {
  std::vector<Param> params;
  for (Build build : {Build::kLinux, Build::kWindows}) {
    for (std::size_t index = 0; index < cases.size(); ++index) {
      if constexpr (requires { cases[index].linux_only; }) {
        if (cases[index].linux_only && build != Build::kLinux) continue;
      }
      if constexpr (requires { cases[index].windows_only; }) {
        if (cases[index].windows_only && build != Build::kWindows) continue;
      }
      if constexpr (requires { cases[index].windows; }) {
        if (!cases[index].windows && build != Build::kLinux) continue;
      }
      params.push_back({build, index});
    }
  }
  return params;
}

// Skips the test when the Windows build was not configured, except under CI, where that fails.
void RequireBuild(Build build);

// A test of one case of a table against one build; skipped as RequireBuild says.
class CaseTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override { RequireBuild(GetParam().build); }
};

// The name of such a test: its case's name and its build's.
template <typename Case>
std::string CaseName(const std::vector<Case>& cases, const ::testing::TestParamInfo<Param>& info) {
  return cases[info.param.index].name + "_" + BuildName(info.param.build);
}

std::filesystem::path ToolPath(Build build);
std::filesystem::path ProbePath(Build build);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The folder in which a case makes its tree; the root holds the run's output beside it.
  const std::filesystem::path& work() const { return work_; }

  // Makes the entries of a folder tree below work(), each given as a relative path:
  //   "a/b/"             a folder
  //   "a/b.nif"          an empty file;  "a/log.txt=text"  a file with that content
  //   "a/link -> ../x"   a symbolic link
  //   "a/old/ [hidden]"  a folder marked hidden the way Wine and Samba store the mark
  //   "a/ro/ [read-only]" a folder without write permission
  //   "a/x.nif [fifo]"   a named pipe, which blocks whoever opens it to read
  //   "a/b.ini [no rights]" a file nobody but a privileged user may read or write
  void MakeTree(const std::vector<std::string>& entries);

 private:
  std::filesystem::path root_;
  std::filesystem::path work_;
};

// A folder path as the given build sees it: Wine shows the Linux root as drive Z:.
std::string PathAsSeenBy(Build build, const std::filesystem::path& path);

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
// Replaces each "{wd}" in text.
std::string Substitute(std::string text, const std::string& working_directory);

// The console lines of a run with the folders "meshes" and "textures" up to its first mesh,
// then the given lines.
std::vector<std::string> Frame(int meshes, int textures, std::vector<std::string> then);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

// Every entry below a folder, with the content of files and the target of links; a file of
// another kind (a named pipe, say) is named, never opened, and a large file only sized.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);

struct RunResult {
  std::string output;  // standard output with line ends made "\n"
  int exit_code = -1;
  bool paused = false;      // the output ended with the pause prompt, which is cut off
  bool timed_out = false;   // the program was killed when its time was up
  long peak_memory_kb = 0;  // the largest resident size the program reached
};

struct RunOptions {
  std::vector<std::string> arguments = {};
  // The working directory is removed before the program starts.
  bool remove_working_directory = false;
  // A program still running then is killed, so that a run that hangs fails instead.
  int timeout_seconds = 300;
  // Caps the Linux program's address space, so that a run that reads without end fails fast
  // instead of taking the machine's memory; 0: no cap.
  int memory_limit_mb = 0;
  // Runs the Linux program as this user and group, without rights of ours; 0: as ourselves.
  int user_id = 0;
};

// A program started in the background; its standard output goes to a file of the sandbox.
struct StartedProgram {
  int pid = -1;
  std::filesystem::path output;
  int timeout_seconds = 0;
};

StartedProgram StartProgram(Build build, const std::filesystem::path& program,
                            const Sandbox& sandbox, const std::filesystem::path& working_directory,
                            const RunOptions& options);
// Waits for the program to end, killing it when its time is up.
RunResult FinishProgram(const StartedProgram& started);
RunResult RunProgram(Build build, const std::filesystem::path& program, const Sandbox& sandbox,
                     const std::filesystem::path& working_directory, const RunOptions& options);

// Compares console lines. An expected line that starts with "~" belongs, with the "~" lines
// next to it, to a group whose lines may come in any order. In any other expected line a "*"
// stands for any run of characters, for the messages that differ between the systems. Returns a
// description of the first difference, or "" when they agree.
std::string CompareLines(const std::vector<std::string>& expected, const std::string& actual);

}  // namespace e2e
