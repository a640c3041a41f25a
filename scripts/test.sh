#!/usr/bin/env bash
# Builds the tool for Linux (build/linux) and, cross-compiled, for Windows (build/windows), then
# runs every test: the unit tests, the end-to-end cases against both builds (the Windows one
# under Wine) and a short fuzzing run of the NIF reader.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev \
  g++-mingw-w64-x86-64 wine64 clang
# The fuzzing build links the sanitizer runtime of the clang that is installed.
clang_major=$(clang --version | sed -nE 's/.*clang version ([0-9]+).*/\1/p' | head -n 1)
if [ -z "$clang_major" ]; then
  echo "error: cannot tell the version of clang" >&2
  exit 1
fi
bash scripts/install-packages.sh "libclang-rt-$clang_major-dev"

echo "== Building for Windows in build/windows"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build/windows -j "$jobs"

echo "== Building for Linux in build/linux"
cmake -S . -B build/linux -G Ninja -DVORNEL_WINDOWS_BUILD="$PWD/build/windows"
cmake --build build/linux -j "$jobs"

echo "== Running the tests (the Windows cases under Wine, and a short fuzzing run)"
ctest --test-dir build/linux -j "$jobs" --output-on-failure

echo "== All tests passed"
