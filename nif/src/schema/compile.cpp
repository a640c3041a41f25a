/*
 * Compiles one block type of the schema registry, for one file version, into a Layout. A Layout is
 * a flat list of ops, the expression code they run, default images and link targets. Build takes
 * the inheritance chain root first and drops fields whose version conditions fail for v. It gives
 * a slot to every earlier value that a later condition, count, width or struct argument reads, and
 * compiles those expressions against the slots. Struct fields are expanded inline under a dotted
 * prefix, then folded into one fixed run, a KeyRun, or a kept body with its least element size.
 * Schema errors throw std::logic_error naming the type, field and line.
 */
#include "compile.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "expr.h"
#include "tables.h"

namespace nif::schema {
namespace {

// size is the bytes per element; floats counts the f32 components, and SetDefault uses it to
// decide whether a float default fits.
struct Builtin {
  std::string_view name;
  Kind kind;
  uint8_t size;
  bool is_signed;
  uint8_t floats;  // number of f32 components, for defaults
};

// Scalars are Number; fixed compounds are Bytes; the rest are the link and string kinds.
constexpr Builtin kBuiltins[] = {
    {"u8", Kind::Number, 1, false, 0},     {"i8", Kind::Number, 1, true, 0},
    {"bool", Kind::Number, 1, false, 0},   {"u16", Kind::Number, 2, false, 0},
    {"i16", Kind::Number, 2, true, 0},     {"u32", Kind::Number, 4, false, 0},
    {"i32", Kind::Number, 4, true, 0},     {"u64", Kind::Number, 8, false, 0},
    {"f32", Kind::Number, 4, false, 1},    {"hf", Kind::Number, 2, false, 0},
    {"ref", Kind::Ref, 4, true, 0},        {"ptr", Kind::Ptr, 4, true, 0},
    {"blob", Kind::Bytes, 1, false, 0},    {"vec2", Kind::Bytes, 8, false, 2},
    {"vec3", Kind::Bytes, 12, false, 3},   {"vec4", Kind::Bytes, 16, false, 4},
    {"quat", Kind::Bytes, 16, false, 4},   {"mat22", Kind::Bytes, 16, false, 4},
    {"mat33", Kind::Bytes, 36, false, 9},  {"mat34", Kind::Bytes, 48, false, 12},
    {"mat44", Kind::Bytes, 64, false, 16}, {"color3", Kind::Bytes, 12, false, 3},
    {"color4", Kind::Bytes, 16, false, 4}, {"bcolor3", Kind::Bytes, 3, false, 0},
    {"bcolor4", Kind::Bytes, 4, false, 0}, {"tri", Kind::Bytes, 6, false, 0},
    {"hvec2", Kind::Bytes, 4, false, 0},   {"hvec3", Kind::Bytes, 6, false, 0},
    {"bvec3", Kind::Bytes, 3, false, 0},   {"fixstr", Kind::StringIndex, 4, false, 0},
};

// Since 20.1.0.3 "string" fields are indices into the header's table; before, inline.
constexpr uint32_t kStringIndexSince = FormatVersion(20, 1, 0, 3);
constexpr Builtin kStringIndex{"string", Kind::StringIndex, 4, false, 0};

const Builtin* FindBuiltin(std::string_view name, const Version& v) {
  if (name == "string" && v.file >= kStringIndexSince) return &kStringIndex;
  for (const Builtin& b : kBuiltins)
    if (b.name == name) return &b;
  return nullptr;
}

// "obl", "fo3", "sky" or several of them ("fo3 sky"): 1 when v is one of those games, 0 when
// not, -1 when name holds another word.
int64_t GameTest(const std::string& name, const Version& v) {
  bool any = false;
  size_t i = 0;
  while (i < name.size()) {
    size_t e = name.find(' ', i);
    if (e == std::string::npos) e = name.size();
    std::string_view word(name.data() + i, e - i);
    auto game = std::find_if(std::begin(tables::kGames), std::end(tables::kGames),
                             [&](const tables::GameVersion& g) { return g.word == word; });
    if (game == std::end(tables::kGames)) return -1;
    any |= game->version == v;
    i = e + 1;
  }
  return any;
}

// Bytes of one element of a fixed op, or of every element of a plain array.
uint64_t Elements(const Op& b) {
  uint64_t n = b.is_array ? static_cast<uint64_t>(b.count.value) : 1;
  if (b.width_mode == Width::Scalar) n *= static_cast<uint64_t>(b.width.value);
  return n;
}

class Compiler {
 public:
  Compiler(const Registry& registry, const Version& v, std::string_view type)
      : registry_(registry), v_(v), type_(type) {}

