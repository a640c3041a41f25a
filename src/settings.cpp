/*
 * Fills the run state's settings from VornelSettings.ini in the working directory through the
 * platform's private-profile reads. SettingsFileProblem reports a file that is there but cannot be
 * read. ReadSettings reads each key with its default, then gives both folders a closing "\" with
 * AddFolderSuffix, but a marker stays a marker for SettleFolder to replace with the working
 * directory.
 */
#include "settings.h"

#include "platform/platform.h"
#include "run_state.h"

namespace {

std::string SettingsFile(const std::string& working_directory) {
  return working_directory + "\\VornelSettings.ini";
}

bool IsMarker(const std::string& folder) {
  // "Error" is the default ReadSettings passes for both folders, so a missing folder key comes
  // back as this marker.
  return folder == "Error" || folder == "0" || folder.empty();
}

std::string ReadText(const char* section, const char* key, const char* default_value,
                     const std::string& file) {
  // Windows reads each text into a buffer of this size, so a value keeps 255 characters.
  char buffer[256];
  platform::GetPrivateProfileStringA(section, key, default_value, buffer, sizeof(buffer),
                                     file.c_str());
  return buffer;
}

std::uint32_t ReadInteger(const char* section, const char* key, int default_value,
                          const std::string& file) {
  return platform::GetPrivateProfileIntA(section, key, default_value, file.c_str());
}

}  // namespace

std::optional<std::string> SettingsFileProblem(std::string working_directory) {
  const std::string file = SettingsFile(working_directory);
  std::optional<std::string> reason = platform::UnreadableFile(file.c_str());
  // A readable file, or a missing one, gives no problem; every key of a missing file takes its
  // default.
  if (!reason) return std::nullopt;
  return file + ": " + *reason;
}

void ReadSettings(std::string working_directory) {
  const std::string file = SettingsFile(working_directory);
  std::string meshes = ReadText("Paths", "MeshesPath", "Error", file);
  std::string textures = ReadText("Paths", "TexturesPath", "Error", file);
  // Any nonzero integer turns a switch on, while Flag keeps the number itself, 2 when the key is
  // absent.
  GenerateBSXFlags = ReadInteger("NifSettings", "GenerateBSXFlags", 0, file) != 0;
  Flag = ReadInteger("NifSettings", "Flag", 2, file);
  std::string in_extension = ReadText("Textures", "InTexturesExtension", ".dds", file);
  std::string out_extension = ReadText("Textures", "OutTexturesExtension", ".dds", file);
  Normals = ReadInteger("Textures", "Normals", 1, file) != 0;
  Log = ReadInteger("Other", "Log", 1, file) != 0;

  // Read in the tool's spelling, so that the closing separator and the cut at "textures\" work
  // on folders written the system's way too.
  MeshesPath = AddFolderSuffix(platform::ToolPath(meshes));
  TexturesPath = AddFolderSuffix(platform::ToolPath(textures));
  InTexturesExtension = in_extension;
  OutTexturesExtension = out_extension;
}

std::string AddFolderSuffix(std::string folder) {
  // folder.back() is only reached for a non-empty value, because IsMarker catches the empty one
  // first. For example, "C:\Data" becomes "C:\Data\", and "C:\Data\" stays as it is.
  if (IsMarker(folder) || folder.back() == '\\') return folder;
  return folder + "\\";
}

std::string SettleFolder(std::string folder, std::string working_directory) {
  // For example, "0" with working directory "C:\Tools" gives "C:\Tools\"; a real folder comes back
  // unchanged.
  return IsMarker(folder) ? working_directory + "\\" : folder;
}
