#!/usr/bin/env bash
# Builds the NIF reader's fuzz target with clang (libFuzzer, ASan, UBSan) in build/fuzz and runs
# it on a seed set taken from ../shared/corpus.
#   scripts/fuzz.sh --short     about 60 seconds (part of the test run)
#   scripts/fuzz.sh [SECONDS]   longer, by hand (default 600)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=600
case "${1:-}" in
  --short) seconds=60 ;;
  "") ;;
  *) seconds="$1" ;;
esac

build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVORNEL_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target nif_fuzz >/dev/null

# Seeds: a few small meshes of each folder (the corpus is not part of the repository).
seeds="$build/seeds"
mkdir -p "$seeds"
corpus="$root/../shared/corpus"
if [ -d "$corpus" ]; then
  for folder in oblivion fallout3 skyrim other; do
    [ -d "$corpus/$folder" ] || continue
    mapfile -d '' files < <(find "$corpus/$folder" -name '*.nif' -size -64k -print0 | sort -z)
    for f in "${files[@]:0:40}"; do
      cp "$f" "$seeds/$(basename "$f" | tr -c 'A-Za-z0-9._\n-' _)"
    done
  done
else
  echo "fuzz: $corpus is absent; starting from an empty seed set"
fi

work="$build/work"
mkdir -p "$work"
cd "$build"
./nif/nif_fuzz "$work" "$seeds" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 2>&1 | tail -n 20
