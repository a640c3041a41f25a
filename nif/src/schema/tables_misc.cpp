// Block tables: placeholder. The form is described in tables_core.cpp.
#include "tables.h"

namespace nif::schema::tables {

extern const std::string_view kMisc = R"(
)";

}  // namespace nif::schema::tables
