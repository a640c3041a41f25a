// The interpreter: one pass over a block's bytes, driven by its compiled layout.
#include <cstring>
#include <string>

#include "expr.h"
#include "layout.h"
#include "schema.h"

namespace nif::schema {
namespace {

inline uint64_t ReadLE(const uint8_t* p, uint32_t size) {
  uint64_t v = 0;
  std::memcpy(&v, p, size);  // little-endian hosts only, as the format
  return v;
}

inline int64_t Extend(uint64_t v, uint32_t size, bool is_signed) {
  if (!is_signed || size >= 8) return static_cast<int64_t>(v);
  const int shift = 64 - static_cast<int>(size) * 8;
  return static_cast<int64_t>(v << shift) >> shift;
}

class Walker {
 public:
  Walker(const Layout& layout, const uint8_t* data, size_t avail, std::vector<FieldLoc>* fields)
      : layout_(layout), ops_(layout.ops.data()), data_(data), avail_(avail), fields_(fields) {
    std::memset(slots_, 0, sizeof(slots_));
  }

  size_t Run() {
    Run(0, static_cast<uint32_t>(layout_.ops.size()));
    return pos_;
  }

 private:
  [[noreturn]] void Fail(const Op& op, const std::string& what) const {
    throw WalkError(pos_, std::string(TypeName(layout_)) + "." + std::string(FieldPath(op.id)) +
                              ": " + what + " at offset " + std::to_string(pos_));
  }

  int64_t Eval(const Expr& e) const {
    switch (e.form) {
      case Expr::Form::Const:
        return e.value;
      case Expr::Form::Slot:
        return slots_[e.slot];
      case Expr::Form::Program:
        break;
    }
    int64_t stack[kMaxExprDepth];
    int sp = 0;
    const ExprStep* code = layout_.code.data();
    for (uint32_t i = e.begin; i < e.end; ++i) {
      const ExprStep& s = code[i];
      switch (s.step) {
        case Step::Const:
          stack[sp++] = s.value;
          break;
        case Step::Slot:
          stack[sp++] = slots_[s.slot];
          break;
        case Step::Not:
        case Step::Neg:
        case Step::BitNot:
          stack[sp - 1] = ApplyStep(s.step, stack[sp - 1], 0);
          break;
        default:
          --sp;
          stack[sp - 1] = ApplyStep(s.step, stack[sp - 1], stack[sp]);
      }
    }
    return stack[0];
  }

  void Need(const Op& op, uint64_t bytes) const {
    if (bytes > avail_ - pos_)
      Fail(op,
           "needs " + std::to_string(bytes) + " bytes, " + std::to_string(avail_ - pos_) + " left");
  }

  // Number of elements of an array op (rows x width), checked against what is left.
  uint64_t Count(const Op& op, uint64_t min_elem) const {
    int64_t rows = Eval(op.count);
    if (rows < 0) Fail(op, "negative count " + std::to_string(rows));
    uint64_t n = static_cast<uint64_t>(rows);
    if (op.width_mode == Width::Jagged) {
      int64_t at = slots_[op.width.slot] - 1;
      if (at < 0) return 0;  // the row lengths are absent
      if (n > (pos_ - static_cast<uint64_t>(at)) / op.jag_elem)
        Fail(op, "more rows than row lengths");
      uint64_t total = 0;
      for (uint64_t r = 0; r < n; ++r) total += ReadLE(data_ + at + r * op.jag_elem, op.jag_elem);
      n = total;
    } else if (op.width_mode == Width::Scalar) {
      int64_t w = Eval(op.width);
      if (w < 0) Fail(op, "negative width " + std::to_string(w));
      if (w != 0 && n > (avail_ - pos_) / static_cast<uint64_t>(w))
        Fail(op,
             "count " + std::to_string(n) + " x " + std::to_string(w) + " exceeds the bytes left");
      n *= static_cast<uint64_t>(w);
    }
    // An element takes at least one byte even when it may be empty, so no loop outruns the data.
    if (n > (avail_ - pos_) / (min_elem ? min_elem : 1) + (min_elem ? 0 : 1))
      Fail(op, "count " + std::to_string(n) + " exceeds the bytes left");
    return n;
  }

