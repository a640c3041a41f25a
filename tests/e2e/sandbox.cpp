/*
 * Helpers for the end-to-end tests that build file trees in a temporary folder, run a built
 * program there through a shell and compare its console lines with expected ones. A Sandbox owns
 * the root folder: MakeTree fills its work folder, and the destructor restores write permission so
 * that the whole root can be removed. StartProgram forks a shell that execs the program with its
 * standard output sent to a numbered file in the root. FinishProgram must follow each
 * StartProgram: it reaps the child, reads and deletes that file, and strips any pause prompt.
 * CompareLines then matches the text line by line against the expected lines, with wildcards and
 * unordered groups.
 */
#include "sandbox.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gtest/gtest.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Each single quote becomes '\'' so that the shell closes the quote, adds a literal quote and
  // reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether text matches pattern, in which "*" stands for any run of characters.
bool Matches(const std::string& pattern, const std::string& text) {
  std::size_t star = pattern.find('*');
  if (star == std::string::npos) return pattern == text;
  // The text before the first star must match exactly; the rest of the pattern is then tried at
  // every later position. For "a*c" against "abc", "c" is tried against "bc" and fails, then
  // against "c" and matches.
  if (text.compare(0, star, pattern, 0, star) != 0) return false;
  std::string rest = pattern.substr(star + 1);
  // The bound includes text.size() so that a star can stand for an empty run at the end.
  for (std::size_t from = star; from <= text.size(); ++from) {
    if (Matches(rest, text.substr(from))) return true;
  }
  return false;
}

}  // namespace

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string BuildName(Build build) {
  return build == Build::kLinux ? "Linux" : "Windows";
}

void PrintTo(const Param& param, std::ostream* out) {
  *out << BuildName(param.build) << " case " << param.index;
}

void RequireBuild(Build build) {
  // Linux cases always run; Windows cases run only when the build folder macro is not empty.
  if (build == Build::kLinux || !std::string(VORNEL_WINDOWS_BUILD).empty()) return;
  if (std::getenv("CI") != nullptr) {
    FAIL() << "VORNEL_WINDOWS_BUILD is not set: the Windows cases cannot run";
  }
  GTEST_SKIP() << "configure with -DVORNEL_WINDOWS_BUILD=<Windows build folder> to run these";
}

fs::path ToolPath(Build build) {
  return build == Build::kLinux ? fs::path(VORNEL_LINUX_TOOL)
                                : fs::path(VORNEL_WINDOWS_BUILD) / "src" / "vornel.exe";
}

fs::path ProbePath(Build build) {
  return build == Build::kLinux
             ? fs::path(VORNEL_LINUX_PROBE)
             : fs::path(VORNEL_WINDOWS_BUILD) / "platform" / "platform_probe.exe";
}

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "vornel-e2e-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside pattern itself, and canonical then resolves any link in the
  // temporary folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = fs::canonical(pattern);
  work_ = root_ / "work";
  fs::create_directory(work_);
}

Sandbox::~Sandbox() {
  // Folders made read-only must be writable again before their content can go.
  std::error_code ignored;
  // Only the error_code overloads are used, so the destructor does not throw. Links to folders are
  // skipped so that nothing outside the root gets its permissions changed.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root_, ignored);
}

