#!/usr/bin/env bash
# Builds the tool for Linux (build/linux) and runs it on a demo folder that it makes in demo/:
# a settings file, a textures tree and a meshes folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev

echo "== Building the tool in build/linux"
cmake -S . -B build/linux -G Ninja
cmake --build build/linux -j "$(nproc)" --target vornel

echo "== Making the demo folder demo/"
rm -rf demo
mkdir -p demo/meshes demo/Data/Textures/Armor/Iron demo/Data/Textures/Clutter
touch demo/Data/Textures/Armor/Iron/Helmet.dds demo/Data/Textures/Armor/Iron/Helmet_n.dds \
  demo/Data/Textures/Clutter/Cup.dds demo/Data/Textures/Clutter/Cup_n.dds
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

echo "== Running build/linux/src/vornel in demo/"
status=0
(cd demo && ../build/linux/src/vornel) || status=$?
echo "== The tool ended with exit code $status"