  void Record(const Op& op, Kind kind, uint64_t elem, uint64_t n) {
    if (!fields_) return;
    if (elem > 255) {
      n *= elem;
      elem = 1;
    }
    fields_->push_back({op.id, kind, static_cast<uint8_t>(elem), static_cast<uint32_t>(pos_),
                        static_cast<uint32_t>(n)});
  }

  // Size of one element of a KeyRun: its parts whose condition holds for the argument.
  uint64_t KeySize(const Op& op) const {
    uint64_t size = 0;
    for (uint32_t j = static_cast<uint32_t>(&op - ops_) + 1; j < op.body_end; ++j) {
      const Op& b = ops_[j];
      if (b.has_cond && !Eval(b.cond)) continue;
      uint64_t n = b.is_array ? static_cast<uint64_t>(b.count.value) : 1;
      size += n * b.elem_bytes;
    }
    return size;
  }

  void Run(uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end;) {
      const Op& op = ops_[i];
      const uint32_t next =
          (op.code == OpCode::Struct || op.code == OpCode::KeyRun) ? op.body_end : i + 1;
      if (op.has_cond && !Eval(op.cond)) {
        i = next;
        continue;
      }
      switch (op.code) {
        case OpCode::Fixed: {
          uint64_t n = op.is_array ? Count(op, op.elem_bytes) : 1;
          uint64_t bytes = n * op.elem_bytes;
          Need(op, bytes);
          if (op.slot != kNoSlot) {
            slots_[op.slot] = op.is_array ? static_cast<int64_t>(pos_) + 1
                                          : Extend(ReadLE(data_ + pos_, op.elem_bytes),
                                                   op.elem_bytes, op.is_signed);
          }
          Record(op, op.kind, op.elem_bytes, n);
          pos_ += bytes;
          break;
        }
        case OpCode::String: {
          uint64_t n = op.is_array ? Count(op, 4) : 1;
          for (uint64_t e = 0; e < n; ++e) {
            Need(op, 4);
            uint64_t len = ReadLE(data_ + pos_, 4);
            Need(op, 4 + len);
            Record(op, Kind::SizedString, 0, 1);
            pos_ += 4 + len;
          }
          break;
        }
        case OpCode::KeyRun: {
          if (op.arg_slot != kNoSlot) slots_[op.arg_slot] = Eval(op.arg);
          uint64_t elem = KeySize(op);
          uint64_t n = op.is_array ? Count(op, elem) : 1;
          Need(op, n * elem);
          Record(op, Kind::Bytes, elem, n);
          pos_ += n * elem;
          break;
        }
        case OpCode::Struct: {
          uint64_t n = op.is_array ? Count(op, op.elem_bytes) : 1;
          for (uint64_t e = 0; e < n; ++e) {
            for (uint16_t s = op.scope_begin; s < op.scope_end; ++s) slots_[s] = 0;
            if (op.arg_slot != kNoSlot) slots_[op.arg_slot] = Eval(op.arg);
            Run(i + 1, op.body_end);
          }
          break;
        }
        case OpCode::Fail:
          Fail(op, "this form is not supported");
      }
      i = next;
    }
  }

  const Layout& layout_;
  const Op* ops_;
  const uint8_t* data_;
  size_t avail_;
  size_t pos_ = 0;
  std::vector<FieldLoc>* fields_;
  int64_t slots_[kMaxSlots];
};

// Writes a new block: defaults, with every count and condition taken from what is written.
class Builder {
 public:
  Builder(const Layout& layout, const std::vector<std::pair<uint32_t, uint32_t>>& numbers)
      : layout_(layout), numbers_(numbers) {
    std::memset(slots_, 0, sizeof(slots_));
  }

  std::vector<uint8_t> Run() {
    Run(0, static_cast<uint32_t>(layout_.ops.size()));
    return std::move(out_);
  }

 private:
  int64_t Eval(const Expr& e) const {
    if (e.form == Expr::Form::Const) return e.value;
    if (e.form == Expr::Form::Slot) return slots_[e.slot];
    std::vector<int64_t> stack;
    for (uint32_t i = e.begin; i < e.end; ++i) {
      const ExprStep& s = layout_.code[i];
      if (s.step == Step::Const)
        stack.push_back(s.value);
      else if (s.step == Step::Slot)
        stack.push_back(slots_[s.slot]);
      else if (s.step == Step::Not || s.step == Step::Neg || s.step == Step::BitNot)
        stack.back() = ApplyStep(s.step, stack.back(), 0);
      else {
        int64_t b = stack.back();
        stack.pop_back();
        stack.back() = ApplyStep(s.step, stack.back(), b);
      }
    }
    return stack.empty() ? 0 : stack.back();
  }

