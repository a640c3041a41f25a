#!/usr/bin/env bash
# Builds the tool for Linux (build/linux) and, cross-compiled, for Windows (build/windows), then
# runs every test: the unit tests, the end-to-end cases against both builds (the Windows one
# under Wine) and a short fuzzing run of the NIF reader.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev \
  g++-mingw-w64-x86-64 wine64 clang libclang-rt-14-dev

echo "== Building for Windows in build/windows"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build/windows -j "$jobs"

echo "== Building for Linux in build/linux"
cmake -S . -B build/linux -G Ninja -DVORNEL_WINDOWS_BUILD="$PWD/build/windows"
cmake --build build/linux -j "$jobs"

echo "== Running the tests (the Windows cases under Wine, and a short fuzzing run)"
ctest --test-dir build/linux -j "$jobs" --output-on-failure

echo "== All tests passed"
