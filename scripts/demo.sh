#!/usr/bin/env bash
# Builds the tool for Linux (build/linux) and runs it on a demo folder that it makes in demo/:
# a settings file, a textures tree, and meshes of each game whose texture paths lead nowhere.
# Shows the meshes' texture paths before and after the run, the run itself and its log.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev

# The build's own output goes to a file, shown only when the build fails.
build_log=build/demo-build.log
mkdir -p build
echo "== Building the tool in build/linux (its output in $build_log)"
if ! { cmake -S . -B build/linux -G Ninja &&
  cmake --build build/linux -j "$(nproc)" --target vornel vornel_make_demo; } >"$build_log" 2>&1; then
  cat "$build_log"
  echo "error: the build failed; its output is above and in $build_log" >&2
  exit 1
fi

echo "== Making the demo folder demo/"
rm -rf demo
mkdir -p demo/Data/Textures/Armor/Iron demo/Data/Textures/Clutter demo/Data/Textures/Weapons
touch demo/Data/Textures/Armor/Iron/Helmet.dds demo/Data/Textures/Armor/Iron/Helmet_n.dds \
  demo/Data/Textures/Clutter/Cup.dds demo/Data/Textures/Clutter/Cup_n.dds \
  demo/Data/Textures/Clutter/Lantern.dds demo/Data/Textures/Clutter/Lantern_n.dds \
  demo/Data/Textures/Weapons/Sword.dds demo/Data/Textures/Weapons/Sword_g.dds
build/linux/tests/vornel_make_demo demo/meshes
cat > demo/VornelSettings.ini <<'INI'
[Paths]
MeshesPath=meshes
TexturesPath=Data\Textures

[NifSettings]
GenerateBSXFlags=0
Flag=2

[Textures]
InTexturesExtension=.dds
OutTexturesExtension=.dds
Normals=1

[Other]
Log=1
INI

echo "== demo/VornelSettings.ini"
cat demo/VornelSettings.ini

echo "== The meshes before the run (texture sets and source textures)"
build/linux/tests/vornel_make_demo --show demo/meshes

echo "== Running build/linux/src/vornel in demo/"
status=0
# No key waits at the final pause: its prompt shows, and the run ends.
(cd demo && ../build/linux/src/vornel </dev/null) || status=$?
echo
echo "== The tool ended with exit code $status"

echo "== The meshes after the run"
build/linux/tests/vornel_make_demo --show demo/meshes

echo "== demo/log.txt"
cat demo/log.txt
