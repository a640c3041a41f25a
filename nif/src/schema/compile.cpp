#include "compile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include "expr.h"

namespace nif::schema {
namespace {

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

const Builtin* FindBuiltin(std::string_view name) {
  for (const Builtin& b : kBuiltins)
    if (b.name == name) return &b;
  return nullptr;
}

// Since 20.1.0.3 "string" fields are indices into the header's table; before, inline.
constexpr uint32_t kStringIndexSince = 0x14010003;

class Compiler {
 public:
  Compiler(const Registry& registry, const Version& v, std::string_view type)
      : registry_(registry), v_(v), type_(type) {}

  std::unique_ptr<Layout> Build() {
    std::vector<const TypeDecl*> chain;
    for (const TypeDecl* t = Block(type_); t; t = t->parent.empty() ? nullptr : Block(t->parent)) {
      if (chain.size() > 64) Fail(*t, nullptr, "inheritance loop");
      chain.push_back(t);
    }
    if (chain.empty() || chain.front()->is_abstract) return nullptr;
    for (const TypeDecl* t : chain) {
      if (!t->has_layout) return nullptr;
      if (!t->version_cond.empty() && !VersionTest(*t, nullptr, t->version_cond)) return nullptr;
    }
    layout_ = std::make_unique<Layout>();
    layout_->type = chain.front()->name;
    std::vector<Scoped> fields;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      for (const FieldDecl& f : (*it)->fields) fields.push_back({*it, &f});
    CompileScope(fields, "", kNoSlot, {}, {});
    layout_->num_slots = next_slot_;
    return std::move(layout_);
  }

 private:
  struct Scoped {
    const TypeDecl* owner;
    const FieldDecl* field;
  };

  const TypeDecl* Block(std::string_view name) const {
    auto it = registry_.blocks.find(name);
    return it == registry_.blocks.end() ? nullptr : &it->second;
  }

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

  bool IsA(std::string_view type, std::string_view base) const {
    for (const TypeDecl* t = Block(type); t; t = t->parent.empty() ? nullptr : Block(t->parent))
      if (t->name == base) return true;
    return false;
  }

  bool VersionTest(const TypeDecl& t, const FieldDecl* f, const std::string& text) const {
    ExprTree tree = Parse(t, f, text);
    return EvalExpr(tree, [&](const ExprNode& n) -> int64_t {
             if (n.kind == ExprNode::Kind::Isa) {
               if (!Block(n.name)) Fail(t, f, "isa() of unknown type '" + n.name + "'");
               return IsA(type_, n.name);
             }
             if (n.name == "V") return v_.version;
             if (int64_t games = GameTest(n.name); games >= 0) return games;
             if (n.name == "U") return v_.user;
             if (n.name == "BS") return v_.bs;
             Fail(t, f, "'" + n.name + "' in a version condition");
           }) != 0;
  }

  // "obl", "fo3", "sky" or several of them ("fo3 sky"): true when v is one of those games.
  int64_t GameTest(const std::string& name) const {
    const bool is_20207 = v_.version == 0x14020007;
    bool any = false;
    size_t i = 0;
    while (i < name.size()) {
      size_t e = name.find(' ', i);
      if (e == std::string::npos) e = name.size();
      std::string_view word(name.data() + i, e - i);
      if (word == "obl")
        any |= v_.version == 0x14000005;
      else if (word == "fo3")
        any |= is_20207 && v_.bs > 0 && v_.bs <= 34;
      else if (word == "sky")
        any |= is_20207 && v_.bs >= 83 && v_.bs < 100;
      else
        return -1;
      i = e + 1;
    }
    return any;
  }

  uint16_t NewSlot(const TypeDecl& t, const FieldDecl* f) {
    if (next_slot_ >= kMaxSlots) Fail(t, f, "too many values to keep");
    return next_slot_++;
  }