  // Returns null, not an error, when the type is unknown or abstract, when any type in its chain
  // has no layout, or when any of them fails its own version condition for v.
  std::unique_ptr<Layout> Build() {
    std::vector<const TypeDecl*> chain = Chain();
    if (chain.empty() || chain.front()->is_abstract) return nullptr;
    for (const TypeDecl* t : chain) {
      if (!t->has_layout) return nullptr;
      if (!t->version_cond.empty() && !VersionTest(*t, nullptr, t->version_cond)) return nullptr;
    }
    layout_ = std::make_unique<Layout>();
    layout_->type = chain.front()->name;
    std::vector<Scoped> fields;
    // Fields are gathered from the root ancestor down, so inherited fields come first in file
    // order.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      for (const FieldDecl& f : (*it)->fields) fields.push_back({*it, &f});
    CompileScope(fields, Scope());
    // Taken after folding, which gives back the slots of structs folded into fixed runs.
    layout_->num_slots = next_slot_;
    // ids is the sorted set of field ids the layout holds, with duplicates from version variants
    // removed.
    for (const Op& op : layout_->ops) layout_->ids.push_back(op.id);
    std::sort(layout_->ids.begin(), layout_->ids.end());
    layout_->ids.erase(std::unique(layout_->ids.begin(), layout_->ids.end()), layout_->ids.end());
    return std::move(layout_);
  }

 private:
  struct Scoped {
    // The declaring type, used for error messages and for evaluating that field's expressions.
    const TypeDecl* owner;
    const FieldDecl* field;
  };

  // The body being compiled: a block's fields, or one struct's inside a field of it.
  struct Scope {
    std::string prefix;               // path of the struct field, with a trailing '.'
    const TypeDecl* block = nullptr;  // in a struct: the block type that declares its field
    // The slot that holds the struct's ARG, or kNoSlot outside a struct.
    uint16_t arg_slot = kNoSlot;
    std::string type_param, type_arg;
  };

  // The slots of one body's names, and the ops of its arrays that give row lengths.
  struct Names {
    uint16_t arg_slot = kNoSlot;
    std::map<std::string, uint16_t> slots;
    std::map<std::string, size_t> arrays;
    uint16_t Resolve(const std::string& name) const {
      // Any name without a slot resolves to kNoSlot.
      if (name == "ARG") return arg_slot;
      auto it = slots.find(name);
      return it == slots.end() ? kNoSlot : it->second;
    }
  };

  // A field's type with the struct's parameter replaced: "ref<NiNode>" is {"ref", "NiNode"}.
  struct FieldType {
    std::string name, arg;
  };

  const TypeDecl* Block(std::string_view name) const {
    auto it = registry_.blocks.find(name);
    return it == registry_.blocks.end() ? nullptr : &it->second;
  }

  // Whether ancestor is type or one of its ancestors.
  bool IsAncestor(const TypeDecl& ancestor, const TypeDecl& type) const {
    for (const TypeDecl* t = &type; t; t = t->parent.empty() ? nullptr : Block(t->parent)) {
      if (t == &ancestor) return true;
    }
    return false;
  }

