// The built tool repairing meshes that the test builds with our NIF library: the console line by
// line, log.txt byte for byte, saved meshes read back, every other file left as it was. One
// table of cases; the ones marked windows also run the Windows build under Wine.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "meshes.h"
#include "sandbox.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nif::Ref;

// One mesh of a case. It is written into the sandbox before the run; after the run it is either
// checked through Describe when saved is set, or compared byte for byte along with every other
// file.
struct Mesh {
  std::string path;  // below the working folder
  // Called once per test run, so each run builds fresh objects and bytes.
  std::function<std::vector<std::uint8_t>()> file;
  // What the saved mesh holds (Describe); none: the file must stay byte for byte.
  std::optional<std::vector<std::string>> saved = std::nullopt;
  // After writing, the test removes the write bits for owner, group and others.
  bool read_only = false;  // nobody may write the file
};

// One row of the table: the files the sandbox starts with, the extra settings, the meshes, and the
// console and log expected from the tool.
struct RepairCase {
  std::string name;
  // Appended as is after the [Paths] section, so it brings its own section headers.
  std::string settings = "";               // after the folder keys
  // Passed through Substitute with the work folder as the build under test sees it, before it goes
  // into TexturesPath.
  std::string textures_path = "textures";  // "{wd}" is the working folder
  std::vector<std::string> tree;           // as Sandbox::MakeTree takes it
  std::vector<Mesh> meshes;
  // Compared through CompareLines; several cases put * into lines whose text varies, such as the
  // error messages for unreadable files.
  std::vector<std::string> console;  // before the pause prompt
  // The lines of log.txt; none: log.txt is left as it was before the run (or absent).
  std::optional<std::vector<std::string>> log;
  bool windows = false;  // also run the Windows build
};

// The lambda keeps its own copies of the builder and the header info and builds a new tree on each
// call.
std::function<std::vector<std::uint8_t>()> Built(std::function<Ref<nif::NiNode>()> root,
                                                 nif::NifInfo info) {
  return [root, info] { return MeshBytes(root(), info); };
}

// A valid Skyrim mesh whose one texture is iron.dds.
std::vector<std::uint8_t> IronHelmet() {
  // The old folder in its path exists in no tree, so each saved line that uses this mesh names the
  // folder where iron.dds was found, e.g. textures\armor\Iron.dds.
  return MeshBytes(
      Node("BSFadeNode", {SkyrimShape("NiTriShape", Lighting({R"(textures\old\iron.dds)"}))}),
      kSkyrim);
}

