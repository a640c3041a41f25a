// Writes the demo's meshes: a few of each game whose texture paths no longer lead anywhere,
// as after textures were moved or converted. With --show, prints what the meshes under a folder
// hold instead.
//   vornel_make_demo <meshes folder>
//   vornel_make_demo --show <meshes folder>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "meshes.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// Creates the parent folders first, so a mesh several folders deep needs no setup; an existing
// file is overwritten.
void Write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open and a failed write both end up here, as one exception that main prints before it
  // returns 1.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A fade node with one shape whose lighting set names a colour map and its "_n" map, with an alpha
// property and Bsx(130) extra data. It is a function because the last mesh reuses its bytes.
std::vector<std::uint8_t> SkyrimHelmet() {
  return MeshBytes(
      WithExtraData(
          Node("BSFadeNode", {SkyrimShape("NiTriShape",
                                          Lighting({R"(textures\armor\ironhelmet\helmet.dds)",
                                                    R"(textures\armor\ironhelmet\helmet_n.dds)"}),
                                          Property("NiAlphaProperty"))}),
          {Bsx(130)}),
      kSkyrim);
}

// Spreads the texture references over several forms: slots 0 and 4 of a texturing property, strips
// as well as shapes, a shape one node deeper, a mixed-case ".tga" name and a bare name without a
// folder.
void MakeMeshes(const fs::path& folder) {
  Write(folder / "oblivion" / "sword.nif",
        MeshBytes(Node("NiNode",
                       {Shape("NiTriShape",
                              {Property("NiMaterialProperty"),
                               Texturing({{0, Source(R"(textures\weapons\old\sword.dds)")},
                                          {4, Source(R"(textures\weapons\old\sword_g.dds)")}})})}),
                  kOblivion));
  Write(folder / "oblivion" / "shield.nif",
        MeshBytes(
            Node("NiNode", {Shape("NiTriStrips",
                                  {Texturing({{0, Source(R"(textures\armor\oldshield.dds)")}})})}),
            kOblivion));
  Write(folder / "fallout" / "helmet.nif",
        MeshBytes(Node("NiNode",
                       {Node("NiNode", {Shape("NiTriShape",
                                              {PPLighting({R"(textures\armor\helmet.dds)",
                                                           R"(textures\armor\helmet_n.dds)"})})})}),
                  kFallout3));
  Write(folder / "fallout" / "cup.nif",
        MeshBytes(Node("BSFadeNode",
                       {Shape("NiTriStrips", {PPLighting({R"(textures\clutter\Cup.tga)"})}),
                        Shape("NiTriStrips", {PPLighting({R"(textures\clutter\mug.dds)"})})}),
                  kFallout3));
  Write(folder / "skyrim" / "helmet.nif", SkyrimHelmet());
  Write(folder / "skyrim" / "lantern.nif",
        MeshBytes(Node("NiNode",
                       {Node("NiNode", {SkyrimShape("NiTriShape", Lighting({R"(lantern.dds)"}))})}),
                  kSkyrim));
  // A later game's version, which the tool leaves alone.
  Write(folder / "other" / "helmet_se.nif", WithUserVersions(SkyrimHelmet(), kSkyrim.user, 100));
}

// Prints each .nif file below folder, at any depth, by its path relative to folder, with its
// description indented under it.
void Show(const fs::path& folder) {
  std::vector<fs::path> meshes;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The extension match is case-sensitive, so a file ending in ".NIF" is left out.
    if (entry.is_regular_file() && entry.path().extension() == ".nif")
      meshes.push_back(entry.path());
  }
  std::sort(meshes.begin(), meshes.end());
  for (const fs::path& mesh : meshes) {
    std::cout << fs::relative(mesh, folder).string() << "\n";
    try {
      // A mesh that cannot be described prints its error in place of its lines, and the listing
      // goes on.
      for (const std::string& line : Describe(mesh)) std::cout << "    " << line << "\n";
    } catch (const std::exception& error) {
      std::cout << "    " << error.what() << "\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Exactly "--show" plus one folder shows the meshes, and a single argument writes them. Any
    // other argument count prints the usage and returns 2.
    if (argc == 3 && std::string(argv[1]) == "--show") {
      Show(argv[2]);
    } else if (argc == 2) {
      MakeMeshes(argv[1]);
    } else {
      std::cerr << "usage: vornel_make_demo [--show] <meshes folder>\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
