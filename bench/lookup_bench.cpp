// Texture lookups per second against texture indexes of different sizes.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lookup.h"
#include "run_state.h"

namespace {

// Builds entries Windows-style paths spread over 97 Set folders, entry i ending in Texture<i>.dds;
// for example i = 200 gives Set6\Texture200.dds, since 200 % 97 = 6.
std::vector<std::string> MakeIndex(std::size_t entries) {
  std::vector<std::string> index;
  index.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    index.push_back("D:\\Game\\Data\\Textures\\Set" + std::to_string(i % 97) + "\\Texture" +
                    std::to_string(i) + ".dds");
  }
  return index;
}

void BM_FindTexture(benchmark::State& state) {
  const std::size_t entries = static_cast<std::size_t>(state.range(0));
  SetTextureIndex(MakeIndex(entries));
  InTexturesExtension = ".dds";
  // Hits spread over the whole index, and one miss in four, which walks nothing less.
  std::vector<std::string> names;
  // Every fourth name (i % 4 == 3) is a miss, and the rest pick indexes evenly across the index:
  // with 1000 entries, i = 4 names TEXTURE62, because 4 * 1000 / 64 = 62.
  for (std::size_t i = 0; i < 64; ++i) {
    names.push_back(i % 4 == 3 ? "Missing" + std::to_string(i)
                               : "TEXTURE" + std::to_string(i * entries / 64));
  }
  std::ostringstream console;
  // Console output goes into a string stream while timing, and the old buffer must be put back
  // before console is destroyed.
  std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindTexture(names[next]));
    next = (next + 1) % names.size();
    // Once per full pass over the 64 names, the captured text and MissingTextureLines are emptied,
    // so neither grows with the iteration count.
    if (next == 0) {
      console.str("");
      MissingTextureLines.clear();
    }
  }
  std::cout.rdbuf(saved);
  // One item is counted per lookup.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindTexture)->Arg(1000)->Arg(200000);

}  // namespace

BENCHMARK_MAIN();