void Sandbox::MakeTree(const std::vector<std::string>& entries) {
  std::vector<fs::path> read_only;
  // The entry is taken by value because its suffixes are cut off. They are checked in the order
  // hidden, no rights, read-only, so "x/ [read-only] [hidden]" is understood but the reverse order
  // is not. The numbers cut are the lengths of the suffixes.
  for (std::string entry : entries) {
    bool hidden = false;
    if (EndsWith(entry, " [hidden]")) {
      hidden = true;
      entry.resize(entry.size() - 9);
    }
    bool no_rights = false;
    if (EndsWith(entry, " [no rights]")) {
      no_rights = true;
      entry.resize(entry.size() - 12);
    }
    bool no_write = false;
    if (EndsWith(entry, " [read-only]")) {
      no_write = true;
      entry.resize(entry.size() - 12);
    }
    std::size_t arrow = entry.find(" -> ");
    std::size_t equals = entry.find('=');
    // The fifo suffix is checked before the arrow and the slash; 7 is the length of " [fifo]".
    if (EndsWith(entry, " [fifo]")) {
      fs::path fifo = work_ / entry.substr(0, entry.size() - 7);
      fs::create_directories(fifo.parent_path());
      if (mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("cannot make " + fifo.string());
    } else if (arrow != std::string::npos) {
      fs::path link = work_ / entry.substr(0, arrow);
      fs::create_directories(link.parent_path());
      // The target is stored exactly as written, so a relative target is resolved from the link's
      // own folder.
      fs::create_symlink(entry.substr(arrow + 4), link);
    } else if (!entry.empty() && entry.back() == '/') {
      fs::path folder = work_ / entry;
      fs::create_directories(folder);
      if (hidden) {
        // The value is stored without its terminating NUL, hence sizeof(mark) - 1.
        const char mark[] = "0x2";
        if (setxattr(folder.c_str(), "user.DOSATTRIB", mark, sizeof(mark) - 1, 0) != 0) {
          throw std::runtime_error("cannot mark " + folder.string() + " hidden");
        }
      }
      // Write permission is removed only after every entry exists, so entries listed below a
      // read-only folder can still be made.
      if (no_write) read_only.push_back(folder);
    } else {
      // Without '=', equals is npos and the whole entry is the file name.
      fs::path file = work_ / entry.substr(0, equals);
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary)
          << (equals == std::string::npos ? "" : entry.substr(equals + 1));
      if (no_rights) fs::permissions(file, fs::perms::none);
    }
  }
  for (const fs::path& folder : read_only) {
    // This is mode 0555: readable and enterable by all, writable by nobody.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  }
}

std::string PathAsSeenBy(Build build, const fs::path& path) {
  std::string text = path.string();
  if (build == Build::kLinux) return text;
  std::replace(text.begin(), text.end(), '/', '\\');
  // For example, /tmp/x becomes Z:\tmp\x.
  return "Z:" + text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Substitute(std::string text, const std::string& working_directory) {
  return ReplaceAll(std::move(text), "{wd}", working_directory);
}

std::vector<std::string> Frame(int meshes, int textures, std::vector<std::string> then) {
  std::vector<std::string> lines = {
      "meshes\\",   "Get all nifs files", "Models count:" + std::to_string(meshes),
      "textures\\", "Catch textures",     "Textures count:" + std::to_string(textures)};
  lines.insert(lines.end(), then.begin(), then.end());
  return lines;
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "<folder>";
    } else if (!entry.is_regular_file()) {
      entries[name] = "<not a regular file>";
    } else if (entry.file_size() > (std::uintmax_t{64} << 20)) {
      entries[name] = "<" + std::to_string(entry.file_size()) + " bytes>";
    } else {
      entries[name] = ReadFile(entry.path());
    }
  }
  return entries;
}

StartedProgram StartProgram(Build build, const fs::path& program, const Sandbox& sandbox,
                            const fs::path& working_directory, const RunOptions& options) {
  // The atomic counter gives each started run its own output file, even when several runs are
  // started at once.
  static std::atomic<int> runs = 0;
  StartedProgram started;
  started.output = sandbox.root() / ("stdout-" + std::to_string(runs++));
  started.timeout_seconds = options.timeout_seconds;
  std::string command = "cd " + Quoted(working_directory.string()) + " && ";
  // The shell stays in the removed folder, so the program starts in a working directory that no
  // longer exists.
  if (options.remove_working_directory) command += "rmdir \"$PWD\" && ";
  if (build == Build::kLinux && options.memory_limit_mb > 0) {
    // ulimit -v counts KiB, so 2048 MB becomes 2097152.
    command += "ulimit -v " + std::to_string(options.memory_limit_mb * 1024) + " && ";
  }
  // exec replaces the shell, and setpriv and env exec what follows them, so the forked pid ends up
  // being the program itself.
  command += "exec ";
  if (build == Build::kLinux && options.user_id > 0) {
    const std::string id = std::to_string(options.user_id);
    command += "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups ";
  }
  if (build == Build::kWindows) {
    command += "env WINEDEBUG=-all WINEPREFIX=" + Quoted(VORNEL_WINE_PREFIX) + " " +
               Quoted(VORNEL_WINE_LOADER) + " ";
  }
  command += Quoted(program.string());
  for (const std::string& argument : options.arguments)
    command.append(" ").append(Quoted(argument));
  // Standard input is empty and only standard output is redirected; standard error goes to the
  // test's own.
  command += " </dev/null >" + Quoted(started.output.string());
  started.pid = fork();
  if (started.pid < 0) throw std::runtime_error("fork failed");
  if (started.pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // This is reached only if execl fails. _exit leaves the child without running the parent's
    // exit handlers or flushing its buffers.
    _exit(127);
  }
  return started;
}

