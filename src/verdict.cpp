#include "verdict.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "console.h"
#include "platform/platform.h"
#include "run_state.h"

namespace {

// The library names the mesh by the path it was handed, in the system's spelling; the user knows
// the mesh as the tool prints it.
std::string NameMeshAsPrinted(std::string message, const std::string& mesh_path) {
  const std::string handed = platform::SystemPath(mesh_path);
  if (handed == mesh_path) return message;
  for (std::size_t at = message.find(handed); at != std::string::npos;
       at = message.find(handed, at + mesh_path.size())) {
    message.replace(at, handed.size(), mesh_path);
  }
  return message;
}

// Whether the console has said that log.txt cannot be written; it says so once in a run.
bool LogFailureReported = false;

// error: the errno of the failed open or write, 0 when the stream left none.
void ReportLogFailure(int error) {
  if (LogFailureReported) return;
  LogFailureReported = true;
  PrintLine(std::string("Error, can't write log.txt: ") +
            (error != 0 ? std::strerror(error) : "the write failed"));
}

// "log.txt" is made by the first mesh that has something to put in it. An open that fails leaves
// the stream closed, so the next such mesh tries again.
void OpenLogWhenDue(bool has_lines) {
  if (!LogStream.is_open() && Log && has_lines) {
    errno = 0;
    LogStream.open("log.txt", std::ios::out | std::ios::trunc);
    if (!LogStream.is_open()) ReportLogFailure(errno);
  }
}

// Writes the mesh's log entry: its verdict line (none when empty), the reason of a failure, then
// its missing-texture lines. Only an entry with lines after its verdict is flushed; a lone verdict
// line reaches the file with the next flush or when the log is closed.
void FinishMesh(const std::string& verdict_line, const std::string& reason) {
  if (LogStream.is_open()) {
    errno = 0;
    if (!verdict_line.empty()) LogStream << verdict_line << '\n';
    if (!reason.empty()) LogStream << reason << '\n';
    for (const std::string& line : MissingTextureLines) LogStream << line;
    if (!reason.empty() || !MissingTextureLines.empty()) LogStream.flush();
    // A failed write leaves the stream refusing the rest, which is then lost.
    if (!LogStream) ReportLogFailure(errno);
  }
  MissingTextureLines.clear();
  MeshModified = false;
}

}  // namespace

void ReportVerdict(const std::string& mesh_path, const nif::Ref<nif::NiNode>& root,
                   const nif::NifInfo& info) {
  OpenLogWhenDue(!MissingTextureLines.empty());
  WriteText(mesh_path);
  if (!MeshModified || !root) {
    PrintLine(" - Skip");
    FinishMesh(mesh_path + " - Skip:", "");
    return;
  }
  try {
    nif::WriteNifTree(platform::SystemPath(mesh_path), root, info);
  } catch (const std::exception& error) {
    // A save that fails leaves the old file as it was, or, for a mesh with several names, its
    // old bytes put back or in a copy beside it; the message says which.
    const std::string reason = NameMeshAsPrinted(error.what(), mesh_path);
    PrintLine(" - Save failed: " + reason);
    OpenLogWhenDue(true);
    FinishMesh(mesh_path + " - Save failed:", reason);
    return;
  }
  PrintLine(" - Modified");
  FinishMesh(MissingTextureLines.empty() ? "" : mesh_path + " - Miss some textures:", "");
}

void ReportFailedMesh(const std::string& mesh_path, const std::string& message) {
  const std::string reason = NameMeshAsPrinted(message, mesh_path);
  PrintLine(reason);
  WriteText(mesh_path);
  PrintLine(" - Skip");
  // Without this, a failure before the first missing texture would never reach the log.
  OpenLogWhenDue(true);
  FinishMesh(mesh_path + " - Skip:", reason);
}

void CloseLog() {
  if (!LogStream.is_open()) return;
  errno = 0;
  LogStream.close();
  if (!LogStream) ReportLogFailure(errno);
}