// Static, so Params, CaseName and every test see one vector; a test finds its case by index.
const std::vector<RepairCase>& Cases() {
  static const std::vector<RepairCase> cases = {
      {.name = "SkyrimTextureSetsRewritten",
       .tree = {"textures/Armor/Iron.dds", "textures/clutter/cup.dds", "log.txt=an earlier run\n"},
       .meshes =
           {{.path = "meshes/helm.nif",
             .file = Built(
                 [] {
                   // IRON.dds is found as textures\Armor\Iron.dds, so the first two slots take
                   // that folder and that case, the _n slot is named after it and iron_g keeps its
                   // path. cup.png gains the clutter folder and a .dds ending, plus a cup_n slot.
                   // The empty set stays "set", the property without a set adds no line, and the
                   // earlier log.txt must be left unchanged since log is nullopt.
                   return Node(
                       "BSFadeNode",
                       {SkyrimShape("NiTriShape", Lighting({R"(textures\old\IRON.dds)",
                                                            R"(textures\old\iron_n.dds)",
                                                            R"(textures\old\iron_g.dds)"})),
                        Node("NiNode",
                             {Node("NiNode", {SkyrimShape("NiTriStrips", Lighting({"cup.png"}))})}),
                        SkyrimShape("NiTriShape", Lighting({})),
                        SkyrimShape("NiTriShape", WithoutTextureSet("BSLightingShaderProperty"))});
                 },
                 kSkyrim),
             .saved = {{"BSFadeNode",
                        R"(set textures\Armor\Iron.dds | textures\Armor\Iron_n.dds)"
                        R"( | textures\old\iron_g.dds)",
                        R"(set textures\clutter\cup.dds | textures\clutter\cup_n.dds)", "set"}}}},
       .console = Frame(
           1, 2,
           {R"(meshes\helm.nif)", "IRON - found", "cup - found", R"(meshes\helm.nif - Modified)"}),
       .log = std::nullopt,
       .windows = true},

      {.name = "SkyrimWalkIsBreadthFirstOverPlainNodesAndShapes",
       .tree = {"textures/a1.dds", "textures/b.dds", "textures/c.dds", "textures/d0.dds",
                "textures/d1.dds", "textures/e.dds", "textures/f.dds", "textures/g.dds"},
       .meshes = {{.path = "meshes/walk.nif",
                   .file = Built(
                       [] {
                         // Every shape gets a set with one path, so the saved lines show which
                         // sets the tool reached: only b, c, d0 and a1 gain a folder and a _n
                         // slot.
                         auto lit = [](const char* name) { return Lighting({name}); };
                         // The expected console order b, c, d0, a1 means shapes right under the
                         // root come first and the plain child node's shape after. c sits in slot
                         // 1 behind an effect shader and is still handled, d1 in slot 1 is left
                         // once d0 in slot 0 is done, and the shapes below BSFadeNode, below
                         // BSMultiBoundNode or of type BSSegmentedTriShape keep their bare names.
                         return Node(
                             "NiNode",
                             {Node("NiNode", {SkyrimShape("NiTriShape", lit("a1.dds"))}),
                              SkyrimShape("NiTriStrips", lit("b.dds")),
                              SkyrimShape("BSLODTriShape", Property("BSEffectShaderProperty"),
                                          lit("c.dds")),
                              SkyrimShape("NiTriShape", {}, Property("NiAlphaProperty")),
                              SkyrimShape("NiTriShape", lit("d0.dds"), lit("d1.dds")),
                              Node("BSFadeNode", {SkyrimShape("NiTriShape", lit("e.dds"))}),
                              Node("BSMultiBoundNode", {SkyrimShape("NiTriShape", lit("f.dds"))}),
                              SkyrimShape("BSSegmentedTriShape", lit("g.dds"))});
                       },
                       kSkyrim),
                   .saved = {{"NiNode", R"(set textures\a1.dds | textures\a1_n.dds)",
                              R"(set textures\b.dds | textures\b_n.dds)",
                              R"(set textures\c.dds | textures\c_n.dds)",
                              R"(set textures\d0.dds | textures\d0_n.dds)", "set d1.dds",
                              "set e.dds", "set f.dds", "set g.dds"}}}},
       .console = Frame(1, 8,
                        {R"(meshes\walk.nif)", "b - found", "c - found", "d0 - found", "a1 - found",
                         R"(meshes\walk.nif - Modified)"}),
       .log = std::nullopt},

      {.name = "FalloutPropertyListsSharedPropertyAndNormalsOff",
       .settings = "[Textures]\nNormals=0\n",
       .tree = {"textures/pipe.dds", "textures/arch/WALL.DDS", "textures/sky.dds"},
       .meshes = {{.path = "meshes/vault.nif",
                   .file = Built(
                       [] {
                         // One property object linked from two shapes: the console reports Lost
                         // twice, yet Describe prints its set once, because Describer tracks
                         // addresses.
                         Ref<nif::NiProperty> shared = PPLighting({R"(textures\Lost.dds)"});
                         // With Normals=0 the _n slot is emptied rather than filled. pipe's second
                         // slot goes blank while its third slot x stays, and WALL.DDS is found
                         // under arch and written with a .dds ending, followed by an empty second
                         // slot. The material property and the shader without a set add no line.
                         return Node(
                             "NiNode",
                             {Shape("NiTriStrips",
                                    {PPLighting({"pipe.dds", "pipe_n.dds", "x"}),
                                     Property("NiMaterialProperty"), PPLighting({"Wall.dds"})}),
                              Shape("NiTriShape", {shared}), Shape("NiTriShape", {shared}),
                              Shape("NiTriShape",
                                    {WithoutTextureSet("BSShaderPPLightingProperty")})});
                       },
                       kFallout3),
                   .saved = {{"NiNode", R"(set textures\pipe.dds |  | x)",
                              R"(set textures\arch\WALL.dds | )", R"(set textures\Lost.dds)"}}}},
       .console = Frame(1, 3,
                        {R"(meshes\vault.nif)", "pipe - found", "Wall - found", "Lost - not found",
                         "Lost - not found", R"(meshes\vault.nif - Modified)"}),
       .log = {{R"(meshes\vault.nif - Miss some textures:)", "Lost - not found",
                "Lost - not found"}},
       .windows = true},

      {.name = "OblivionSourceTexturesOfEveryCollectedSlot",
       .tree = {"textures/base.dds", "textures/stone/stone.dds", "textures/ghost.dds"},
       .meshes =
           {{.path = "meshes/ruin.nif",
             .file = Built(
                 [] {
                   // One source in two texturing properties: the console reports stone twice,
                   // while Describe shows one line for it.
                   Ref<nif::NiSourceTexture> stone = Source(R"(textures\old\stone.dds)");
                   // Slots 0, 3, 6 and 9 are all looked up. gloss is in no tree, so it keeps its
                   // bare name and goes to the log. The embedded Ghost is found and renamed to
                   // textures\ghost.dds, and its saved line no longer carries [embedded].
                   return Node(
                       "NiNode",
                       {Shape("NiTriShape",
                              {Property("NiMaterialProperty"), Texturing({{0, Source("base.dds")},
                                                                          {3, Source("gloss.dds")},
                                                                          {6, stone}})}),
                        Node(
                            "NiNode",
                            {Shape("NiTriStrips",
                                   {Texturing({{0, stone}, {9, EmbeddedSource("Ghost.dds")}})})})});
                 },
                 kOblivion),
             .saved = {{"NiNode", R"(source textures\base.dds)", "source gloss.dds",
                        R"(source textures\stone\stone.dds)", R"(source textures\ghost.dds)"}}},
            // A texture count above the twelve slots a property has, as an unusual file may hold.
            {.path = "meshes/1/count.nif",
             .file =
                 [] {
                   // Named "count" so that WithTextureCount can find the block by its inline name.
                   Ref<nif::NiProperty> texturing =
                       Texturing({{0, Source("base.dds")}, {9, Source("ghost.dds")}});
                   texturing->SetName("count");
                   // The count of 13 is written into the bytes after MeshBytes; both sources must
                   // still be rewritten.
                   return WithTextureCount(
                       MeshBytes(Node("NiNode", {Shape("NiTriShape", {texturing})}), kOblivion),
                       "count", 13);
                 },
             .saved = {{"NiNode", R"(source textures\base.dds)", R"(source textures\ghost.dds)"}}},
            // The game follows the version alone, whatever the root's class.
            {.path = "meshes/1/2/fade.nif",
             .file = Built(
                 [] {
                   return Node("BSFadeNode",
                               {Shape("NiTriShape", {Texturing({{0, Source("base.dds")}})})});
                 },
                 kOblivion),
             .saved = {{"BSFadeNode", R"(source textures\base.dds)"}}}},
       .console = Frame(3, 3,
                        {R"(meshes\ruin.nif)", "base - found", "gloss - not found", "stone - found",
                         "stone - found", "Ghost - found", R"(meshes\ruin.nif - Modified)",
                         R"(meshes\1\count.nif)", "base - found", "ghost - found",
                         R"(meshes\1\count.nif - Modified)", R"(meshes\1\2\fade.nif)",
                         "base - found", R"(meshes\1\2\fade.nif - Modified)"}),
       .log = {{R"(meshes\ruin.nif - Miss some textures:)", "gloss - not found"}},
       .windows = true},

      {.name = "UnknownRootsAndVersionsAreSkippedUntouched",
       .settings = "[NifSettings]\nGenerateBSXFlags=1\n",
       .tree = {"textures/iron.dds"},
       .meshes =
           {{.path = "meshes/a.nif",
             .file = Built(
                 [] {
                   // With GenerateBSXFlags=1 only g.nif, the one file saved, gains a BSX block;
                   // all the others have no saved lines, so they must stay byte for byte. This one
                   // has a BSMultiBoundNode root.
                   return Node("BSMultiBoundNode",
                               {SkyrimShape("NiTriShape", Lighting({"iron.dds"}))});
                 },
                 kSkyrim)},
            {.path = "meshes/1/b.nif",
             .file =
                 [] {
                   // The root is a shape with no node above it.
                   return MeshBytes(SkyrimShape("NiTriShape", Lighting({"iron.dds"})), kSkyrim);
                 }},
            {.path = "meshes/1/2/c.nif",
             .file = [] { return WithUserVersions(IronHelmet(), kSkyrim.user, kFallout3.stream); }},
            {.path = "meshes/1/2/3/d.nif",
             .file = [] { return WithUserVersions(IronHelmet(), kFallout3.user, kSkyrim.stream); }},
            {.path = "meshes/1/2/3/4/e.nif",
             .file = Built(
                 [] { return Node("NiNode", {SkyrimShape("NiTriShape", Lighting({"gone.dds"}))}); },
                 kSkyrim)},
            {.path = "meshes/1/2/3/4/5/f.nif",
             .file = [] { return WithUserVersions(IronHelmet(), kSkyrim.user, 100); }},
            {.path = "meshes/1/2/3/4/5/6/g.nif",
             .file = Built(
                 [] { return Node("NiNode", {Shape("NiTriShape", {PPLighting({"iron.dds"})})}); },
                 kFallout3),
             .saved = {{"NiNode", "extra BSXFlags BSX=2",
                        R"(set textures\iron.dds | textures\iron_n.dds)"}}}},
       .console = Frame(7, 1,
                        {R"(meshes\a.nif)",
                         "Unknown MainRootUnknown nif version!",
                         R"(meshes\a.nif - Skip)",
                         R"(meshes\1\b.nif)",
                         "Unknown MainRootUnknown nif version!",
                         R"(meshes\1\b.nif - Skip)",
                         R"(meshes\1\2\c.nif)",
                         "Unknown nif version!",
                         R"(meshes\1\2\c.nif - Skip)",
                         R"(meshes\1\2\3\d.nif)",
                         "Unknown nif version!",
                         R"(meshes\1\2\3\d.nif - Skip)",
                         R"(meshes\1\2\3\4\e.nif)",
                         "gone - not found",
                         R"(meshes\1\2\3\4\e.nif - Skip)",
                         R"(meshes\1\2\3\4\5\f.nif)",
                         "Unknown nif version!",
                         R"(meshes\1\2\3\4\5\f.nif - Skip)",
                         R"(meshes\1\2\3\4\5\6\g.nif)",
                         "iron - found",
                         R"(meshes\1\2\3\4\5\6\g.nif - Modified)"}),
       // The log starts with the first mesh that misses a texture; every later skipped mesh
       // has an entry.
       .log = {{R"(meshes\1\2\3\4\e.nif - Skip:)", "gone - not found",
                R"(meshes\1\2\3\4\5\f.nif - Skip:)"}},
       .windows = true},

      {.name = "UnreadableMeshesAreReportedAndTheRunGoesOn",
       .tree = {"textures/iron.dds", "meshes/1/2/3/x.nif/"},
       .meshes = {{.path = "meshes/empty.nif", .file = [] { return std::vector<std::uint8_t>(); }},
                  {.path = "meshes/1/garbage.nif",
                   .file =
                       [] {
                         // Has no NIF header line, so the expected message points at offset 0,
                         // like the empty file's.
                         std::string text = "not a mesh at all";
                         return std::vector<std::uint8_t>(text.begin(), text.end());
                       }},
                  {.path = "meshes/1/2/cut.nif",
                   .file =
                       [] {
                         // The first half of a valid file keeps its header line, so the expected
                         // error is about block sizes; * covers the numbers. The folder x.nif
                         // draws a "cannot" error, and the run still goes into it to repair
                         // inner.nif.
                         std::vector<std::uint8_t> file = IronHelmet();
                         file.resize(file.size() / 2);
                         return file;
                       }},
                  {.path = "meshes/1/2/3/x.nif/inner.nif",
                   .file = IronHelmet,
                   .saved = {{"BSFadeNode", R"(set textures\iron.dds | textures\iron_n.dds)"}}}},
       .console = Frame(
           5, 1,
           {R"(meshes\empty.nif)",
            R"(meshes\empty.nif: not a NIF file: no NIF header line at offset 0)",
            R"(meshes\empty.nif - Skip)", R"(meshes\1\garbage.nif)",
            R"(meshes\1\garbage.nif: not a NIF file: no NIF header line at offset 0)",
            R"(meshes\1\garbage.nif - Skip)", R"(meshes\1\2\cut.nif)",
            R"(meshes\1\2\cut.nif: the block sizes add up to *)", R"(meshes\1\2\cut.nif - Skip)",
            R"(meshes\1\2\3\x.nif)", R"(meshes\1\2\3\x.nif: cannot *)",
            R"(meshes\1\2\3\x.nif - Skip)", R"(meshes\1\2\3\x.nif\inner.nif)", "iron - found",
            R"(meshes\1\2\3\x.nif\inner.nif - Modified)"}),
       .log = {{R"(meshes\empty.nif - Skip:)",
                R"(meshes\empty.nif: not a NIF file: no NIF header line at offset 0)",
                R"(meshes\1\garbage.nif - Skip:)",
                R"(meshes\1\garbage.nif: not a NIF file: no NIF header line at offset 0)",
                R"(meshes\1\2\cut.nif - Skip:)",
                R"(meshes\1\2\cut.nif: the block sizes add up to *)",
                R"(meshes\1\2\3\x.nif - Skip:)", R"(meshes\1\2\3\x.nif: cannot *)"}},
       .windows = true},

      {.name = "FailedSaveLeavesTheFileAsItWas",
       .tree = {"textures/iron.dds"},
       .meshes = {{.path = "meshes/a.nif",
                   .file =
                       Built(
                           [] {
                             // Read-only, with one texture found and one missing: the log lists
                             // the failed save before the missing texture. ro.nif misses nothing,
                             // yet its failed save is logged too. Neither has saved set, so both
                             // must keep their bytes.
                             return Node("NiNode",
                                         {SkyrimShape("NiTriShape", Lighting({"iron.dds"})),
                                          SkyrimShape("NiTriShape", Lighting({"lost.dds"}))});
                           },
                           kSkyrim),
                   .read_only = true},
                  {.path = "meshes/1/ro.nif", .file = IronHelmet, .read_only = true},
                  {.path = "meshes/1/2/b.nif",
                   .file = IronHelmet,
                   .saved = {{"BSFadeNode", R"(set textures\iron.dds | textures\iron_n.dds)"}}}},
       .console = Frame(
           3, 1,
           {R"(meshes\a.nif)", "iron - found", "lost - not found",
            R"(meshes\a.nif - Save failed: meshes\a.nif: not written: the file is read-only)",
            R"(meshes\1\ro.nif)", "iron - found",
            R"(meshes\1\ro.nif - Save failed: meshes\1\ro.nif: not written: the file is read-only)",
            R"(meshes\1\2\b.nif)", "iron - found", R"(meshes\1\2\b.nif - Modified)"}),
       .log = {{R"(meshes\a.nif - Save failed:)",
                R"(meshes\a.nif: not written: the file is read-only)", "lost - not found",
                R"(meshes\1\ro.nif - Save failed:)",
                R"(meshes\1\ro.nif: not written: the file is read-only)"}},
       .windows = true},

      {.name = "BsxBlockAppendedToSavedMeshesOnly",
       .settings = "[NifSettings]\nGenerateBSXFlags=1\nFlag=0\n",
       .tree = {"textures/iron.dds", "textures/b.dds"},
       .meshes = {{.path = "meshes/a.nif",
                   .file =
                       Built(
                           [] {
                             // Already holds a BSX=2 block; the saved mesh keeps it and gains a
                             // second block with value 0 from Flag=0.
                             return WithExtraData(
                                 Node("NiNode", {Shape("NiTriShape", {PPLighting({"iron.dds"})})}),
                                 {Bsx(2)});
                           },
                           kFallout3),
                   .saved = {{"NiNode", "extra BSXFlags BSX=2", "extra BSXFlags BSX=0",
                              R"(set textures\iron.dds | textures\iron_n.dds)"}}},
                  // Rewritten to the text it already holds: still saved.
                  {.path = "meshes/1/b.nif",
                   .file =
                       Built(
                           [] {
                             // Its paths already equal what the lookup finds, and it is still
                             // saved with a BSX block added.
                             return Node(
                                 "BSFadeNode",
                                 {SkyrimShape("NiTriShape", Lighting({R"(textures\b.dds)",
                                                                      R"(textures\b_n.dds)"}))});
                           },
                           kSkyrim),
                   .saved = {{"BSFadeNode", "extra BSXFlags BSX=0",
                              R"(set textures\b.dds | textures\b_n.dds)"}}},
                  {.path = "meshes/1/2/c.nif",
                   .file =
                       Built(
                           [] {
                             // lost.dds is missing, so the mesh is skipped, gets no BSX block and
                             // must stay byte for byte.
                             return Node("NiNode", {Shape("NiTriShape",
                                                          {Texturing({{0, Source("lost.dds")}})})});
                           },
                           kOblivion)}},
       .console = Frame(3, 2,
                        {R"(meshes\a.nif)", "iron - found", R"(meshes\a.nif - Modified)",
                         R"(meshes\1\b.nif)", "b - found", R"(meshes\1\b.nif - Modified)",
                         R"(meshes\1\2\c.nif)", "lost - not found", R"(meshes\1\2\c.nif - Skip)"}),
       .log = {{R"(meshes\1\2\c.nif - Skip:)", "lost - not found"}}},

      {.name = "LogSwitchedOffWritesNoLog",
       .settings = "[Other]\nLog=0\n",
       .tree = {"textures/iron.dds", "log.txt=an earlier run\n"},
       .meshes =
           {{.path = "meshes/a.nif",
             .file = Built(
                 [] { return Node("NiNode", {SkyrimShape("NiTriShape", Lighting({"lost.dds"}))}); },
                 kSkyrim)},
            {.path = "meshes/1/b.nif", .file = [] { return std::vector<std::uint8_t>(); }},
            {.path = "meshes/1/2/c.nif",
             .file =
                 Built(
                     [] {
                       // With Log=0 the earlier log.txt must stay as it was, even though meshes
                       // are skipped and this one is saved with a missing texture that keeps its
                       // bare name.
                       return Node("NiNode", {SkyrimShape("NiTriShape", Lighting({"iron.dds"})),
                                              SkyrimShape("NiTriShape", Lighting({"lost.dds"}))});
                     },
                     kSkyrim),
             .saved = {{"NiNode", R"(set textures\iron.dds | textures\iron_n.dds)",
                        "set lost.dds"}}}},
       .console = Frame(
           3, 1,
           {R"(meshes\a.nif)", "lost - not found", R"(meshes\a.nif - Skip)", R"(meshes\1\b.nif)",
            R"(meshes\1\b.nif: not a NIF file: no NIF header line at offset 0)",
            R"(meshes\1\b.nif - Skip)", R"(meshes\1\2\c.nif)", "iron - found", "lost - not found",
            R"(meshes\1\2\c.nif - Modified)"}),
       .log = std::nullopt,
       .windows = true},

      {.name = "LogThatCannotBeOpenedChangesNothingElse",
       .tree = {"textures/iron.dds", "log.txt/keep"},
       .meshes =
           {{.path = "meshes/a.nif",
             .file = Built(
                 [] { return Node("NiNode", {SkyrimShape("NiTriShape", Lighting({"lost.dds"}))}); },
                 kSkyrim)},
            {.path = "meshes/1/b.nif",
             .file =
                 Built(
                     [] {
                       // log.txt is a folder holding a file. The console reports the failed log
                       // write at the first missing texture and the run goes on, and the folder
                       // must stay as it was.
                       return Node("NiNode", {SkyrimShape("NiTriShape", Lighting({"iron.dds"})),
                                              SkyrimShape("NiTriShape", Lighting({"gone.dds"}))});
                     },
                     kSkyrim),
             .saved = {{"NiNode", R"(set textures\iron.dds | textures\iron_n.dds)",
                        "set gone.dds"}}}},
       .console = Frame(2, 1,
                        {R"(meshes\a.nif)", "lost - not found", "Error, can't write log.txt: *",
                         R"(meshes\a.nif - Skip)", R"(meshes\1\b.nif)", "iron - found",
                         "gone - not found", R"(meshes\1\b.nif - Modified)"}),
       .log = std::nullopt},

      {.name = "LookupFromTheFirstTexturesFolderOfTheFoundPath",
       .settings = "[Textures]\nOutTexturesExtension=tga\n",
       .textures_path = "data",
       .tree = {"data/MyTextures/Arch/Brick.dds", "data/textures/dup/Rock.dds",
                "data/textures/dup/deeper/rock.dds", "data/other/loose.dds"},
       .meshes = {{.path = "meshes/a.nif",
                   .file =
                       Built(
                           [] {
                             // The expected lines cut Brick's path at the Textures inside
                             // MyTextures and keep that case; with two rock.dds files, the one in
                             // dup is chosen. The stem is followed by tga, and loose.dds under
                             // other is kept as it was and logged as outside any textures folder.
                             return Node(
                                 "NiNode",
                                 {Shape("NiTriShape", {PPLighting({R"(textures\brick.dds)"})}),
                                  Shape("NiTriShape", {PPLighting({R"(textures\ROCK.DDS)"})}),
                                  Shape("NiTriShape", {PPLighting({R"(textures\loose.dds)"})})});
                           },
                           kFallout3),
                   .saved = {{"NiNode", R"(set Textures\Arch\Bricktga | Textures\Arch\Brick_ntga)",
                              R"(set textures\dup\Rocktga | textures\dup\Rock_ntga)",
                              R"(set textures\loose.dds)"}}}},
       .console = {"meshes\\", "Get all nifs files", "Models count:1", "data\\", "Catch textures",
                   "Textures count:4", R"(meshes\a.nif)", "brick - found", "ROCK - found",
                   "loose - found outside any textures folder", R"(meshes\a.nif - Modified)"},
       .log = {{R"(meshes\a.nif - Miss some textures:)",
                "loose - found outside any textures folder"}}},

      // A textures folder written the Linux way: the found paths are still cut at "textures\".
      {.name = "LinuxTexturesFolderWithClosingSlash",
       .textures_path = "{wd}/textures/",
       .tree = {"textures/Armor/Iron.dds"},
       .meshes = {{.path = "meshes/helm.nif",
                   .file = IronHelmet,
                   .saved = {{"BSFadeNode",
                              R"(set textures\Armor\Iron.dds | textures\Armor\Iron_n.dds)"}}}},
       .console = {"meshes\\", "Get all nifs files", "Models count:1", "*\\work\\textures\\",
                   "Catch textures", "Textures count:1", R"(meshes\helm.nif)", "iron - found",
                   R"(meshes\helm.nif - Modified)"},
       .log = std::nullopt},
      {.name = "LinuxFolderBelowTextures",
       .textures_path = "textures/armor",
       .tree = {"textures/armor/Iron.dds", "textures/armor/old/Iron.dds"},
       .meshes = {{.path = "meshes/helm.nif",
                   .file = IronHelmet,
                   .saved = {{"BSFadeNode",
                              R"(set textures\armor\Iron.dds | textures\armor\Iron_n.dds)"}}}},
       .console = {"meshes\\", "Get all nifs files", "Models count:1", R"(textures\armor\)",
                   "Catch textures", "Textures count:2", R"(meshes\helm.nif)", "iron - found",
                   R"(meshes\helm.nif - Modified)"},
       .log = std::nullopt},
  };
  return cases;
}