  // The type and its ancestors, the type first.
  std::vector<const TypeDecl*> Chain() const {
    std::vector<const TypeDecl*> chain;
    for (const TypeDecl* t = Block(type_); t; t = t->parent.empty() ? nullptr : Block(t->parent)) {
      // A chain longer than 64 types is taken as an inheritance loop, which stops the walk from
      // running forever.
      if (chain.size() > 64) Fail(*t, nullptr, "inheritance loop");
      chain.push_back(t);
    }
    return chain;
  }

  // Messages read "schema tables: <compiled type>: <declaring type>.<field> (line N): what", or
  // carry the type's line when there is no field.
  [[noreturn]] void Fail(const TypeDecl& t, const FieldDecl* f, const std::string& what) const {
    std::string where = "schema tables: " + std::string(type_) + ": " + t.name;
    if (f)
      where += "." + f->name + " (line " + std::to_string(f->line) + ")";
    else
      where += " (line " + std::to_string(t.line) + ")";
    throw std::logic_error(where + ": " + what);
  }

  ExprTree Parse(const TypeDecl& t, const FieldDecl* f, const std::string& text) const {
    try {
      return ParseExpr(text);
    } catch (const std::invalid_argument& e) {
      Fail(t, f, "'" + text + "': " + e.what());
    }
  }

  // Names are resolved to slots through names, and the compiled steps are appended to
  // layout_->code, which the Expr refers to by range.
  Expr Compile(const TypeDecl& t, const FieldDecl& f, const std::string& text, const Names& names) {
    try {
      return CompileExpr(
          Parse(t, &f, text), [&](const std::string& name) { return names.Resolve(name); },
          &layout_->code);
    } catch (const std::invalid_argument& e) {
      Fail(t, &f, "'" + text + "': " + e.what());
    }
  }

  // Evaluated at compile time. V is the file version, U the user version and BS the stream
  // version, game words compare v with the table, and isa(T) asks whether T is in the compiled
  // type's chain. Any other name is a schema error, because field values do not exist yet.
  bool VersionTest(const TypeDecl& t, const FieldDecl* f, const std::string& text) const {
    ExprTree tree = Parse(t, f, text);
    return EvalExpr(tree, [&](const ExprNode& n) -> int64_t {
             if (n.kind == ExprNode::Kind::Isa) {
               if (!Block(n.name)) Fail(t, f, "isa() of unknown type '" + n.name + "'");
               // Chain() is that of the type being compiled, not of t, so isa in an ancestor or
               // struct field tests the concrete block.
               for (const TypeDecl* d : Chain())
                 if (d->name == n.name) return 1;
               return 0;
             }
             if (n.name == "V") return v_.file;
             if (int64_t games = GameTest(n.name, v_); games >= 0) return games;
             if (n.name == "U") return v_.user;
             if (n.name == "BS") return v_.stream;
             Fail(t, f, "'" + n.name + "' in a version condition");
           }) != 0;
  }

  // Slots are numbered consecutively up to kMaxSlots.
  uint16_t NewSlot(const TypeDecl& t, const FieldDecl* f) {
    if (next_slot_ >= kMaxSlots) Fail(t, f, "too many values to keep");
    return next_slot_++;
  }

  // One body: the fields this version has, in file order.
  void CompileScope(const std::vector<Scoped>& fields, const Scope& scope) {
    // Presence is settled for every field first, because AssignSlots must skip absent fields and
    // tell whether a name has any present field.
    std::vector<bool> present(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldDecl& f = *fields[i].field;
      present[i] = f.version_cond.empty() || VersionTest(*fields[i].owner, &f, f.version_cond);
    }
    Names names = AssignSlots(fields, present, scope.arg_slot);
    for (size_t i = 0; i < fields.size(); ++i) {
      if (present[i]) CompileField(*fields[i].owner, *fields[i].field, scope, names);
    }
  }

