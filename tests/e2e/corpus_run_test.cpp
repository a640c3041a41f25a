// The built tool (Linux) over copies of real meshes from ../shared/corpus, with a textures tree
// made from the names those meshes use: some missing, some in other letter case, some in two
// places. Every saved mesh must hold the expected paths, and every block the repair does not
// touch must keep its bytes; every mesh that is not saved must keep its file.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "nif/nif.h"
#include "repair.h"
#include "sandbox.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nif::DynamicCast;
using nif::Ref;

const char* const kGameFolders[] = {"oblivion", "fallout3", "skyrim"};
constexpr std::size_t kMeshesPerGame = 30;

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The name of a texture reference without folder ("\" only) and last extension.
std::string Stem(const std::string& path) {
  std::string name = path.substr(path.rfind('\\') + 1);  // npos + 1 == 0
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// One texture reference that the repair looks up: a texture set's first path, or a source
// texture's file name.
struct Reference {
  Ref<nif::BSShaderTextureSet> set;
  Ref<nif::NiSourceTexture> source;
  std::string Name() const { return set ? set->GetTexture(0) : source->GetTextureFileName(); }
};

void AddSet(const Ref<nif::BSShaderTextureSet>& set, std::vector<Reference>& into) {
  if (set && set->GetTextureCount() > 0) into.push_back({set, {}});
}

// The references the repair of a mesh looks up, by the game's rules: shapes reached from the
// root through plain NiNodes only, level by level.
std::vector<Reference> ReferencesOf(const Ref<nif::NiObject>& object, const std::string& game) {
  std::vector<Reference> references;
  const std::string root_type = object->GetType().GetTypeName();
  if (game.empty() || (root_type != "NiNode" && root_type != "BSFadeNode")) return references;
  std::vector<Ref<nif::NiAVObject>> level = DynamicCast<nif::NiNode>(object)->GetChildren();
  std::vector<Ref<nif::NiTexturingProperty>> texturing;
  while (!level.empty()) {
    std::vector<Ref<nif::NiAVObject>> next;
    for (const Ref<nif::NiAVObject>& child : level) {
      if (!child) continue;
      const std::string type = child->GetType().GetTypeName();
      if (type == "NiNode") {
        for (const auto& grandchild : DynamicCast<nif::NiNode>(child)->GetChildren())
          next.push_back(grandchild);
        continue;
      }
      if (type != "NiTriShape" && type != "NiTriStrips" && type != "BSLODTriShape") continue;
      Ref<nif::NiGeometry> shape = DynamicCast<nif::NiGeometry>(child);
      if (game == "Skyrim") {
        for (short slot : {0, 1}) {
          Ref<nif::NiProperty> property = shape->GetBSProperty(slot);
          if (property && property->GetType().GetTypeName() == "BSLightingShaderProperty") {
            AddSet(DynamicCast<nif::BSLightingShaderProperty>(property)->GetTextureSet(),
                   references);
            break;
          }
        }
        continue;
      }
      for (const Ref<nif::NiProperty>& property : shape->GetProperties()) {
        if (!property) continue;
        const std::string property_type = property->GetType().GetTypeName();
        if (game == "Fallout" && property_type == "BSShaderPPLightingProperty") {
          AddSet(DynamicCast<nif::BSShaderPPLightingProperty>(property)->GetTextureSet(),
                 references);
        } else if (game == "Oblivion" && property_type == "NiTexturingProperty") {
          texturing.push_back(DynamicCast<nif::NiTexturingProperty>(property));
        }
      }
    }
    level = std::move(next);
  }
  for (const Ref<nif::NiTexturingProperty>& property : texturing) {
    for (int slot = 0; slot < std::min(property->GetTextureCount(), 12); ++slot) {
      if (Ref<nif::NiSourceTexture> source = property->GetTexture(slot).source) {
        references.push_back({{}, source});
      }
    }
  }
  return references;
}

struct CopiedMesh {
  std::string file;  // below the working folder, with "/"
  bool readable = false;
  std::vector<std::string> names = {};  // the stems it looks up, in order
};

// How the textures tree offers a stem: not at all, in other letter case, or in two places.
enum class Offer { kMissing, kOtherCase, kTwoPlaces, kPlain };

// Which stems the textures tree can hold: a file name cannot be empty or hold a "/".
bool Creatable(const std::string& stem) {
  return !stem.empty() && stem.find('/') == std::string::npos && stem != "." && stem != "..";
}

TEST(CorpusRunTest, SavedMeshesHoldTheFoundPathsAndEverythingElseKeepsItsBytes) {
  const fs::path corpus(VORNEL_CORPUS_DIR);
  if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus << " is absent";

  Sandbox sandbox;
  std::vector<CopiedMesh> meshes;
  for (const char* game : kGameFolders) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus / game)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const std::size_t step = std::max<std::size_t>(1, files.size() / kMeshesPerGame);
    for (std::size_t at = 0; at < files.size(); at += step) {
      CopiedMesh mesh{.file = std::string("meshes/") + game + "/" + files[at].filename().string()};
      fs::create_directories((sandbox.work() / mesh.file).parent_path());
      fs::copy_file(files[at], sandbox.work() / mesh.file);
      // The corpus is read-only, and the tool does not replace read-only files.
      fs::permissions(sandbox.work() / mesh.file, fs::perms::owner_write, fs::perm_options::add);
      try {
        nif::NifInfo info;
        Ref<nif::NiObject> root = nif::ReadNifTree((sandbox.work() / mesh.file).string(), &info);
        for (const Reference& reference : ReferencesOf(root, GameOf(info))) {
          mesh.names.push_back(Stem(reference.Name()));
        }
        mesh.readable = true;
      } catch (const std::exception&) {
        // The tool reports it and leaves it as it is.
      }
      meshes.push_back(mesh);
    }
  }

  // Each stem, by its lower-case form, gets its offer in turn; the found path of each offered one.
  std::map<std::string, std::string> found;  // lower-case stem -> path from "textures\" on
  std::size_t turn = 0;
  std::set<std::string> stems;
  for (const CopiedMesh& mesh : meshes) {
    for (const std::string& name : mesh.names) {
      if (Creatable(name)) stems.insert(AsciiLower(name));
    }
  }
  const fs::path textures = sandbox.work() / "textures";
  for (const std::string& stem : stems) {
    switch (static_cast<Offer>(turn++ % 4)) {
      case Offer::kMissing:
        break;
      case Offer::kOtherCase:
        WriteFile(textures / "cased" / (AsciiUpper(stem) + ".dds"), "");
        found[stem] = "textures\\cased\\" + AsciiUpper(stem);
        break;
      case Offer::kTwoPlaces:
        // A shallower folder comes first in the listing, so it wins.
        WriteFile(textures / "twice" / (stem + ".dds"), "");
        WriteFile(textures / "twice" / "deeper" / (stem + ".dds"), "");
        found[stem] = "textures\\twice\\" + stem;
        break;
      case Offer::kPlain:
        WriteFile(textures / (stem + ".dds"), "");
        found[stem] = "textures\\" + stem;
        break;
    }
  }
  ASSERT_FALSE(found.empty()) << "the copied meshes name no texture";
  sandbox.MakeTree({"VornelSettings.ini=[Paths]\nMeshesPath=meshes\nTexturesPath=textures\n"});
  const auto before = Snapshot(sandbox.work());

  RunResult result =
      RunProgram(Build::kLinux, ToolPath(Build::kLinux), sandbox, sandbox.work(), {});
  ASSERT_EQ(result.exit_code, 0) << result.output;

  std::map<std::string, std::string> verdicts;  // mesh path as printed -> " - Modified"...
  std::istringstream console(result.output);
  for (std::string line; std::getline(console, line);) {
    for (const char* verdict : {" - Modified", " - Skip"}) {
      if (line.ends_with(verdict))
        verdicts[line.substr(0, line.size() - std::strlen(verdict))] = verdict;
    }
  }

  auto after = Snapshot(sandbox.work());
  std::size_t saved_count = 0;
  for (const CopiedMesh& mesh : meshes) {
    SCOPED_TRACE(mesh.file);
    std::string printed = mesh.file;
    std::replace(printed.begin(), printed.end(), '/', '\\');
    bool saved = std::any_of(mesh.names.begin(), mesh.names.end(), [&](const std::string& name) {
      return found.count(AsciiLower(name)) > 0;
    });
    EXPECT_EQ(verdicts[printed], saved ? " - Modified" : " - Skip");
    if (!saved) {
      EXPECT_EQ(after[mesh.file], before.at(mesh.file)) << "changed without a texture found";
      continue;
    }
    ++saved_count;
    const std::vector<std::uint8_t> old_bytes(before.at(mesh.file).begin(),
                                              before.at(mesh.file).end());
    nif::NifInfo old_info, new_info;
    Ref<nif::NiObject> old_root = nif::ReadNifTree(old_bytes, &old_info);
    Ref<nif::NiObject> new_root =
        nif::ReadNifTree((sandbox.work() / mesh.file).string(), &new_info);
    EXPECT_EQ(new_info.version, old_info.version);
    EXPECT_EQ(new_info.userVersion, old_info.userVersion);
    EXPECT_EQ(new_info.userVersion2, old_info.userVersion2);

    std::vector<Reference> old_references = ReferencesOf(old_root, GameOf(old_info));
    std::vector<Reference> new_references = ReferencesOf(new_root, GameOf(new_info));
    ASSERT_EQ(new_references.size(), old_references.size());
    std::vector<std::pair<Reference, Reference>> repaired;  // was, is
    for (std::size_t k = 0; k < old_references.size(); ++k) {
      const Reference& was = old_references[k];
      const Reference& is = new_references[k];
      auto hit = found.find(AsciiLower(Stem(was.Name())));
      if (hit == found.end()) {
        EXPECT_EQ(is.Name(), was.Name()) << "a reference that was not found changed";
        continue;
      }
      repaired.emplace_back(was, is);
      if (was.set) {
        ASSERT_TRUE(is.set);
        EXPECT_EQ(is.set->GetTexture(0), hit->second + ".dds");
        EXPECT_EQ(is.set->GetTexture(1), hit->second + "_n.dds");
        EXPECT_EQ(is.set->GetTextureCount(), std::max(2, was.set->GetTextureCount()));
        for (int slot = 2; slot < was.set->GetTextureCount(); ++slot) {
          EXPECT_EQ(is.set->GetTexture(slot), was.set->GetTexture(slot)) << "slot " << slot;
        }
      } else {
        ASSERT_TRUE(is.source);
        EXPECT_EQ(is.source->GetTextureFileName(), hit->second + ".dds");
        EXPECT_TRUE(is.source->IsTextureExternal());
      }
    }
    // The library writes untouched blocks as they were read, so the old mesh with the same
    // paths set writes the saved file byte for byte unless the repair touched another block.
    for (const auto& [was, is] : repaired) {
      if (was.set) {
        for (int slot = 0; slot < is.set->GetTextureCount(); ++slot) {
          was.set->SetTexture(static_cast<unsigned>(slot),
                              is.set->GetTexture(static_cast<unsigned>(slot)));
        }
      } else {
        was.source->SetExternalTexture(is.source->GetTextureFileName());
      }
    }
    const std::vector<std::uint8_t> expected = nif::WriteNifTree(old_root, old_info);
    const std::vector<std::uint8_t> written(after.at(mesh.file).begin(), after.at(mesh.file).end());
    const auto differ =
        std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    EXPECT_TRUE(differ.first == written.end() && differ.second == expected.end())
        << "blocks the repair does not touch changed: the saved mesh differs from byte "
        << (differ.first - written.begin()) << " (" << written.size() << " bytes, "
        << expected.size() << " expected)";
    after[mesh.file] = before.at(mesh.file);
  }
  EXPECT_GT(saved_count, 0u);
  std::cout << meshes.size() << " meshes, " << saved_count << " saved, " << stems.size()
            << " texture names, " << found.size() << " offered\n";
  EXPECT_TRUE(after.count("log.txt")) << "some textures are missing, so a log is written";
  after.erase("log.txt");
  EXPECT_EQ(after, before) << "textures, settings or unsaved meshes changed";
}

}  // namespace
}  // namespace e2e