// Checks log.txt against the expected lines: each ends with the system's line end.
void ExpectLog(Build build, const std::vector<std::string>& expected, const std::string& log) {
  // Splits log at the build's line end and joins the pieces with \n: a Windows log "a\r\nb\r\n"
  // gives "a\nb\n", with at ending at 8, the log's size.
  const std::string line_end = build == Build::kWindows ? "\r\n" : "\n";
  std::string lines;
  std::size_t at = 0;
  for (std::size_t end; (end = log.find(line_end, at)) != std::string::npos;
       at = end + line_end.size()) {
    lines += log.substr(at, end - at) + "\n";
  }
  // Text after the last line end leaves at short of the log's size.
  EXPECT_EQ(at, log.size()) << "log.txt does not end with a line end:\n" << log;
  if (build == Build::kWindows) {
    // Each \r\n shrinks to one \n in lines, so adding back the count of \n in log gives log's size
    // only when no lone LF is present. Example: "a\r\nb\nc\r\n" has 8 bytes and splits into
    // "a\nb\nc\n" (6 bytes) plus 3 LFs, which gives 9, so the check fails.
    EXPECT_EQ(lines.size() + std::count(log.begin(), log.end(), '\n'), log.size())
        << "a line of log.txt does not end with CR LF";
  }
  // A * in any expected line switches to CompareLines over the joined lines; otherwise the whole
  // log must equal the expected lines, each followed by the build's line end.
  bool exact = std::none_of(expected.begin(), expected.end(),
                            [](const std::string& line) { return line.find('*') != line.npos; });
  if (exact) {
    std::string want;
    for (const std::string& line : expected) want += line + line_end;
    EXPECT_EQ(log, want);
  } else {
    EXPECT_EQ(CompareLines(expected, lines), "") << "log.txt:\n" << lines;
  }
}

