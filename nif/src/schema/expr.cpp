/*
 * Turns the expression text of the tables into a tree, and the tree into a value or an interpreter
 * program. Tokenize splits the text into numbers, multi-word names, operators and parentheses.
 * Parser builds the tree by precedence climbing in a flat node vector, where children are indices
 * added before their parent. EvalExpr walks that tree recursively and asks a callback for each
 * name. CompileExpr folds constant subtrees and writes the rest as postfix ExprSteps into a code
 * vector that several expressions share. Folding and evaluation both use ApplyStep, so a folded
 * value equals what the interpreter would compute.
 */
#include "expr.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "header.h"

namespace nif::schema {
namespace {

// For a Number token, value holds the parsed number; text keeps the spelling for names and error
// messages.
struct Token {
  enum class Kind { Number, Name, Op, Open, Close, End } kind;
  std::string text;
  int64_t value = 0;
};

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// "20.2.0.7" is a packed version; "0x1F" hex; otherwise decimal. False when not a number.
bool ParseNumber(const std::string& w, int64_t* out) {
  // A word counts as a number only when it starts with a digit, so a name such as "Num Vertices 2"
  // stays a name.
  if (w.empty() || !std::isdigit(static_cast<unsigned char>(w[0]))) return false;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    *out = static_cast<int64_t>(std::stoull(w.substr(2), nullptr, 16));
    return w.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
  }
  // A packed version that ParseVersion returns as 0 is not a number here, and Tokenize then throws
  // "malformed number".
  if (w.find('.') != std::string::npos) {
    *out = detail::ParseVersion(w);
    return *out != 0;
  }
  if (w.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoll(w);
  return true;
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (IsWordChar(c)) {
      // Words separated by single spaces form one name: "Has Decal 0 Texture".
      std::string name;
      // Words are joined across spaces while another word follows. For "Num Vertices > 0", "Num"
      // is read, the space is skipped because 'V' follows, and the name ends after "Vertices",
      // since '>' is not a word character.
      while (i < s.size() && (IsWordChar(s[i]) || s[i] == '.')) {
        size_t b = i;
        while (i < s.size() && (IsWordChar(s[i]) || s[i] == '.')) ++i;
        if (!name.empty()) name += ' ';
        name += s.substr(b, i - b);
        size_t j = i;
        while (j < s.size() && s[j] == ' ') ++j;
        if (j < s.size() && IsWordChar(s[j])) i = j;
      }
      Token t{Token::Kind::Name, name};
      // Any word with a dot must parse as a number, so names never contain dots.
      if (ParseNumber(name, &t.value))
        t.kind = Token::Kind::Number;
      else if (name.find('.') != std::string::npos)
        throw std::invalid_argument("malformed number '" + name + "'");
      out.push_back(t);
      continue;
    }
    if (c == '(' || c == ')') {
      out.push_back({c == '(' ? Token::Kind::Open : Token::Kind::Close, std::string(1, c)});
      ++i;
      continue;
    }
    // Two-character operators are tried first, so "<=" is not read as "<" followed by "=". A lone
    // '=' matches nothing and throws.
    static const char* const kOps[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>", "<", ">",
                                       "+",  "-",  "*",  "/",  "%",  "&",  "|",  "^",  "!", "~"};
    bool found = false;
    for (const char* op : kOps) {
      std::string_view o(op);
      if (s.substr(i, o.size()) == o) {
        out.push_back({Token::Kind::Op, std::string(o)});
        i += o.size();
        found = true;
        break;
      }
    }
    if (!found) throw std::invalid_argument("unexpected '" + std::string(1, c) + "'");
  }
  out.push_back({Token::Kind::End, ""});
  return out;
}

struct BinaryOp {
  const char* text;
  Step step;
  int precedence;
};

// A higher precedence binds tighter, in the same order as C. Prefix ! - ~ are not here; Unary
// handles them.
constexpr BinaryOp kBinary[] = {
    {"*", Step::Mul, 10}, {"/", Step::Div, 10},   {"%", Step::Mod, 10},   {"+", Step::Add, 9},
    {"-", Step::Sub, 9},  {"<<", Step::Shl, 8},   {">>", Step::Shr, 8},   {"<", Step::Lt, 7},
    {">", Step::Gt, 7},   {"<=", Step::Le, 7},    {">=", Step::Ge, 7},    {"==", Step::Eq, 6},
    {"!=", Step::Ne, 6},  {"&", Step::BitAnd, 5}, {"^", Step::BitXor, 4}, {"|", Step::BitOr, 3},
    {"&&", Step::And, 2}, {"||", Step::Or, 1},
};

class Parser {
 public:
  explicit Parser(std::string_view text) : tokens_(Tokenize(text)) {}