  // A slot for every name that an expression of the body reads and this version has. A name
  // must be an earlier field of the body, present or not.
  Names AssignSlots(const std::vector<Scoped>& fields, const std::vector<bool>& present,
                    uint16_t arg_slot) {
    Names names;
    names.arg_slot = arg_slot;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!present[i]) continue;
      const TypeDecl& owner = *fields[i].owner;
      const FieldDecl& f = *fields[i].field;
      for (const std::string* text : {&f.cond, &f.count, &f.width, &f.arg}) {
        if (text->empty()) continue;
        for (const std::string& name : ExprNames(Parse(owner, &f, *text))) {
          if (name == "ARG") {
            if (arg_slot == kNoSlot) Fail(owner, &f, "ARG outside a struct");
            continue;
          }
          bool before = false, live = false;
          for (size_t j = 0; j < fields.size(); ++j) {
            if (fields[j].field->name != name) continue;
            if (j < i) before = true;
            if (present[j]) live = true;
          }
          if (!before) Fail(owner, &f, "'" + name + "' is not an earlier field");
          if (live && !names.slots.count(name)) names.slots[name] = NewSlot(owner, &f);
        }
      }
    }
    return names;
  }

  // The shape is compiled first, against the slots of earlier fields. Then built-in types become
  // value ops, "unsupported" becomes a Fail op, inline strings become a String op, and anything
  // else becomes a struct.
  void CompileField(const TypeDecl& owner, const FieldDecl& f, const Scope& scope, Names& names) {
    Op op;
    op.id = FieldId(scope.prefix + f.name);
    CompileShape(owner, f, names, op);
    FieldType type = ResolveType(owner, f, scope);
    if (const Builtin* b = FindBuiltin(type.name, v_))
      return AddValue(owner, f, *b, type, scope.block ? *scope.block : owner, names, op);
    if (!f.default_value.empty()) Fail(owner, &f, "default on a field that is not a number");
    if (!type.arg.empty() && !registry_.structs.count(type.name))
      Fail(owner, &f, "'<" + type.arg + ">' on a type that takes none");
    // Only built-in numbers can feed a slot; strings, structs and Fail ops cannot.
    if (names.slots.count(f.name)) Fail(owner, &f, "only numbers can be referred to");
    if (type.name == "unsupported") {
      op.code = OpCode::Fail;
      layout_->ops.push_back(op);
    } else if (type.name == "string" || type.name == "sstr") {
      op.code = OpCode::String;
      op.kind = Kind::SizedString;
      layout_->ops.push_back(op);
    } else {
      AddStruct(owner, f, type, scope, names, op);
    }
  }

  // The condition, the count and the width of a field.
  void CompileShape(const TypeDecl& owner, const FieldDecl& f, const Names& names, Op& op) {
    if (!f.cond.empty()) {
      op.has_cond = true;
      op.cond = Compile(owner, f, f.cond, names);
    }
    if (!f.count.empty()) {
      op.is_array = true;
      op.count = Compile(owner, f, f.count, names);
    }
    if (f.width.empty()) return;
    if (f.count.empty()) Fail(owner, &f, "a width without a count");
    auto rows = names.arrays.find(f.width);
    if (rows == names.arrays.end()) {
      op.width_mode = Width::Scalar;
      op.width = Compile(owner, f, f.width, names);
      return;
    }
    const Op& lengths = layout_->ops[rows->second];
    // Row lengths must come from a number array of at most 4 bytes per element.
    if (lengths.kind != Kind::Number || lengths.elem_bytes > 4)
      Fail(owner, &f, "row lengths must be integers");
    op.width_mode = Width::Jagged;
    op.width.form = Expr::Form::Slot;
    op.width.slot = lengths.slot;
    op.jag_elem = static_cast<uint8_t>(lengths.elem_bytes);
  }