class RepairTest : public CaseTest {};

// The sandbox is filled in order: the case tree, then the settings file, then the meshes, and only
// then the before snapshot, so before holds every original byte the final comparison needs.
TEST_P(RepairTest, ConsoleLogAndMeshes) {
  const auto [build, index] = GetParam();
  const RepairCase& repair = Cases()[index];

  Sandbox sandbox;
  sandbox.MakeTree(repair.tree);
  // The textures path is substituted as the build under test sees the work folder, and the case's
  // settings follow the [Paths] section.
  sandbox.MakeTree({"VornelSettings.ini=[Paths]\nMeshesPath=meshes\nTexturesPath=" +
                    Substitute(repair.textures_path, PathAsSeenBy(build, sandbox.work())) + "\n" +
                    repair.settings});
  for (const Mesh& mesh : repair.meshes) {
    std::vector<std::uint8_t> bytes = mesh.file();
    WriteFile(sandbox.work() / mesh.path, std::string(bytes.begin(), bytes.end()));
    if (mesh.read_only) {
      // Removes only write bits, so the tool can still read the file.
      fs::permissions(sandbox.work() / mesh.path,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
  }
  // Keyed by paths below the work folder, since mesh.path and "log.txt" are used as keys.
  const auto before = Snapshot(sandbox.work());

  // The work folder is the current directory, and the tool gets no extra options.
  RunResult result = RunProgram(build, ToolPath(build), sandbox, sandbox.work(), {});

  EXPECT_EQ(CompareLines(repair.console, result.output), "") << "console:\n" << result.output;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.paused) << "no pause prompt at the end";

  auto after = Snapshot(sandbox.work());
  // Each saved mesh must differ from its original bytes and read back as expected; its entry is
  // then reset to the original, so the final comparison only covers files that were meant to stay.
  // before.at throws if a mesh is missing from the snapshot.
  for (const Mesh& mesh : repair.meshes) {
    if (!mesh.saved) continue;
    SCOPED_TRACE(mesh.path);
    EXPECT_NE(after[mesh.path], before.at(mesh.path)) << "not saved";
    EXPECT_EQ(Describe(sandbox.work() / mesh.path), *mesh.saved);
    after[mesh.path] = before.at(mesh.path);
  }
  // Once the expected log has been checked, it is set back to its earlier content or dropped, so
  // the final comparison ignores it. A case whose log is nullopt keeps log.txt in that comparison,
  // so an earlier log, or the lack of one, must survive the run.
  if (repair.log) {
    // Stops the test, because ExpectLog would otherwise check an empty text.
    ASSERT_TRUE(after.count("log.txt")) << "no log.txt";
    ExpectLog(build, *repair.log, after["log.txt"]);
    if (before.count("log.txt")) {
      after["log.txt"] = before.at("log.txt");
    } else {
      after.erase("log.txt");
    }
  }
  // Unsaved meshes, textures, settings and an earlier log: byte for byte, nothing added.
  EXPECT_EQ(after, before);
}

// The test names come from CaseName over the same table that Params expands into build and index
// pairs.
INSTANTIATE_TEST_SUITE_P(Cases, RepairTest, ::testing::ValuesIn(Params(Cases())),
                         [](const auto& info) { return CaseName(Cases(), info); });

}  // namespace
}  // namespace e2e
