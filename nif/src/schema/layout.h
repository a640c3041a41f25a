// The compiled form of a block table: a flat list of operations for one block type and one
// version triple, with every version condition already decided. Shared by the compiler
// (compile.cpp) and the interpreter (walk.cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"

namespace nif::schema {

// Slots. Counts, conditions and struct arguments are expressions over earlier fields, but an
// expression never reads bytes: it reads slots, a small array of values that a walk (or a
// build) keeps. The compiler gives a slot to every field that some expression of the same block
// or struct names, and to every struct argument. When the interpreter passes such a field it
// writes the slot: a single number's value, or for an array that gives row lengths, 1 + the
// offset where its elements start (0: absent). A field absent in this version has no slot and
// its name reads as 0. A struct's own slots, scope_begin up to scope_end, are cleared before
// each of its elements, so an element never sees the values of the one before.
inline constexpr uint16_t kNoSlot = 0xFFFF;
// Values a walk keeps at once (counts, flags, offsets of row-length arrays). The compiler
// refuses a table that needs more.
inline constexpr uint16_t kMaxSlots = 48;
// Values an expression keeps at once while it is evaluated.
inline constexpr int kMaxExprDepth = 32;

enum class Step : uint8_t {
  Const,
  Slot,
  Not,
  Neg,
  BitNot,
  Mul,
  Div,
  Mod,
  Add,
  Sub,
  Shl,
  Shr,
  Lt,
  Gt,
  Le,
  Ge,
  Eq,
  Ne,
  BitAnd,
  BitXor,
  BitOr,
  And,
  Or,
};

struct ExprStep {
  Step step;
  uint16_t slot;
  int64_t value;
};

// A count or condition. Most are a constant or one earlier field's value; the rest run a
// short postfix program kept in Layout::code.
struct Expr {
  enum class Form : uint8_t { Const, Slot, Program };
  Form form = Form::Const;
  uint16_t slot = 0;
  uint32_t begin = 0;
  uint32_t end = 0;
  int64_t value = 0;
};

enum class OpCode : uint8_t {
  Fixed,   // count elements of elem_bytes each, one run
  String,  // count sized strings
  Struct,  // count instances of the body ops (index + 1 up to body_end)
  KeyRun,  // count elements whose size depends only on the struct's argument
  Fail,    // a part the tables do not describe: the walk stops with an error
};

enum class Width : uint8_t {
  None,
  Scalar,  // count × width elements
  Jagged,  // row r has as many elements as element r of an earlier array
};

// How a new block fills a number: zeros, an integer, a float in every f32 component, an
// identity matrix (default_int = dimension, 1 for a quaternion), or bytes kept in
// Layout::images from default_int on (a fixed struct folded into one run).
enum class Default : uint8_t { Zero, Int, Float, Identity, Image };

struct Op {
  OpCode code = OpCode::Fixed;
  Kind kind = Kind::Number;
  bool is_signed = false;
  bool is_array = false;
  Width width_mode = Width::None;
  uint8_t jag_elem = 0;  // element size of the row-length array
  Default default_form = Default::Zero;
  uint16_t slot = kNoSlot;   // written when passed: a single value, or 1 + an array's offset
  uint16_t scope_begin = 0;  // Struct/KeyRun: the body's slots, cleared for each element
  uint16_t scope_end = 0;
  uint16_t arg_slot = kNoSlot;  // Struct/KeyRun: where the element's ARG is kept
  uint32_t elem_bytes = 0;      // Fixed: element size; Struct: smallest element size
  uint32_t id = 0;              // FieldId of the path
  uint32_t body_end = 0;
  int64_t default_int = 0;
  float default_float = 0;
  bool has_cond = false;
  Expr cond, count, width, arg;
};

class Layout {
 public:
  std::string_view type;
  std::vector<Op> ops;
  std::vector<ExprStep> code;
  std::vector<uint8_t> images;
  uint16_t num_slots = 0;
  std::vector<uint32_t> ids;        // every op's FieldId, sorted, for Declares
  std::vector<LinkTarget> targets;  // links whose table names their class
};

// Writes one element of op's default value to p (op.elem_bytes bytes, already zeroed).
inline void WriteDefault(const Layout& layout, const Op& op, uint8_t* p) {
  switch (op.default_form) {
    case Default::Zero:
      break;
    case Default::Int: {
      uint64_t v = static_cast<uint64_t>(op.default_int);
      std::memcpy(p, &v, op.elem_bytes < 8 ? op.elem_bytes : 8);
      break;
    }
    case Default::Float:
      for (uint32_t k = 0; k + 4 <= op.elem_bytes; k += 4) std::memcpy(p + k, &op.default_float, 4);
      break;
    case Default::Identity: {
      const uint32_t dim = static_cast<uint32_t>(op.default_int);
      const float one = 1.0f;
      for (uint32_t r = 0; r < dim; ++r) std::memcpy(p + (r * dim + r) * 4, &one, 4);
      break;
    }
    case Default::Image:
      std::memcpy(p, layout.images.data() + op.default_int, op.elem_bytes);
      break;
  }
}

}  // namespace nif::schema