  ExprTree Parse() {
    tree_.root = Binary(0);
    if (Peek().kind != Token::Kind::End)
      throw std::invalid_argument("unexpected '" + Peek().text + "'");
    return std::move(tree_);
  }

 private:
  const Token& Peek() const { return tokens_[pos_]; }

  int Add(ExprNode n) {
    tree_.nodes.push_back(std::move(n));
    return static_cast<int>(tree_.nodes.size() - 1);
  }

  // Parsing the right side with precedence + 1 makes equal operators left-associative: "a - b - c"
  // becomes (a - b) - c. For "a + b * c", after '+' (9), Binary(10) still takes '*' (10), so the
  // result is a + (b * c).
  int Binary(int min_precedence) {
    int left = Unary();
    for (;;) {
      const Token& t = Peek();
      const BinaryOp* op = nullptr;
      if (t.kind == Token::Kind::Op)
        for (const BinaryOp& b : kBinary)
          if (t.text == b.text) op = &b;
      if (!op || op->precedence < min_precedence) break;
      ++pos_;
      int right = Binary(op->precedence + 1);
      ExprNode n;
      n.kind = ExprNode::Kind::Binary;
      n.op = op->step;
      n.a = left;
      n.b = right;
      left = Add(n);
    }
    return left;
  }

  // Prefix operators recurse into Unary, so they bind tighter than any binary one: "-a * b" is
  // (-a) * b.
  int Unary() {
    const Token t = Peek();
    if (t.kind == Token::Kind::Op && (t.text == "!" || t.text == "-" || t.text == "~")) {
      ++pos_;
      ExprNode n;
      n.kind = ExprNode::Kind::Unary;
      n.op = t.text == "!" ? Step::Not : t.text == "-" ? Step::Neg : Step::BitNot;
      n.a = Unary();
      return Add(n);
    }
    if (t.kind == Token::Kind::Open) {
      ++pos_;
      int inner = Binary(0);
      Expect(Token::Kind::Close, ")");
      return inner;
    }
    if (t.kind == Token::Kind::Number) {
      ++pos_;
      ExprNode n;
      n.value = t.value;
      return Add(n);
    }
    if (t.kind == Token::Kind::Name) {
      ++pos_;
      ExprNode n;
      n.kind = ExprNode::Kind::Name;
      n.name = t.text;
      // "isa" is an ordinary name unless '(' follows it directly. In that case the next token,
      // possibly several words, becomes the type name of an Isa node.
      if (t.text == "isa" && Peek().kind == Token::Kind::Open) {
        ++pos_;
        if (Peek().kind != Token::Kind::Name) throw std::invalid_argument("isa needs a type name");
        n.kind = ExprNode::Kind::Isa;
        n.name = Peek().text;
        ++pos_;
        Expect(Token::Kind::Close, ")");
      }
      return Add(n);
    }
    throw std::invalid_argument(t.kind == Token::Kind::End ? "expression ends early"
                                                           : "unexpected '" + t.text + "'");
  }