  uint64_t Count(const Op& op) const {
    int64_t n = std::max<int64_t>(0, Eval(op.count));
    if (op.width_mode == Width::Scalar) return n * std::max<int64_t>(0, Eval(op.width));
    if (op.width_mode == Width::Jagged) {
      int64_t at = slots_[op.width.slot] - 1;
      if (at < 0) return 0;
      uint64_t total = 0;
      for (int64_t r = 0; r < n; ++r)
        total += ReadLE(out_.data() + at + r * op.jag_elem, op.jag_elem);
      return total;
    }
    return static_cast<uint64_t>(n);
  }

  void Put(const void* p, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + size);
  }

  const uint32_t* Given(const Op& op) const {
    if (op.kind != Kind::Number) return nullptr;
    for (const auto& [id, value] : numbers_)
      if (id == op.id) return &value;
    return nullptr;
  }

  void Element(const Op& op) {
    size_t at = out_.size();
    out_.resize(at + op.elem_bytes);
    if (const uint32_t* v = Given(op))
      std::memcpy(out_.data() + at, v, std::min<size_t>(op.elem_bytes, 4));
    else
      WriteDefault(layout_, op, out_.data() + at);
  }

  void Run(uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end;) {
      const Op& op = layout_.ops[i];
      const uint32_t next =
          (op.code == OpCode::Struct || op.code == OpCode::KeyRun) ? op.body_end : i + 1;
      if (op.has_cond && !Eval(op.cond)) {
        i = next;
        continue;
      }
      uint64_t n = op.is_array ? Count(op) : 1;
      switch (op.code) {
        case OpCode::Fixed:
          if (op.slot != kNoSlot && op.is_array)
            slots_[op.slot] = static_cast<int64_t>(out_.size()) + 1;
          for (uint64_t e = 0; e < n; ++e) Element(op);
          if (op.slot != kNoSlot && !op.is_array)
            slots_[op.slot] =
                Extend(ReadLE(out_.data() + out_.size() - op.elem_bytes, op.elem_bytes),
                       op.elem_bytes, op.is_signed);
          break;
        case OpCode::Fail:
          break;
        case OpCode::String: {
          const uint32_t zero = 0;
          for (uint64_t e = 0; e < n; ++e) Put(&zero, 4);
          break;
        }
        case OpCode::KeyRun:
        case OpCode::Struct:
          for (uint64_t e = 0; e < n; ++e) {
            for (uint16_t s = op.scope_begin; s < op.scope_end; ++s) slots_[s] = 0;
            if (op.arg_slot != kNoSlot) slots_[op.arg_slot] = Eval(op.arg);
            if (op.code == OpCode::Struct) {
              Run(i + 1, op.body_end);
            } else {
              for (uint32_t j = i + 1; j < op.body_end; ++j) {
                const Op& b = layout_.ops[j];
                if (b.has_cond && !Eval(b.cond)) continue;
                for (int64_t k = 0; k < (b.is_array ? b.count.value : 1); ++k) Element(b);
              }
            }
          }
          break;
      }
      i = next;
    }
  }

  const Layout& layout_;
  const std::vector<std::pair<uint32_t, uint32_t>>& numbers_;
  std::vector<uint8_t> out_;
  int64_t slots_[kMaxSlots];
};

}  // namespace

size_t Walk(const Layout& layout, const uint8_t* data, size_t avail,
            std::vector<FieldLoc>* fields) {
  if (fields) {
    fields->clear();
    fields->reserve(layout.ops.size());
  }
  return Walker(layout, data, avail, fields).Run();
}

std::vector<uint8_t> DefaultBytes(const Layout& layout) {
  static const std::vector<std::pair<uint32_t, uint32_t>> none;
  return Builder(layout, none).Run();
}

std::vector<uint8_t> DefaultBytes(const Layout& layout,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& numbers) {
  return Builder(layout, numbers).Run();
}

std::string_view TypeName(const Layout& layout) {
  return layout.type;
}

}  // namespace nif::schema
