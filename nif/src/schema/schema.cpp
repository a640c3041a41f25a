/*
 * Hands out process-wide ids for field paths and builds the layouts of every block type once per
 * version triple. Each of the two caches is guarded by its own mutex, and neither ever shrinks, so
 * the ids, paths, schemas and layouts it hands out stay valid. Ancestry reads parent names from
 * the registry and does not depend on the version.
 */
#include "schema.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "compile.h"
#include "layout.h"
#include "registry.h"
#include "tables.h"

namespace nif::schema {
namespace {

// paths is a deque, so growing it never moves earlier strings. FieldPath hands out views into
// those strings, and no id is ever removed.
struct FieldIds {
  std::mutex mutex;
  std::unordered_map<std::string, uint32_t> ids;
  std::deque<std::string> paths;
};

FieldIds& Ids() {
  static FieldIds ids;
  return ids;
}

// The versions the tables are checked against; any other gets no layouts, since a wrong
// layout in a file without block sizes would misread everything after it.
bool TablesDescribe(const Version& v) {
  return std::any_of(std::begin(tables::kGames), std::end(tables::kGames),
                     [&](const tables::GameVersion& g) { return g.version == v; });
}

}  // namespace

struct Schema::Tables {
  std::map<std::string_view, std::unique_ptr<Layout>, std::less<>> layouts;
  bool has_tables = false;
};

uint32_t FieldId(std::string_view path) {
  FieldIds& f = Ids();
  std::lock_guard<std::mutex> lock(f.mutex);
  auto it = f.ids.find(std::string(path));
  if (it != f.ids.end()) return it->second;
  // Ids follow the order of first request: the first new path gets 0, the next gets 1, and a
  // repeated path returns its earlier id.
  uint32_t id = static_cast<uint32_t>(f.paths.size());
  f.paths.emplace_back(path);
  f.ids.emplace(f.paths.back(), id);
  return id;
}

std::string_view FieldPath(uint32_t id) {
  FieldIds& f = Ids();
  std::lock_guard<std::mutex> lock(f.mutex);
  return id < f.paths.size() ? std::string_view(f.paths[id]) : std::string_view();
}

const Schema& Schema::For(const Version& v) {
  static std::mutex mutex;
  static std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::unique_ptr<Schema>> cache;
  static std::deque<Tables> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_tuple(v.file, v.user, v.stream);
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  const Registry& registry = Registry::Get();
  // The deque keeps each Tables at a fixed address, because the cached Schema holds a pointer to
  // it. A version outside kGames still gets an entry, but with no layouts.
  Tables& t = tables.emplace_back();
  t.has_tables = TablesDescribe(v);
  if (t.has_tables) {
    for (const auto& [name, decl] : registry.blocks) {
      // Layouts are keyed by views of decl.name in the registry. A null result from CompileLayout
      // leaves the type out, so Find then returns nullptr for it.
      std::unique_ptr<Layout> layout = CompileLayout(registry, v, name);
      if (layout) t.layouts.emplace(decl.name, std::move(layout));
    }
  }
  return *cache.emplace(key, std::unique_ptr<Schema>(new Schema(&t))).first->second;
}

const Layout* Schema::Find(std::string_view type) const {
  auto it = tables_->layouts.find(type);
  return it == tables_->layouts.end() ? nullptr : it->second.get();
}

bool Schema::HasTables() const {
  return tables_->has_tables;
}

std::vector<std::string_view> Schema::Ancestry(std::string_view type) {
  const Registry& registry = Registry::Get();
  std::vector<std::string_view> chain;
  auto it = registry.blocks.find(type);
  if (it == registry.blocks.end()) return {type};
  // The 64-step cap stops a parent cycle, and a parent missing from blocks ends the chain early.
  // With the core tables, NiNode yields NiNode, NiAVObject, NiObjectNET, NiObject.
  while (it != registry.blocks.end() && chain.size() < 64) {
    chain.push_back(it->second.name);
    if (it->second.parent.empty()) break;
    it = registry.blocks.find(it->second.parent);
  }
  return chain;
}

std::vector<std::string_view> Schema::Types() const {
  std::vector<std::string_view> types;
  for (const auto& [name, layout] : tables_->layouts) types.push_back(name);
  return types;
}

}  // namespace nif::schema
