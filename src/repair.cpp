#include "repair.h"

// Not repaired yet: the tool lists and prints the meshes and leaves them as they are.
void ProcessMesh(std::string mesh_path) {
  (void)mesh_path;
}
