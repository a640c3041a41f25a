// Expressions of the tables: counts, conditions and struct arguments, parsed to a small tree.
// Names are field names (several words, e.g. "Num Vertices"), ARG, and in version conditions
// V, U and BS; isa(Type) tests the block type; 20.2.0.7 is a packed version number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "layout.h"

namespace nif::schema {

struct ExprNode {
  enum class Kind : uint8_t { Number, Name, Isa, Unary, Binary };
  Kind kind = Kind::Number;
  Step op = Step::Const;
  int64_t value = 0;
  std::string name;
  int a = -1;
  int b = -1;
};

struct ExprTree {
  std::vector<ExprNode> nodes;
  int root = -1;
};

// Throws std::invalid_argument with the reason when text is malformed.
ExprTree ParseExpr(std::string_view text);

// Every Name in the tree.
std::vector<std::string> ExprNames(const ExprTree& tree);

// Evaluates a tree whose names all have values now; name_value throws for an unknown name.
int64_t EvalExpr(const ExprTree& tree, const std::function<int64_t(const ExprNode&)>& leaf);

// Compiles a tree for the interpreter. resolve maps a name to a slot, or to kNoSlot when the
// name stands for 0 (a field absent in this version). Constant parts are folded.
Expr CompileExpr(const ExprTree& tree, const std::function<uint16_t(const std::string&)>& resolve,
                 std::vector<ExprStep>* code);

// Applies a binary step (or a unary one to a); division by zero gives 0.
inline int64_t ApplyStep(Step step, int64_t a, int64_t b) {
  switch (step) {
    case Step::Not:
      return !a;
    case Step::Neg:
      return -a;
    case Step::BitNot:
      return ~a;
    case Step::Mul:
      return a * b;
    case Step::Div:
      return b ? a / b : 0;
    case Step::Mod:
      return b ? a % b : 0;
    case Step::Add:
      return a + b;
    case Step::Sub:
      return a - b;
    case Step::Shl:
      return (b < 0 || b > 63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(a) << b);
    case Step::Shr:
      return (b < 0 || b > 63) ? 0 : a >> b;
    case Step::Lt:
      return a < b;
    case Step::Gt:
      return a > b;
    case Step::Le:
      return a <= b;
    case Step::Ge:
      return a >= b;
    case Step::Eq:
      return a == b;
    case Step::Ne:
      return a != b;
    case Step::BitAnd:
      return a & b;
    case Step::BitXor:
      return a ^ b;
    case Step::BitOr:
      return a | b;
    case Step::And:
      return a && b;
    case Step::Or:
      return a || b;
    case Step::Const:
    case Step::Slot:
      break;
  }
  return 0;
}

}  // namespace nif::schema
