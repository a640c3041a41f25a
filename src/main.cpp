#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "listing.h"
#include "lookup.h"
#include "platform/platform.h"
#include "repair.h"
#include "run_state.h"
#include "settings.h"
#include "verdict.h"

namespace {

// Ends the run early: the error lines, the pause, exit code 1.
int Stop(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) PrintLine(line);
  platform::Pause();
  return 1;
}

// Prints the folder, lists the entries below it whose names end in the extension, then says
// what was listed and how many there are.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension,
                                   const std::string& listed, const std::string& count) {
  PrintLine(folder);
  std::vector<std::string> files = CollectFiles(CollectFolders(folder), extension);
  PrintLine(listed);
  PrintLine(count + std::to_string(files.size()));
  return files;
}

}  // namespace

// Command-line arguments are ignored: the run is described by the settings file alone.
int main() {
  std::optional<std::string> working_directory = platform::CurrentDirectory();
  // Without it the settings and the folders would be sought from the root of the drive.
  if (!working_directory) return Stop({"Error, can't read the working directory"});
  // Taken as missing, it would send the run to every mesh below the working directory.
  if (std::optional<std::string> problem = SettingsFileProblem(*working_directory)) {
    return Stop({"Error, can't read the settings file", *problem});
  }
  ReadSettings(*working_directory);
  MeshesPath = SettleFolder(MeshesPath, *working_directory);
  TexturesPath = SettleFolder(TexturesPath, *working_directory);

  std::vector<std::string> meshes =
      ListFiles(MeshesPath, "nif", "Get all nifs files", "Models count:");
  if (meshes.empty()) return Stop({"Error, can't find any meshes"});

  SetTextureIndex(
      ListFiles(TexturesPath, InTexturesExtension, "Catch textures", "Textures count:"));
  if (TextureIndex.empty()) return Stop({"Error, can't find any textures"});

  for (const std::string& mesh : meshes) {
    PrintLine(mesh);
    ProcessMesh(mesh);
  }

  CloseLog();
  platform::Pause();
  return 0;
}