  void SetDefault(const TypeDecl& t, const FieldDecl& f, const Builtin* b, Op& op) {
    const std::string& d = f.default_value;
    if (d.empty()) return;
    if (!b || (b->kind != Kind::Number && b->kind != Kind::Bytes))
      Fail(t, &f, "default on a field that is not a number");
    if (d == "identity") {
      const int dim = b->name == "quat"    ? 1
                      : b->name == "mat22" ? 2
                      : b->name == "mat33" ? 3
                      : b->name == "mat44" ? 4
                                           : 0;
      if (!dim) Fail(t, &f, "identity of a non-matrix");
      op.default_form = Default::Identity;
      op.default_int = dim;
      return;
    }
    bool is_float = d.find_first_of(".e") != std::string::npos && d.find("0x") == std::string::npos;
    try {
      if (is_float || (b->floats && b->name != "f32")) {
        if (!b->floats) Fail(t, &f, "float default on an integer field");
        op.default_form = Default::Float;
        op.default_float = std::stof(d);
      } else {
        op.default_form = Default::Int;
        op.default_int = std::stoll(d, nullptr, 0);
        if (b->name == "f32") {
          op.default_form = Default::Float;
          op.default_float = static_cast<float>(op.default_int);
        }
      }
    } catch (const std::logic_error&) {
      Fail(t, &f, "malformed default '" + d + "'");
    }
  }

  // A struct whose body is fixed bytes without links or strings becomes one run; one whose
  // element size depends only on its argument (animation keys) becomes a KeyRun.
  void Simplify(size_t k, uint16_t scope_begin) {
    std::vector<Op>& ops = layout_->ops;
    bool fixed = true, keyed = true;
    uint64_t total = 0;
    const uint16_t arg = ops[k].arg_slot;
    for (size_t j = k + 1; j < ops.size(); ++j) {
      const Op& b = ops[j];
      bool plain = b.code == OpCode::Fixed && (b.kind == Kind::Number || b.kind == Kind::Bytes) &&
                   (!b.is_array || b.count.form == Expr::Form::Const) &&
                   (b.width_mode == Width::None ||
                    (b.width_mode == Width::Scalar && b.width.form == Expr::Form::Const));
      if (!plain) {
        fixed = keyed = false;
        break;
      }
      uint64_t n = b.is_array ? static_cast<uint64_t>(b.count.value) : 1;
      if (b.width_mode == Width::Scalar) n *= static_cast<uint64_t>(b.width.value);
      total += n * b.elem_bytes;
      if (b.has_cond) {
        fixed = false;
        bool on_arg = b.cond.form == Expr::Form::Const ||
                      (b.cond.form == Expr::Form::Slot && b.cond.slot == arg);
        if (b.cond.form == Expr::Form::Program) {
          on_arg = true;
          for (uint32_t s = b.cond.begin; s < b.cond.end; ++s) {
            const ExprStep& st = layout_->code[s];
            if (st.step == Step::Slot && st.slot != arg) on_arg = false;
          }
        }
        if (!on_arg || arg == kNoSlot) keyed = false;
      }
    }
    Op& op = ops[k];
    if (fixed) {
      // Keep the body's defaults as one image.
      std::vector<uint8_t> image;
      for (size_t j = k + 1; j < ops.size(); ++j) {
        const Op& b = ops[j];
        uint64_t n = b.is_array ? static_cast<uint64_t>(b.count.value) : 1;
        if (b.width_mode == Width::Scalar) n *= static_cast<uint64_t>(b.width.value);
        for (uint64_t e = 0; e < n; ++e) {
          size_t at = image.size();
          image.resize(at + b.elem_bytes);
          WriteDefault(*layout_, b, image.data() + at);
        }
      }
      if (std::any_of(image.begin(), image.end(), [](uint8_t c) { return c != 0; })) {
        op.default_form = Default::Image;
        op.default_int = static_cast<int64_t>(layout_->images.size());
        layout_->images.insert(layout_->images.end(), image.begin(), image.end());
      }
      op.code = OpCode::Fixed;
      op.kind = Kind::Bytes;
      op.elem_bytes = static_cast<uint32_t>(total);
      ops.resize(k + 1);
      next_slot_ = scope_begin;
      op.body_end = static_cast<uint32_t>(k + 1);
      return;
    }
    op.body_end = static_cast<uint32_t>(ops.size());
    if (keyed) {
      op.code = OpCode::KeyRun;
      op.kind = Kind::Bytes;
      return;
    }
    // The smallest element: every unconditional single part.
    uint64_t min = 0;
    for (size_t j = k + 1; j < ops.size();) {
      const Op& b = ops[j];
      if (!b.has_cond && !b.is_array) {
        if (b.code == OpCode::Fixed) min += b.elem_bytes;
        if (b.code == OpCode::String) min += 4;
        if (b.code == OpCode::Struct) min += b.elem_bytes;
      }
      j = (b.code == OpCode::Struct || b.code == OpCode::KeyRun) ? b.body_end : j + 1;
    }
    op.elem_bytes = static_cast<uint32_t>(min);
  }

