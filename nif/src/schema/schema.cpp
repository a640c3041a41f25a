#include "schema.h"

#include <map>
#include <mutex>
#include <string>

namespace nif::schema {

class Layout {
 public:
  std::string type;
};

uint32_t FieldId(std::string_view path) {
  static std::mutex mutex;
  static std::map<std::string, uint32_t, std::less<>> ids;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = ids.find(path);
  if (it != ids.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(ids.size());
  ids.emplace(std::string(path), id);
  return id;
}

const Schema& Schema::For(const Version&) {
  static const Schema empty;
  return empty;
}

const Layout* Schema::Find(std::string_view) const { return nullptr; }

std::vector<std::string_view> Schema::Ancestry(std::string_view type) const { return {type}; }

size_t Walk(const Layout&, const uint8_t*, size_t, std::vector<FieldLoc>* fields) {
  if (fields) fields->clear();
  return 0;
}

std::vector<uint8_t> DefaultBytes(const Layout&) { return {}; }

std::string_view TypeName(const Layout& layout) { return layout.type; }

}  // namespace nif::schema
