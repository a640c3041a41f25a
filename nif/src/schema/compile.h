// Turns the declarations of one block type into its Layout for one version triple.
#pragma once

#include <memory>
#include <string_view>

#include "layout.h"
#include "registry.h"

namespace nif::schema {

// nullptr when the type (or an ancestor) does not exist in v, is abstract, or has no layout.
// Throws std::logic_error when a table is inconsistent (unknown names, bad expressions).
std::unique_ptr<Layout> CompileLayout(const Registry& registry, const Version& v,
                                      std::string_view type);

}  // namespace nif::schema
