#pragma once

#include <optional>
#include <string>

// Reads "VornelSettings.ini" in the working directory into the settings of the run state; each
// missing key takes its default. The two folders come back in the tool's spelling (on Linux a
// "/" reads as "\") with a closing "\", except those left at one of the markers "Error" and
// "0", or empty, which SettleFolder replaces.
void ReadSettings(std::string working_directory);

// Why "VornelSettings.ini" in the working directory is there but cannot be read (a folder, a
// pipe, a file without read rights), as a line that names the file; nothing when it can be read
// or is missing.
std::optional<std::string> SettingsFileProblem(std::string working_directory);

// Appends "\" to a configured folder that lacks one. The markers "Error" and "0", and an empty
// value, stay as they are.
std::string AddFolderSuffix(std::string folder);

// A folder that still holds a marker ("Error", "0") or nothing becomes the working directory
// followed by "\".
std::string SettleFolder(std::string folder, std::string working_directory);