RunResult FinishProgram(const StartedProgram& started) {
  RunResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(started.timeout_seconds);
  int status = 0;
  rusage usage{};
  // The shell execs the program, so the process waited for is the program itself.
  pid_t waited;
  // The loop polls every 2 ms. SIGKILL is sent once at the deadline, and waiting goes on until the
  // child is reaped or wait4 fails.
  while ((waited = wait4(started.pid, &status, WNOHANG, &usage)) == 0) {
    if (std::chrono::steady_clock::now() > deadline && !result.timed_out) {
      kill(started.pid, SIGKILL);
      result.timed_out = true;
    }
    usleep(2000);
  }
  const bool exited = waited == started.pid && WIFEXITED(status);
  // A run that was killed, that ended by a signal or that hit its timeout reports -1.
  result.exit_code = exited && !result.timed_out ? WEXITSTATUS(status) : -1;
  // On Linux ru_maxrss is already in kilobytes.
  result.peak_memory_kb = usage.ru_maxrss;
  std::string text = ReadFile(started.output);
  fs::remove(started.output);
  // Carriage returns are removed first, so Wine's "\r\n" line ends still let the prompts below
  // match.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  // Our own prompt, then the one of Wine's command interpreter.
  for (const char* prompt :
       {"Press any key to continue . . . \n", "Press any key to continue... "}) {
    // Only one prompt is cut: the first of the two that ends the text.
    if (EndsWith(text, prompt)) {
      text.resize(text.size() - std::string(prompt).size());
      result.paused = true;
      break;
    }
  }
  result.output = text;
  return result;
}

RunResult RunProgram(Build build, const fs::path& program, const Sandbox& sandbox,
                     const fs::path& working_directory, const RunOptions& options) {
  return FinishProgram(StartProgram(build, program, sandbox, working_directory, options));
}

std::string CompareLines(const std::vector<std::string>& expected, const std::string& actual) {
  std::vector<std::string> lines = SplitLines(actual);
  std::size_t at = 0;
  // at walks the actual lines and want walks the expected ones; each step consumes one group from
  // both.
  for (std::size_t want = 0; want < expected.size();) {
    std::size_t group_end = want + 1;
    std::vector<std::string> group;
    // A lone "~" line forms a group of one and is still matched with wildcards once its "~" is
    // removed.
    if (expected[want].starts_with("~")) {
      group_end = want;
      while (group_end < expected.size() && expected[group_end].starts_with("~")) {
        group.push_back(expected[group_end++].substr(1));
      }
    } else {
      group.push_back(expected[want]);
    }
    // For example, with 5 actual lines, at = 4 and a group of 2, the output ends too early.
    if (at + group.size() > lines.size()) {
      return "output ends before expected line " + std::to_string(want + 1) + ": " + group[0];
    }
    std::vector<std::string> got(lines.begin() + at, lines.begin() + at + group.size());
    std::sort(group.begin(), group.end());
    std::sort(got.begin(), got.end());
    // Groups of more than one line are compared as sorted lists, exactly and without wildcards.
    if (group.size() == 1 ? !Matches(group[0], got[0]) : got != group) {
      return "line " + std::to_string(at + 1) + ": expected " + group[0] +
             (group.size() > 1 ? " (and its group)" : "") + ", got " + lines[at];
    }
    at += group.size();
    want = group_end;
  }
  // Actual lines left over after every expected line has been matched are reported as a
  // difference.
  if (at != lines.size()) return "unexpected line " + std::to_string(at + 1) + ": " + lines[at];
  return "";
}

}  // namespace e2e