  // Replaces the struct's type parameter with its argument, either as the whole type or inside one
  // <...>: with parameter T and argument NiNode, "T" becomes "NiNode" and "ref<T>" becomes
  // "ref<NiNode>". It then splits at the first '<', so "ref<NiNode>" gives {"ref", "NiNode"}.
  FieldType ResolveType(const TypeDecl& owner, const FieldDecl& f, const Scope& scope) const {
    std::string type = f.type;
    if (!scope.type_param.empty()) {
      if (type == scope.type_param) type = scope.type_arg;
      std::string inner = "<" + scope.type_param + ">";
      size_t at = type.find(inner);
      if (at != std::string::npos) type.replace(at, inner.size(), "<" + scope.type_arg + ">");
    }
    size_t lt = type.find('<');
    if (lt == std::string::npos) return {type, ""};
    if (type.back() != '>') Fail(owner, &f, "malformed type '" + type + "'");
    return {type.substr(0, lt), type.substr(lt + 1, type.size() - lt - 2)};
  }

  // A field of a built-in type: numbers, links, string indices and fixed runs of bytes. block is
  // the block type that declares it, or the field that holds its struct.
  void AddValue(const TypeDecl& owner, const FieldDecl& f, const Builtin& b, const FieldType& type,
                const TypeDecl& block, Names& names, Op& op) {
    op.code = OpCode::Fixed;
    op.kind = b.kind;
    op.elem_bytes = b.size;
    op.is_signed = b.is_signed;
    SetDefault(owner, f, b, op);
    // Links take -1 as their default.
    if (op.kind == Kind::Ref || op.kind == Kind::Ptr) {
      op.default_form = Default::Int;
      op.default_int = -1;
      if (!type.arg.empty()) {
        const TypeDecl* target = Block(type.arg);
        if (!target) Fail(owner, &f, "link to unknown type '" + type.arg + "'");
        // Records the field id, the target's name and whether the target is the declaring block or
        // one of its ancestors.
        layout_->targets.push_back({op.id, target->name, IsAncestor(*target, block)});
      }
    } else if (!type.arg.empty()) {
      Fail(owner, &f, "'<" + type.arg + ">' on a field that is not a link");
    }
    if (op.kind == Kind::StringIndex) {
      op.default_form = Default::Int;
      op.default_int = 0xFFFFFFFF;
    }
    // A field that later expressions read writes its slot. An array with a slot is also recorded
    // as row lengths for later jagged widths, while a single value must be a number of at most 8
    // bytes.
    auto slot = names.slots.find(f.name);
    if (slot != names.slots.end()) {
      if (op.is_array) {
        names.arrays[f.name] = layout_->ops.size();
      } else if (op.kind != Kind::Number || op.elem_bytes > 8) {
        Fail(owner, &f, "only numbers can be referred to");
      }
      op.slot = slot->second;
    }
    layout_->ops.push_back(op);
  }

  // Text with '.' or 'e' and no "0x" counts as a float, so "1e3" is a float but "0x1e" is an
  // integer. On f32, "1" is parsed as the integer 1 and stored as Float 1.0; types with float
  // components other than f32, such as vec3, always take the float path. stoll with base 0 also
  // accepts hex.
  void SetDefault(const TypeDecl& t, const FieldDecl& f, const Builtin& b, Op& op) const {
    const std::string& d = f.default_value;
    if (d.empty()) return;
    if (b.kind != Kind::Number && b.kind != Kind::Bytes)
      Fail(t, &f, "default on a field that is not a number");
    if (d == "identity") {
      const int dim = b.name == "quat"    ? 1
                      : b.name == "mat22" ? 2
                      : b.name == "mat33" ? 3
                      : b.name == "mat44" ? 4
                                          : 0;
      if (!dim) Fail(t, &f, "identity of a non-matrix");
      op.default_form = Default::Identity;
      op.default_int = dim;
      return;
    }
    bool is_float = d.find_first_of(".e") != std::string::npos && d.find("0x") == std::string::npos;
    try {
      if (is_float || (b.floats && b.name != "f32")) {
        if (!b.floats) Fail(t, &f, "float default on an integer field");
        op.default_form = Default::Float;
        op.default_float = std::stof(d);
      } else {
        op.default_form = Default::Int;
        op.default_int = std::stoll(d, nullptr, 0);
        if (b.name == "f32") {
          op.default_form = Default::Float;
          op.default_float = static_cast<float>(op.default_int);
        }
      }
    } catch (const std::logic_error&) {
      Fail(t, &f, "malformed default '" + d + "'");
    }
  }