  void Expect(Token::Kind kind, const char* text) {
    if (Peek().kind != kind) throw std::invalid_argument(std::string("expected '") + text + "'");
    ++pos_;
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  ExprTree tree_;
};

// Name and Isa values come from leaf. A unary step receives 0 as its second operand.
int64_t Eval(const ExprTree& tree, int i, const std::function<int64_t(const ExprNode&)>& leaf) {
  const ExprNode& n = tree.nodes[i];
  switch (n.kind) {
    case ExprNode::Kind::Number:
      return n.value;
    case ExprNode::Kind::Name:
    case ExprNode::Kind::Isa:
      return leaf(n);
    case ExprNode::Kind::Unary:
      return ApplyStep(n.op, Eval(tree, n.a, leaf), 0);
    case ExprNode::Kind::Binary:
      return ApplyStep(n.op, Eval(tree, n.a, leaf), Eval(tree, n.b, leaf));
  }
  return 0;
}

// Emits node i; returns true with *value set when the node is a constant.
bool Emit(const ExprTree& tree, int i, const std::function<uint16_t(const std::string&)>& resolve,
          std::vector<ExprStep>* out, int64_t* value) {
  const ExprNode& n = tree.nodes[i];
  switch (n.kind) {
    case ExprNode::Kind::Number:
      *value = n.value;
      return true;
    case ExprNode::Kind::Isa:
      throw std::invalid_argument("isa() belongs in a version condition");
    // A name resolved to kNoSlot folds to the constant 0. With Count absent, "Count * 2" becomes
    // Const 0.
    case ExprNode::Kind::Name: {
      uint16_t slot = resolve(n.name);
      if (slot == kNoSlot) {
        *value = 0;
        return true;
      }
      out->push_back({Step::Slot, slot, 0});
      return false;
    }
    case ExprNode::Kind::Unary: {
      size_t mark = out->size();
      int64_t a;
      if (Emit(tree, n.a, resolve, out, &a)) {
        out->resize(mark);
        *value = ApplyStep(n.op, a, 0);
        return true;
      }
      out->push_back({n.op, 0, 0});
      return false;
    }
    case ExprNode::Kind::Binary: {
      size_t mark = out->size();
      int64_t a, b;
      // Each constant side is pushed as a Const step in case the other side is not constant. If
      // both are, resize drops those pushes. "Num * 4" with Num in slot 3 gives Slot 3, Const 4,
      // Mul.
      bool ca = Emit(tree, n.a, resolve, out, &a);
      if (ca) out->push_back({Step::Const, 0, a});
      bool cb = Emit(tree, n.b, resolve, out, &b);
      if (cb) out->push_back({Step::Const, 0, b});
      if (ca && cb) {
        out->resize(mark);
        *value = ApplyStep(n.op, a, b);
        return true;
      }
      out->push_back({n.op, 0, 0});
      return false;
    }
  }
  return false;
}

}  // namespace

ExprTree ParseExpr(std::string_view text) {
  return Parser(text).Parse();
}

// Collects only Name nodes, not the type names of Isa nodes. Duplicates repeat in node order.
std::vector<std::string> ExprNames(const ExprTree& tree) {
  std::vector<std::string> names;
  for (const ExprNode& n : tree.nodes)
    if (n.kind == ExprNode::Kind::Name) names.push_back(n.name);
  return names;
}

int64_t EvalExpr(const ExprTree& tree, const std::function<int64_t(const ExprNode&)>& leaf) {
  return Eval(tree, tree.root, leaf);
}

Expr CompileExpr(const ExprTree& tree, const std::function<uint16_t(const std::string&)>& resolve,
                 std::vector<ExprStep>* code) {
  std::vector<ExprStep> steps;
  int64_t value = 0;
  Expr e;
  if (Emit(tree, tree.root, resolve, &steps, &value)) {
    e.form = Expr::Form::Const;
    e.value = value;
  } else if (steps.size() == 1 && steps[0].step == Step::Slot) {
    e.form = Expr::Form::Slot;
    e.slot = steps[0].slot;
  } else {
    // Simulates the interpreter's stack: Const and Slot push one value, unary steps keep the
    // depth, and binary steps pop two and push one. "a + b * c" gives Slot, Slot, Slot, Mul, Add,
    // with depths 1, 2, 3, 2, 1, so deepest is 3.
    int depth = 0, deepest = 0;
    for (const ExprStep& s : steps) {
      if (s.step == Step::Const || s.step == Step::Slot)
        deepest = std::max(deepest, ++depth);
      else if (s.step != Step::Not && s.step != Step::Neg && s.step != Step::BitNot)
        --depth;
    }
    if (deepest > kMaxExprDepth) throw std::invalid_argument("expression nests too deeply");
    e.form = Expr::Form::Program;
    // The program is appended to the shared code vector; [begin, end) marks its steps there.
    e.begin = static_cast<uint32_t>(code->size());
    code->insert(code->end(), steps.begin(), steps.end());
    e.end = static_cast<uint32_t>(code->size());
  }
  return e;
}

}  // namespace nif::schema
