/*
 * Reads the declaration texts of the tables into block and struct declarations and checks them.
 * Read splits each text into lines: unindented lines are type heads parsed by ReadHead, and
 * indented ones are fields of the last head, parsed by ReadField. Check confirms that block
 * parents exist and collects every dotted field path, expanding struct fields through AddPaths.
 * Get builds the registry once from tables::kAll. Paths that RequireFieldPath asked for before
 * then are queued under a mutex and checked when Get loads; later ones are checked at once.
 */
#include "registry.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include "schema.h"
#include "tables.h"

namespace nif::schema {
namespace {

// Also strips '\r', so CRLF lines read like LF ones. An all-blank line gives an empty view.
std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Every format error becomes a logic_error naming the text's number and line.
[[noreturn]] void Fail(int text, int line, const std::string& what) {
  throw std::logic_error("schema tables " + std::to_string(text) + ", line " +
                         std::to_string(line) + ": " + what);
}

// Reads a bracketed part starting at s[i] == open; returns its inside, leaves i after close.
std::string_view Bracketed(std::string_view s, size_t& i, char open, char close, int text,
                           int line) {
  // The depth counts nested pairs of the same kind: "[a[0]]" yields "a[0]". s[i] is open, so depth
  // is 1 after the first character.
  int depth = 0;
  for (size_t j = i; j < s.size(); ++j) {
    if (s[j] == open) ++depth;
    if (s[j] == close && --depth == 0) {
      std::string_view inside = s.substr(i + 1, j - i - 1);
      i = j + 1;
      return Trim(inside);
    }
  }
  Fail(text, line, std::string("missing '") + close + "'");
}

// Reads the type word, then a name up to the first of [ = { @ ? (names may hold spaces). "uint Num
// Vertices ? Has Vertices" gives type "uint", name "Num Vertices" and cond "Has Vertices".
FieldDecl ReadField(std::string_view s, int text, int line) {
  FieldDecl f;
  f.line = line;
  size_t sp = s.find_first_of(" \t");
  if (sp == std::string_view::npos) Fail(text, line, "field without a name");
  f.type = std::string(s.substr(0, sp));
  size_t i = s.find_first_of("[={@?", sp);
  f.name = std::string(Trim(s.substr(sp, i == std::string_view::npos ? s.npos : i - sp)));
  if (f.name.empty()) Fail(text, line, "field without a name");
  int brackets = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '[') {
      std::string inside(Bracketed(s, i, '[', ']', text, line));
      if (brackets == 0)
        f.count = inside;
      else if (brackets == 1)
        f.width = inside;
      else
        Fail(text, line, "more than two dimensions");
      ++brackets;
    } else if (c == '{') {
      f.version_cond = std::string(Bracketed(s, i, '{', '}', text, line));
    } else if (c == '?') {
      // '?' takes the rest of the line, so the condition comes last and may contain any delimiter.
      f.cond = std::string(Trim(s.substr(i + 1)));
      i = s.size();
    } else if (c == '=' || c == '@') {
      // A default or an argument runs up to the next '{', '@' or '?'; a '[' after '=' stays inside
      // the value.
      size_t e = s.find_first_of("{@?", i + 1);
      std::string value(Trim(s.substr(i + 1, e == std::string_view::npos ? s.npos : e - i - 1)));
      (c == '=' ? f.default_value : f.arg) = value;
      i = e == std::string_view::npos ? s.size() : e;
    } else {
      Fail(text, line, "unexpected '" + std::string(1, c) + "'");
    }
  }
  return f;
}

// The paths of fields, with the paths inside the structs they hold. A struct's type parameter
// stands for type_arg.
void AddPaths(const Registry& r, const std::vector<FieldDecl>& fields, const std::string& prefix,
              const std::string& type_param, const std::string& type_arg, int depth,
              std::set<std::string, std::less<>>* paths) {
  for (const FieldDecl& f : fields) {
    paths->insert(prefix + f.name);
    std::string type = f.type == type_param ? type_arg : f.type;
    std::string arg;
    size_t lt = type.find('<');
    if (lt != std::string::npos && type.back() == '>') {
      arg = type.substr(lt + 1, type.size() - lt - 2);
      if (arg == type_param) arg = type_arg;
      type.resize(lt);
    }
    auto st = r.structs.find(type);
    // The depth limit of 16 stops the recursion through structs that hold themselves.
    if (st != r.structs.end() && depth < 16) {
      AddPaths(r, st->second.fields, prefix + f.name + ".", st->second.type_param, arg, depth + 1,
               paths);
    }
  }
}

// Paths that code outside the tables reads, kept until the tables load, then checked at once.
struct RequiredPaths {
  // The mutex guards both members. loaded stays null until Get has checked the waiting paths.
  std::mutex mutex;
  std::vector<std::string> waiting;
  const Registry* loaded = nullptr;
};

RequiredPaths& Required() {
  static RequiredPaths required;
  return required;
}