  // A field of a struct type: a Struct op followed by its body, then folded where it can be.
  void AddStruct(const TypeDecl& owner, const FieldDecl& f, const FieldType& type,
                 const Scope& scope, const Names& names, Op& op) {
    // The struct's fields are scanned for ARG first. Only a struct that reads ARG gets an argument
    // slot, and giving an argument to one that does not is an error.
    auto st = registry_.structs.find(type.name);
    if (st == registry_.structs.end()) Fail(owner, &f, "unknown type '" + type.name + "'");
    const TypeDecl& sd = st->second;
    if (sd.type_param.empty() != type.arg.empty())
      Fail(owner, &f, "template argument does not match '" + sd.name + "'");
    bool uses_arg = false;
    for (const FieldDecl& sf : sd.fields)
      for (const std::string* text : {&sf.cond, &sf.count, &sf.width, &sf.arg})
        if (!text->empty())
          for (const std::string& name : ExprNames(Parse(sd, &sf, *text)))
            if (name == "ARG") uses_arg = true;
    op.code = OpCode::Struct;
    op.kind = Kind::Bytes;
    // [scope_begin, scope_end) covers the argument slot and every slot the body makes, so a folded
    // struct can give them back.
    const uint16_t scope_begin = next_slot_;
    if (uses_arg) {
      op.arg_slot = NewSlot(owner, &f);
      if (!f.arg.empty()) op.arg = Compile(owner, f, f.arg, names);
    } else if (!f.arg.empty()) {
      Fail(owner, &f, "argument to a struct that does not use ARG");
    }
    // The index k is kept rather than a reference, because compiling the body appends to ops and
    // may reallocate it.
    const size_t k = layout_->ops.size();
    layout_->ops.push_back(op);
    std::vector<Scoped> body;
    for (const FieldDecl& sf : sd.fields) body.push_back({&sd, &sf});
    // The body's ids get a dotted prefix such as "Outer.Inner.", links are still checked against
    // the outermost block, and ARG resolves to the new slot.
    Scope inner{scope.prefix + f.name + ".", scope.block ? scope.block : &owner,
                layout_->ops[k].arg_slot, sd.type_param, type.arg};
    CompileScope(body, inner);
    layout_->ops[k].scope_begin = scope_begin;
    layout_->ops[k].scope_end = next_slot_;
    Fold(k, scope_begin);
  }

  // A struct whose body is fixed bytes without links or strings becomes one run; one whose
  // element size depends only on its argument (animation keys) becomes a KeyRun; any other
  // keeps its body and learns its smallest element.
  void Fold(size_t k, uint16_t scope_begin) {
    // Scans every op after k, which is the whole body, including nested structs that are already
    // folded.
    std::vector<Op>& ops = layout_->ops;
    bool fixed = true, keyed = ops[k].arg_slot != kNoSlot;
    for (size_t j = k + 1; j < ops.size(); ++j) {
      const Op& b = ops[j];
      if (!IsPlain(b)) {
        fixed = keyed = false;
        break;
      }
      // A conditional part rules out a fixed run, but it still allows a KeyRun if its condition
      // reads only ARG.
      if (b.has_cond) {
        fixed = false;
        if (!ReadsOnly(b.cond, ops[k].arg_slot)) keyed = false;
      }
    }
    Op& op = ops[k];
    if (fixed) {
      FoldIntoRun(k);
      // A fixed run reads no values, so the slots its body made are freed for reuse.
      next_slot_ = scope_begin;
    } else if (keyed) {
      op.body_end = static_cast<uint32_t>(ops.size());
      op.code = OpCode::KeyRun;
      op.kind = Kind::Bytes;
    } else {
      // Other structs keep their ops; body_end marks where the body ends and elem_bytes holds its
      // least element size.
      op.body_end = static_cast<uint32_t>(ops.size());
      op.elem_bytes = static_cast<uint32_t>(SmallestElement(k));
    }
  }

