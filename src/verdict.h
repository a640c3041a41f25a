#pragma once

#include <string>

#include "nif/nif.h"

// Ends the repair of a mesh: opens the log when it is first due, prints the verdict, saves the
// mesh when a texture was found in it, adds its log entry and readies the run state for the next
// mesh. root is empty when the mesh's root was not recognised; such a mesh is never saved.
void ReportVerdict(const std::string& mesh_path, const nif::Ref<nif::NiNode>& root,
                   const nif::NifInfo& info);

// Ends a mesh that could not be read or repaired: the library's message, with the mesh named as
// the tool prints it, then the mesh as skipped, on the console and in the log. Its file is left
// as it was.
void ReportFailedMesh(const std::string& mesh_path, const std::string& message);

// Closes log.txt at the end of the run, when it was opened. Like every write to it, a close that
// fails is reported on the console, once in a run.
void CloseLog();
