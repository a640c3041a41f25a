// Reading and writing the real meshes of the corpus folder (NIF_CORPUS_DIR), from memory and
// from files, beside copying the same bytes (the floor). Run by hand: build-*/nif/nif_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "nif/nif.h"

namespace {

namespace fs = std::filesystem;

struct Mesh {
  fs::path path;  // a copy in a scratch folder, safe to overwrite
  std::vector<uint8_t> bytes;
};

struct Game {
  std::vector<Mesh> meshes;
  size_t bytes = 0;
};

fs::path Scratch() {
  return fs::temp_directory_path() / "vornel-nif-bench";
}

// The meshes of one corpus folder that the library reads, copied to a scratch folder.
const Game& Load(const std::string& folder) {
  static std::map<std::string, Game> games;
  auto it = games.find(folder);
  if (it != games.end()) return it->second;
  Game& g = games[folder];
  fs::path from = fs::path(NIF_CORPUS_DIR) / folder;
  if (!fs::is_directory(from)) return g;
  fs::path to = Scratch() / folder;
  fs::create_directories(to);
  size_t skipped = 0;
  for (const auto& e : fs::directory_iterator(from)) {
    if (e.path().extension() != ".nif") continue;
    std::ifstream f(e.path(), std::ios::binary);
    Mesh m{to / e.path().filename(), std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {})};
    try {
      nif::NifInfo info;
      nif::ReadNifTree(m.bytes, &info);
    } catch (const nif::NifError&) {
      ++skipped;
      continue;
    }
    std::ofstream(m.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(m.bytes.data()), std::streamsize(m.bytes.size()));
    g.bytes += m.bytes.size();
    g.meshes.push_back(std::move(m));
  }
  if (skipped) std::cerr << folder << ": " << skipped << " meshes that do not read are left out\n";
  return g;
}

// Runs per_mesh over every mesh of the folder, as many rounds as the benchmark asks.
template <class PerMesh>
void OverMeshes(benchmark::State& state, const std::string& folder, PerMesh per_mesh) {
  const Game& g = Load(folder);
  if (g.meshes.empty()) return state.SkipWithError("no meshes");
  for (auto _ : state) {
    for (const Mesh& m : g.meshes) per_mesh(m);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * g.bytes));
  state.SetItemsProcessed(int64_t(state.iterations() * g.meshes.size()));
}

void CopyMemory(benchmark::State& state, const std::string& folder) {
  OverMeshes(state, folder, [](const Mesh& m) {
    std::vector<uint8_t> copy(m.bytes);
    benchmark::DoNotOptimize(copy.data());
  });
}

void ReadMemory(benchmark::State& state, const std::string& folder) {
  OverMeshes(state, folder, [](const Mesh& m) {
    nif::NifInfo info;
    benchmark::DoNotOptimize(nif::ReadNifTree(m.bytes, &info));
  });
}

void ReadWriteMemory(benchmark::State& state, const std::string& folder) {
  OverMeshes(state, folder, [](const Mesh& m) {
    nif::NifInfo info;
    auto root = nif::ReadNifTree(m.bytes, &info);
    std::vector<uint8_t> out = nif::WriteNifTree(root, info);
    benchmark::DoNotOptimize(out.data());
  });
}

// The floor for files: read each file and put its bytes back through a temporary file and a
// rename, as the library does; synced, the temporary file also goes to the disk first, as the
// library's does.
void CopyFiles(benchmark::State& state, const std::string& folder, bool synced) {
  OverMeshes(state, folder, [synced](const Mesh& m) {
    std::ifstream in(m.path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    fs::path temp = m.path;
    temp += ".copy";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    if (synced) fsync(fileno(f));
    std::fclose(f);
    fs::rename(temp, m.path);
  });
}

void ReadFiles(benchmark::State& state, const std::string& folder) {
  OverMeshes(state, folder, [](const Mesh& m) {
    nif::NifInfo info;
    benchmark::DoNotOptimize(nif::ReadNifTree(m.path.string(), &info));
  });
}

void ReadWriteFiles(benchmark::State& state, const std::string& folder) {
  OverMeshes(state, folder, [](const Mesh& m) {
    nif::NifInfo info;
    auto root = nif::ReadNifTree(m.path.string(), &info);
    nif::WriteNifTree(m.path.string(), root, info);
  });
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* folder : {"skyrim", "fallout3", "oblivion"}) {
    std::string f = folder;
    benchmark::RegisterBenchmark(("memory/copy/" + f).c_str(), CopyMemory, f);
    benchmark::RegisterBenchmark(("memory/read/" + f).c_str(), ReadMemory, f);
    benchmark::RegisterBenchmark(("memory/read+write/" + f).c_str(), ReadWriteMemory, f);
    // Files wait on the disk: their speeds are by the clock, not the processor.
    benchmark::RegisterBenchmark(("files/copy/" + f).c_str(), CopyFiles, f, false)->UseRealTime();
    benchmark::RegisterBenchmark(("files/copy+sync/" + f).c_str(), CopyFiles, f, true)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("files/read/" + f).c_str(), ReadFiles, f)->UseRealTime();
    benchmark::RegisterBenchmark(("files/read+write/" + f).c_str(), ReadWriteFiles, f)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
  return 0;
}