  // A run of numbers or bytes whose size the table fixes.
  static bool IsPlain(const Op& b) {
    // Nested structs that have already been folded into Fixed runs pass this test too.
    return b.code == OpCode::Fixed && (b.kind == Kind::Number || b.kind == Kind::Bytes) &&
           (!b.is_array || b.count.form == Expr::Form::Const) &&
           (b.width_mode == Width::None ||
            (b.width_mode == Width::Scalar && b.width.form == Expr::Form::Const));
  }

  // True when e reads no slot but arg.
  bool ReadsOnly(const Expr& e, uint16_t arg) const {
    // Compiled expressions are checked step by step in layout_->code: constants pass, and any slot
    // step other than arg fails.
    if (e.form == Expr::Form::Slot) return e.slot == arg;
    if (e.form == Expr::Form::Const) return true;
    for (uint32_t s = e.begin; s < e.end; ++s) {
      const ExprStep& st = layout_->code[s];
      if (st.step == Step::Slot && st.slot != arg) return false;
    }
    return true;
  }

  // Replaces the struct op k and its body by one Fixed run, keeping the body's defaults.
  void FoldIntoRun(size_t k) {
    std::vector<Op>& ops = layout_->ops;
    // Each element's default is written into a byte image, so a u16 followed by a vec3 gives 14
    // bytes.
    std::vector<uint8_t> image;
    for (size_t j = k + 1; j < ops.size(); ++j) {
      const Op& b = ops[j];
      for (uint64_t e = 0; e < Elements(b); ++e) {
        size_t at = image.size();
        image.resize(at + b.elem_bytes);
        WriteDefault(*layout_, b, image.data() + at);
      }
    }
    Op& op = ops[k];
    // The image is stored only when it has a nonzero byte, and default_int records where it starts
    // in images.
    if (std::any_of(image.begin(), image.end(), [](uint8_t c) { return c != 0; })) {
      op.default_form = Default::Image;
      op.default_int = static_cast<int64_t>(layout_->images.size());
      layout_->images.insert(layout_->images.end(), image.begin(), image.end());
    }
    op.code = OpCode::Fixed;
    op.kind = Kind::Bytes;
    op.elem_bytes = static_cast<uint32_t>(image.size());
    // The body ops are dropped, and body_end = k + 1 marks an empty body.
    op.body_end = static_cast<uint32_t>(k + 1);
    ops.resize(k + 1);
  }

  // The bytes of every unconditional single part of struct op k's body.
  uint64_t SmallestElement(size_t k) const {
    const std::vector<Op>& ops = layout_->ops;
    // Adds up only the parts without a condition that are not arrays: fixed and struct ops by
    // their elem_bytes, inline strings by 4. So u32, a conditional f32 and a string give 8. Nested
    // Struct and KeyRun bodies are skipped through body_end, so their parts are not counted twice.
    uint64_t min = 0;
    for (size_t j = k + 1; j < ops.size();) {
      const Op& b = ops[j];
      if (!b.has_cond && !b.is_array) {
        if (b.code == OpCode::Fixed || b.code == OpCode::Struct) min += b.elem_bytes;
        if (b.code == OpCode::String) min += 4;
      }
      j = (b.code == OpCode::Struct || b.code == OpCode::KeyRun) ? b.body_end : j + 1;
    }
    return min;
  }

  const Registry& registry_;
  Version v_;
  std::string_view type_;
  std::unique_ptr<Layout> layout_;
  // The next free slot; Fold moves it back after a fixed struct.
  uint16_t next_slot_ = 0;
};

}  // namespace

std::unique_ptr<Layout> CompileLayout(const Registry& registry, const Version& v,
                                      std::string_view type) {
  // A fresh Compiler is made for each call; it returns null for a type that has no layout in this
  // version.
  return Compiler(registry, v, type).Build();
}

}  // namespace nif::schema
