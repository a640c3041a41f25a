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

// Command-line arguments are ignored: the run is described by the settings file alone.
int main() {
  std::optional<std::string> working_directory = platform::CurrentDirectory();
  if (!working_directory) {
    // Without it the settings and the folders would be sought from the root of the drive.
    PrintLine("Error, can't read the working directory");
    platform::Pause();
    return 1;
  }
  if (std::optional<std::string> problem = SettingsFileProblem(*working_directory)) {
    // Taken as missing, it would send the run to every mesh below the working directory.
    PrintLine("Error, can't read the settings file");
    PrintLine(*problem);
    platform::Pause();
    return 1;
  }
  ReadSettings(*working_directory);
  MeshesPath = SettleFolder(MeshesPath, *working_directory);
  TexturesPath = SettleFolder(TexturesPath, *working_directory);

  PrintLine(MeshesPath);
  std::vector<std::string> meshes = CollectFiles(CollectFolders(MeshesPath), "nif");
  PrintLine("Get all nifs files");
  PrintLine("Models count:" + std::to_string(meshes.size()));
  if (meshes.empty()) {
    PrintLine("Error, can't find any meshes");
    platform::Pause();
    return 1;
  }

  PrintLine(TexturesPath);
  SetTextureIndex(CollectFiles(CollectFolders(TexturesPath), InTexturesExtension));
  PrintLine("Catch textures");
  PrintLine("Textures count:" + std::to_string(TextureIndex.size()));
  if (TextureIndex.empty()) {
    PrintLine("Error, can't find any textures");
    platform::Pause();
    return 1;
  }

  for (const std::string& mesh : meshes) {
    PrintLine(mesh);
    ProcessMesh(mesh);
  }

  CloseLog();
  platform::Pause();
  return 0;
}