TypeDecl ReadHead(std::string_view s, int text, int line) {
  TypeDecl t;
  t.line = line;
  // A struct head holds only a name and an optional <Param>; parents, "abstract", "..." and
  // version conditions are read only on block heads.
  if (s.substr(0, 7) == "struct ") {
    t.is_struct = true;
    std::string_view name = Trim(s.substr(7));
    size_t lt = name.find('<');
    if (lt != std::string_view::npos) {
      if (name.back() != '>') Fail(text, line, "malformed template parameter");
      t.type_param = std::string(Trim(name.substr(lt + 1, name.size() - lt - 2)));
      name = Trim(name.substr(0, lt));
    }
    t.name = std::string(name);
    return t;
  }
  // Suffixes are stripped from the right: first the version condition, then "...", then
  // "abstract". The head is therefore written "Name : Parent abstract ... {cond}".
  size_t brace = s.find('{');
  if (brace != std::string_view::npos) {
    size_t i = brace;
    t.version_cond = std::string(Bracketed(s, i, '{', '}', text, line));
    if (!Trim(s.substr(i)).empty()) Fail(text, line, "text after the version condition");
    s = Trim(s.substr(0, brace));
  }
  if (s.size() >= 3 && s.substr(s.size() - 3) == "...") {
    t.has_layout = false;
    s = Trim(s.substr(0, s.size() - 3));
  }
  if (s.size() >= 8 && s.substr(s.size() - 8) == "abstract") {
    t.is_abstract = true;
    s = Trim(s.substr(0, s.size() - 8));
  }
  // " : " with spaces, since type names may hold "::".
  size_t colon = s.find(" : ");
  if (colon == std::string_view::npos) {
    t.name = std::string(s);
  } else {
    t.name = std::string(Trim(s.substr(0, colon)));
    t.parent = std::string(Trim(s.substr(colon + 3)));
    if (t.parent.empty()) Fail(text, line, "missing parent type");
  }
  if (t.name.empty() || t.name.find(' ') != std::string::npos)
    Fail(text, line, "malformed type name");
  return t;
}

}  // namespace

void Registry::Read(std::string_view text, int text_number) {
  TypeDecl* current = nullptr;
  int line = 0;
  size_t pos = 0;
  // Using <= reads a last line that has no newline. A trailing newline yields one empty line,
  // which is skipped.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view raw = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++line;
    size_t hash = raw.find('#');
    if (hash != std::string_view::npos) raw = raw.substr(0, hash);
    std::string_view s = Trim(raw);
    if (s.empty()) continue;
    // Indentation of the line, after its '#' comment is cut, decides between a field and a type
    // head.
    if (raw[0] == ' ' || raw[0] == '\t') {
      if (!current) Fail(text_number, line, "field outside a type");
      if (!current->has_layout) Fail(text_number, line, "fields on a type declared with '...'");
      current->fields.push_back(ReadField(s, text_number, line));
      continue;
    }
    TypeDecl t = ReadHead(s, text_number, line);
    auto& map = t.is_struct ? structs : blocks;
    // Names are unique across blocks and structs together.
    if (blocks.count(t.name) || structs.count(t.name))
      Fail(text_number, line, "'" + t.name + "' is declared twice");
    // current points at the stored declaration, so the following indented lines append to it.
    // Since current is local, fields at the start of a text fail.
    current = &map.emplace(t.name, std::move(t)).first->second;
  }
}

void Registry::Check(const std::vector<std::string>& required) {
  // Paths start only from block fields; a struct's fields count only when some block field holds
  // that struct.
  for (const auto& [name, t] : blocks) {
    if (!t.parent.empty() && !blocks.count(t.parent))
      throw std::logic_error("schema tables: '" + name + "' derives from unknown '" + t.parent +
                             "'");
    AddPaths(*this, t.fields, "", "", "", 0, &paths);
  }
  for (const std::string& path : required) CheckPath(path);
}

void Registry::CheckPath(std::string_view path) const {
  if (!paths.count(path))
    throw std::logic_error("schema tables: no block declares the field '" + std::string(path) +
                           "' that the library reads");
}

const Registry& Registry::Get() {
  // Built once and never freed, so the paths required later can be checked against it.
  static const Registry& registry = *[] {
    auto r = std::make_unique<Registry>();
    int n = 0;
    // Texts are numbered from 1 in kAll order for error messages.
    for (const std::string_view* text : tables::kAll) r->Read(*text, ++n);
    RequiredPaths& required = Required();
    std::lock_guard<std::mutex> lock(required.mutex);
    r->Check(required.waiting);
    required.waiting.clear();
    required.loaded = r.get();
    return r.release();
  }();
  return registry;
}

// Before the tables load, the path is queued. Afterwards it is checked at once, and a missing path
// throws to the caller.
void RequireFieldPath(std::string_view path) {
  RequiredPaths& required = Required();
  std::lock_guard<std::mutex> lock(required.mutex);
  if (required.loaded) {
    required.loaded->CheckPath(path);
  } else {
    required.waiting.emplace_back(path);
  }
}

}  // namespace nif::schema
