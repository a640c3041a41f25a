#!/usr/bin/env bash
# Builds the NIF library's fuzz target with clang (libFuzzer, ASan, UBSan) in BUILD_FOLDER and
# runs it on seeds taken from the corpus folder (real meshes; none when it is absent).
#   scripts/fuzz.sh --short BUILD_FOLDER [CORPUS_FOLDER]   about 60 seconds (part of the tests)
#   scripts/fuzz.sh SECONDS BUILD_FOLDER [CORPUS_FOLDER]   longer, by hand
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: $0 --short|SECONDS BUILD_FOLDER [CORPUS_FOLDER]" >&2
  exit 2
fi
case "$1" in
  --short) seconds=60 ;;
  *) seconds="$1" ;;
esac
build="$2"
corpus="${3:-}"

cmake -S "$root/nif" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DNIF_TESTS=OFF -DNIF_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target nif_fuzz

# Seeds: a few small meshes of each folder (the corpus is not part of the repository).
seeds="$build/seeds"
mkdir -p "$seeds"
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
  for folder in oblivion fallout3 skyrim other; do
    [ -d "$corpus/$folder" ] || continue
    mapfile -d '' files < <(find "$corpus/$folder" -name '*.nif' -size -64k -print0 | sort -z)
    for f in "${files[@]:0:40}"; do
      cp "$f" "$seeds/$(basename "$f" | tr -c 'A-Za-z0-9._\n-' _)"
    done
  done
else
  echo "fuzz: no corpus folder; starting from an empty seed set"
fi

work="$build/work"
mkdir -p "$work"
cd "$build"
exec ./nif_fuzz "$work" "$seeds" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1
