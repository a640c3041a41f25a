// Whole runs of the built tool over a copy of the real meshes of ../shared/corpus (the Oblivion,
// Fallout 3 and Skyrim folders), beside copying the same files: plainly, and with each file
// flushed to the disk as the tool's saves are. The textures tree holds an empty file for every
// texture the meshes name; in the "none found" runs it holds as many files of other names, so
// nothing is saved. Run by hand: build/linux/bench/vornel_run_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kGameFolders[] = {"oblivion", "fallout3", "skyrim"};

struct Corpus {
  fs::path scratch;  // removed at the end
  fs::path meshes;   // the pristine copy
  std::size_t files = 0;
  std::size_t bytes = 0;
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the tool in folder; its console goes to console_file.
void RunTool(const fs::path& folder, const fs::path& console_file) {
  std::string command = "cd " + Quoted(folder) + " && " + Quoted(VORNEL_TOOL) + " </dev/null >" +
                        Quoted(console_file);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the tool failed: " + command);
}

void WriteSettings(const fs::path& folder, const fs::path& textures) {
  std::ofstream(folder / "VornelSettings.ini")
      << "[Paths]\nMeshesPath=meshes\nTexturesPath=" << textures.string() << "\n";
}

// An empty file for each name, spread over some folders as a game's textures are.
void MakeTextures(const fs::path& textures, const std::vector<std::string>& names) {
  std::size_t next = 0;
  for (const std::string& name : names) {
    fs::path folder = textures / ("set" + std::to_string(next++ % 50));
    fs::create_directories(folder);
    std::ofstream(folder / (name + ".dds"));
  }
}

bool Prepare() {
  Corpus& corpus = TheCorpus();
  const fs::path from(VORNEL_CORPUS_DIR);
  if (!fs::is_directory(from)) return false;
  std::string pattern = (fs::temp_directory_path() / "vornel-run-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  corpus.scratch = pattern;
  corpus.meshes = corpus.scratch / "meshes";
  for (const char* game : kGameFolders) {
    fs::create_directories(corpus.meshes / game);
    for (const auto& entry : fs::directory_iterator(from / game)) {
      fs::copy_file(entry.path(), corpus.meshes / game / entry.path().filename());
      ++corpus.files;
      corpus.bytes += entry.file_size();
    }
  }

  // The names the meshes look up are the ones a run without their textures reports missing.
  fs::path probe = corpus.scratch / "probe";
  fs::create_directories(probe / "textures");
  std::ofstream(probe / "textures" / "placeholder.dds");
  fs::copy(corpus.meshes, probe / "meshes", fs::copy_options::recursive);
  WriteSettings(probe, probe / "textures");
  RunTool(probe, corpus.scratch / "probe.txt");
  std::set<std::string> names;
  std::ifstream console(corpus.scratch / "probe.txt");
  const std::string miss = " - not found";
  for (std::string line; std::getline(console, line);) {
    if (line.size() > miss.size() && line.ends_with(miss)) {
      std::string name = line.substr(0, line.size() - miss.size());
      if (name.find('/') == std::string::npos) names.insert(name);
    }
  }
  fs::remove_all(probe);
  std::vector<std::string> found(names.begin(), names.end());
  std::vector<std::string> other;
  for (const std::string& name : found) other.push_back("other_" + name);
  MakeTextures(corpus.scratch / "all" / "textures", found);
  MakeTextures(corpus.scratch / "none" / "textures", other);
  std::cerr << corpus.files << " meshes, " << corpus.bytes << " bytes, " << names.size()
            << " texture names\n";
  return true;
}

void CopyFile(const fs::path& from, const fs::path& to, bool sync) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      (sync && fsync(out) != 0)) {
    throw std::runtime_error("cannot write " + to.string());
  }
  close(out);
}

void CopyMeshes(const fs::path& to, bool sync) {
  for (const auto& entry : fs::recursive_directory_iterator(TheCorpus().meshes)) {
    fs::path target = to / fs::relative(entry.path(), TheCorpus().meshes);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else {
      CopyFile(entry.path(), target, sync);
    }
  }
}

void Count(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * TheCorpus().files);
  state.SetBytesProcessed(state.iterations() * TheCorpus().bytes);
}

// Copying the meshes, each file read and written whole; arg 1: each flushed to the disk.
void BM_CopyMeshes(benchmark::State& state) {
  const fs::path work = TheCorpus().scratch / "copy";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(work);
    fs::create_directories(work);
    state.ResumeTiming();
    CopyMeshes(work, state.range(0) != 0);
  }
  fs::remove_all(work);
  Count(state);
}
BENCHMARK(BM_CopyMeshes)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The tool over a fresh copy of the meshes; arg 1: every texture is found, so every mesh that
// names one is saved; arg 0: none is found, so none is saved.
void BM_ToolRun(benchmark::State& state) {
  const fs::path work = TheCorpus().scratch / "run";
  const fs::path textures = TheCorpus().scratch / (state.range(0) ? "all" : "none") / "textures";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(work);
    fs::create_directories(work);
    CopyMeshes(work / "meshes", false);
    WriteSettings(work, textures);
    state.ResumeTiming();
    RunTool(work, TheCorpus().scratch / "console.txt");
  }
  std::ifstream console(TheCorpus().scratch / "console.txt");
  std::size_t saved = 0;
  for (std::string line; std::getline(console, line);) saved += line.ends_with(" - Modified");
  state.counters["saved"] = static_cast<double>(saved);
  fs::remove_all(work);
  Count(state);
}
BENCHMARK(BM_ToolRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Prepare()) {
    std::cerr << VORNEL_CORPUS_DIR << " is absent: nothing to measure\n";
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(TheCorpus().scratch);
  return 0;
}