  void CompileScope(const std::vector<Scoped>& fields, const std::string& prefix, uint16_t arg_slot,
                    const std::string& type_param, const std::string& type_arg) {
    const size_t n = fields.size();
    std::vector<bool> present(n);
    for (size_t i = 0; i < n; ++i) {
      const FieldDecl& f = *fields[i].field;
      present[i] = f.version_cond.empty() || VersionTest(*fields[i].owner, &f, f.version_cond);
    }
    std::map<std::string, uint16_t> slots;
    std::map<std::string, size_t> array_ops;  // name -> op index of a present array field
    for (size_t i = 0; i < n; ++i) {
      if (!present[i]) continue;
      const FieldDecl& f = *fields[i].field;
      for (const std::string* text : {&f.cond, &f.count, &f.width, &f.arg}) {
        if (text->empty()) continue;
        for (const std::string& name : ExprNames(Parse(*fields[i].owner, &f, *text))) {
          if (name == "ARG") {
            if (arg_slot == kNoSlot) Fail(*fields[i].owner, &f, "ARG outside a struct");
            continue;
          }
          bool before = false, live = false;
          for (size_t j = 0; j < n; ++j) {
            if (fields[j].field->name != name) continue;
            if (j < i) before = true;
            if (present[j]) live = true;
          }
          if (!before) Fail(*fields[i].owner, &f, "'" + name + "' is not an earlier field");
          if (live && !slots.count(name)) slots[name] = NewSlot(*fields[i].owner, &f);
        }
      }
    }
    auto resolve = [&](const std::string& name) -> uint16_t {
      if (name == "ARG") return arg_slot;
      auto it = slots.find(name);
      return it == slots.end() ? kNoSlot : it->second;
    };

    for (size_t i = 0; i < n; ++i) {
      if (!present[i]) continue;
      const TypeDecl& owner = *fields[i].owner;
      const FieldDecl& f = *fields[i].field;
      Op op;
      op.id = FieldId(prefix + f.name);
      auto compile = [&](const std::string& text) {
        try {
          return CompileExpr(Parse(owner, &f, text), resolve, &layout_->code);
        } catch (const std::invalid_argument& e) {
          Fail(owner, &f, "'" + text + "': " + e.what());
        }
      };
      if (!f.cond.empty()) {
        op.has_cond = true;
        op.cond = compile(f.cond);
      }
      if (!f.count.empty()) {
        op.is_array = true;
        op.count = compile(f.count);
      }
      if (!f.width.empty()) {
        if (f.count.empty()) Fail(owner, &f, "a width without a count");
        auto jag = array_ops.find(f.width);
        if (jag != array_ops.end()) {
          const Op& rows = layout_->ops[jag->second];
          if (rows.kind != Kind::Number || rows.elem_bytes > 4)
            Fail(owner, &f, "row lengths must be integers");
          op.width_mode = Width::Jagged;
          op.width.form = Expr::Form::Slot;
          op.width.slot = rows.slot;
          op.jag_elem = static_cast<uint8_t>(rows.elem_bytes);
        } else {
          op.width_mode = Width::Scalar;
          op.width = compile(f.width);
        }
      }

      std::string type = f.type;
      if (!type_param.empty()) {
        if (type == type_param) type = type_arg;
        std::string inner = "<" + type_param + ">";
        size_t at = type.find(inner);
        if (at != std::string::npos) type.replace(at, inner.size(), "<" + type_arg + ">");
      }
      std::string targ;
      size_t lt = type.find('<');
      if (lt != std::string::npos) {
        if (type.back() != '>') Fail(owner, &f, "malformed type '" + type + "'");
        targ = type.substr(lt + 1, type.size() - lt - 2);
        type = type.substr(0, lt);
      }

      auto slot_it = slots.find(f.name);
      const Builtin* b = FindBuiltin(type);
      if (type == "string" && v_.version >= kStringIndexSince) {
        static constexpr Builtin kIndex{"string", Kind::StringIndex, 4, false, 0};
        b = &kIndex;
      }
      if (b) {
        op.code = OpCode::Fixed;
        op.kind = b->kind;
        op.elem_bytes = b->size;
        op.is_signed = b->is_signed;
        SetDefault(owner, f, b, op);
        if (op.kind == Kind::Ref || op.kind == Kind::Ptr) {
          op.default_form = Default::Int;
          op.default_int = -1;
        }
        if (op.kind == Kind::StringIndex) {
          op.default_form = Default::Int;
          op.default_int = 0xFFFFFFFF;
        }
        if (slot_it != slots.end()) {
          if (op.is_array) {
            array_ops[f.name] = layout_->ops.size();
          } else if (op.kind != Kind::Number || op.elem_bytes > 8) {
            Fail(owner, &f, "only numbers can be referred to");
          }
          op.slot = slot_it->second;
        }
        layout_->ops.push_back(op);
        continue;
      }
      if (!f.default_value.empty()) Fail(owner, &f, "default on a field that is not a number");
      if (slot_it != slots.end()) Fail(owner, &f, "only numbers can be referred to");
      if (type == "unsupported") {
        op.code = OpCode::Fail;
        layout_->ops.push_back(op);
        continue;
      }
      if (type == "string" || type == "sstr") {
        op.code = OpCode::String;
        op.kind = Kind::SizedString;
        layout_->ops.push_back(op);
        continue;
      }
      auto st = registry_.structs.find(type);
      if (st == registry_.structs.end()) Fail(owner, &f, "unknown type '" + type + "'");
      const TypeDecl& sd = st->second;
      if (sd.type_param.empty() != targ.empty())
        Fail(owner, &f, "template argument does not match '" + sd.name + "'");
      bool uses_arg = false;
      for (const FieldDecl& sf : sd.fields)
        for (const std::string* text : {&sf.cond, &sf.count, &sf.width, &sf.arg})
          if (!text->empty())
            for (const std::string& name : ExprNames(Parse(sd, &sf, *text)))
              if (name == "ARG") uses_arg = true;
      op.code = OpCode::Struct;
      op.kind = Kind::Bytes;
      const uint16_t scope_begin = next_slot_;
      if (uses_arg) {
        op.arg_slot = NewSlot(owner, &f);
        if (!f.arg.empty()) op.arg = compile(f.arg);
      } else if (!f.arg.empty()) {
        Fail(owner, &f, "argument to a struct that does not use ARG");
      }
      const size_t k = layout_->ops.size();
      layout_->ops.push_back(op);
      std::vector<Scoped> body;
      for (const FieldDecl& sf : sd.fields) body.push_back({&sd, &sf});
      CompileScope(body, prefix + f.name + ".", layout_->ops[k].arg_slot, sd.type_param, targ);
      layout_->ops[k].scope_begin = scope_begin;
      layout_->ops[k].scope_end = next_slot_;
      Simplify(k, scope_begin);
    }
  }

  const Registry& registry_;
  Version v_;
  std::string_view type_;
  std::unique_ptr<Layout> layout_;
  uint16_t next_slot_ = 0;
};

}  // namespace

std::unique_ptr<Layout> CompileLayout(const Registry& registry, const Version& v,
                                      std::string_view type) {
  return Compiler(registry, v, type).Build();
}

}  // namespace nif::schema
