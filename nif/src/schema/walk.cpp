// The interpreter: one pass over a block's bytes driven by its compiled layout, and the same
// pass writing the bytes of a new block.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "bytes.h"
#include "expr.h"
#include "layout.h"
#include "schema.h"

namespace nif::schema {
namespace {

using detail::GetLE;

// Sign-extends the low size bytes of v when is_signed is set. For example, size 2 with v = 0xFFFE
// shifts left by 48 and then back, giving -2. Unsigned values, and values of 8 bytes, are returned
// unchanged.
int64_t Extend(uint64_t v, uint32_t size, bool is_signed) {
  if (!is_signed || size >= 8) return static_cast<int64_t>(v);
  const int shift = 64 - static_cast<int>(size) * 8;
  return static_cast<int64_t>(v << shift) >> shift;
}

// The op after op i, past its body.
uint32_t Next(const Op& op, uint32_t i) {
  // The ops of a Struct or KeyRun body follow it up to body_end. They run once per element inside
  // that op's case, so the outer loop must jump past them.
  return (op.code == OpCode::Struct || op.code == OpCode::KeyRun) ? op.body_end : i + 1;
}

// What reading and writing a block share: the slots, and the one reader of the layout's
// expressions and counts.
class Pass {
 protected:
  // Zeroed slots make a field that was never read, or was skipped by its condition, count as 0 in
  // any later count or condition.
  explicit Pass(const Layout& layout) : layout_(layout) { std::memset(slots_, 0, sizeof(slots_)); }

  // Const and Slot forms are answered directly. A Program runs the postfix steps in [begin, end)
  // over layout_.code. A Const or Slot step pushes a value. Not, Neg and BitNot replace the top
  // value. Any other step pops the right operand and combines it with the new top. For example,
  // slot a, slot b and then a binary step leave a op b in stack[0].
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

  // Number of elements of array op: its rows times its width, or the sum of its row lengths
  // (read from data). The bytes so far end at pos; at most avail bytes may follow from the
  // block start, and each element takes at least min_elem of them.
  uint64_t Count(const Op& op, const uint8_t* data, size_t pos, size_t avail,
                 uint64_t min_elem) const {
    // room is the number of bytes between pos and avail. Builder passes the largest size_t as
    // avail, which makes room effectively unlimited.
    int64_t rows = Eval(op.count);
    if (rows < 0) Fail(op, pos, "negative count " + std::to_string(rows));
    uint64_t n = static_cast<uint64_t>(rows);
    const uint64_t room = avail - pos;
    if (op.width_mode == Width::Jagged) {
      // A Fixed array op stores its first byte offset plus one in its slot, so a slot value of 0
      // means the row-length array was never read. The row count is then checked against how many
      // row lengths lie between that offset and pos. For example, u16 lengths starting at offset
      // 10 with pos at 16 allow 3 rows.
      int64_t at = slots_[op.width.slot] - 1;
      if (at < 0) return 0;  // the row lengths are absent
      if (n > (pos - static_cast<uint64_t>(at)) / op.jag_elem)
        Fail(op, pos, "more rows than row lengths");
      uint64_t total = 0;
      for (uint64_t r = 0; r < n; ++r) total += GetLE(data + at + r * op.jag_elem, op.jag_elem);
      n = total;
    } else if (op.width_mode == Width::Scalar) {
      int64_t w = Eval(op.width);
      if (w < 0) Fail(op, pos, "negative width " + std::to_string(w));
      // Dividing room by w avoids overflowing n * w. For example, 1024 rows of width 6 with 4000
      // bytes left fails, since 4000 / 6 is 666.
      if (w != 0 && n > room / static_cast<uint64_t>(w))
        Fail(op, pos,
             "count " + std::to_string(n) + " x " + std::to_string(w) + " exceeds the bytes left");
      n *= static_cast<uint64_t>(w);
    }
    // An element takes at least one byte even when it may be empty, so no loop outruns the data.
    if (min_elem ? n > room / min_elem : n > room && n - room > 1)
      Fail(op, pos, "count " + std::to_string(n) + " exceeds the bytes left");
    return n;
  }

  // Starts an element of a struct or key run: its own slots cleared, its argument set.
  void Enter(const Op& op) {
    // Clearing the element's own slots stops counts from the previous element leaking into this
    // one. The argument is evaluated after the clear, so it reads those slots as 0.
    for (uint16_t s = op.scope_begin; s < op.scope_end; ++s) slots_[s] = 0;
    if (op.arg_slot != kNoSlot) slots_[op.arg_slot] = Eval(op.arg);
  }

  // Calls part(op, elements) for each part of a key-run element (op at index i) that its
  // argument switches on. Key parts are fixed runs, so their counts are constants.
  template <class Part>
  void ForEachKeyPart(const Op& op, uint32_t i, Part part) const {
    for (uint32_t j = i + 1; j < op.body_end; ++j) {
      const Op& b = layout_.ops[j];
      // Conditions here may read the argument slot, so Enter must run before this does.
      if (b.has_cond && !Eval(b.cond)) continue;
      part(b, b.is_array ? static_cast<uint64_t>(b.count.value) : 1);
    }
  }

  [[noreturn]] void Fail(const Op& op, size_t pos, const std::string& what) const {
    throw WalkError(pos, std::string(TypeName(layout_)) + "." + std::string(FieldPath(op.id)) +
                             ": " + what + " at offset " + std::to_string(pos));
  }

  const Layout& layout_;
  int64_t slots_[kMaxSlots];
};

class Walker : Pass {
 public:
  Walker(const Layout& layout, const uint8_t* data, size_t avail, std::vector<FieldLoc>* fields)
      : Pass(layout), data_(data), avail_(avail), fields_(fields) {}

  size_t Run() {
    Run(0, static_cast<uint32_t>(layout_.ops.size()));
    return pos_;
  }

 private:
  void Need(const Op& op, uint64_t bytes) const {
    if (bytes > avail_ - pos_)
      Fail(op, pos_,
           "needs " + std::to_string(bytes) + " bytes, " + std::to_string(avail_ - pos_) + " left");
  }

  uint64_t Count(const Op& op, uint64_t min_elem) const {
    return Pass::Count(op, data_, pos_, avail_, min_elem);
  }

  void Record(const Op& op, Kind kind, uint64_t elem, uint64_t n) {
    // A size over 255 does not fit the u8 element field, so it is recorded as bytes instead. For
    // example, 4 elements of 300 bytes become 1200 elements of 1. pos_ has not advanced yet, so
    // the entry records the field's start offset.
    if (!fields_) return;
    if (elem > 255) {
      n *= elem;
      elem = 1;
    }
    fields_->push_back({op.id, kind, static_cast<uint8_t>(elem), static_cast<uint32_t>(pos_),
                        static_cast<uint32_t>(n)});
  }

  void Run(uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; i = Next(layout_.ops[i], i)) {
      const Op& op = layout_.ops[i];
      if (op.has_cond && !Eval(op.cond)) continue;
      switch (op.code) {
        case OpCode::Fixed: {
          uint64_t n = op.is_array ? Count(op, op.elem_bytes) : 1;
          uint64_t bytes = n * op.elem_bytes;
          Need(op, bytes);
          if (op.slot != kNoSlot) {
            // An array slot keeps the start offset plus one, which Count uses for jagged rows. A
            // scalar slot keeps the sign-extended value, which is read before pos_ moves past it.
            slots_[op.slot] = op.is_array ? static_cast<int64_t>(pos_) + 1
                                          : Extend(GetLE(data_ + pos_, op.elem_bytes),
                                                   op.elem_bytes, op.is_signed);
          }
          Record(op, op.kind, op.elem_bytes, n);
          pos_ += bytes;
          break;
        }
        case OpCode::String: {
          // Each string is a u32 length followed by that many bytes. The minimum of 4 bytes per
          // element bounds the count before the loop starts.
          uint64_t n = op.is_array ? Count(op, 4) : 1;
          for (uint64_t e = 0; e < n; ++e) {
            Need(op, 4);
            uint64_t len = GetLE<uint32_t>(data_ + pos_);
            Need(op, 4 + len);
            Record(op, Kind::SizedString, 0, 1);
            pos_ += 4 + len;
          }
          break;
        }
        case OpCode::KeyRun: {
          // The argument is set once for the whole run, so every element enables the same parts
          // and has the same size. If all parts are off, elem is 0 and Count takes the min_elem =
          // 0 path.
          Enter(op);
          uint64_t elem = 0;
          ForEachKeyPart(op, i, [&](const Op& b, uint64_t n) { elem += n * b.elem_bytes; });
          uint64_t n = op.is_array ? Count(op, elem) : 1;
          Need(op, n * elem);
          Record(op, Kind::Bytes, elem, n);
          pos_ += n * elem;
          break;
        }
        case OpCode::Struct: {
          uint64_t n = op.is_array ? Count(op, op.elem_bytes) : 1;
          for (uint64_t e = 0; e < n; ++e) {
            Enter(op);
            Run(i + 1, op.body_end);
          }
          break;
        }
        case OpCode::Fail:
          Fail(op, pos_, "this form is not supported");
      }
    }
  }

  const uint8_t* data_;
  size_t avail_;
  size_t pos_ = 0;
  std::vector<FieldLoc>* fields_;
};

// Writes a new block: defaults, with every count and condition taken from what is written.
class Builder : Pass {
 public:
  Builder(const Layout& layout, const std::vector<std::pair<uint32_t, uint32_t>>& numbers)
      : Pass(layout), numbers_(numbers) {}

  std::vector<uint8_t> Run() {
    Run(0, static_cast<uint32_t>(layout_.ops.size()));
    return std::move(out_);
  }

 private:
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
      detail::SetLE(out_.data() + at, std::min<size_t>(op.elem_bytes, 4), *v);
    else
      WriteDefault(layout_, op, out_.data() + at);
  }

  void Run(uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; i = Next(layout_.ops[i], i)) {
      const Op& op = layout_.ops[i];
      if (op.has_cond && !Eval(op.cond)) continue;
      // Counts are taken from bytes already written. For example, a new NiPalette has Num Entries
      // 256, so 256 entries are written.
      uint64_t n = op.is_array
                       ? Count(op, out_.data(), out_.size(), std::numeric_limits<size_t>::max(), 0)
                       : 1;
      switch (op.code) {
        case OpCode::Fixed:
          // The array slot is set before the elements are written so that it points at the first
          // one, matching Walker. The scalar slot is read back from the last element written.
          if (op.slot != kNoSlot && op.is_array)
            slots_[op.slot] = static_cast<int64_t>(out_.size()) + 1;
          for (uint64_t e = 0; e < n; ++e) Element(op);
          if (op.slot != kNoSlot && !op.is_array)
            slots_[op.slot] =
                Extend(GetLE(out_.data() + out_.size() - op.elem_bytes, op.elem_bytes),
                       op.elem_bytes, op.is_signed);
          break;
        case OpCode::Fail:
          break;
        case OpCode::String:
          // Each string is written as a zero u32 length prefix with no bytes after it.
          for (uint64_t e = 0; e < n; ++e) out_.resize(out_.size() + 4);  // empty
          break;
        case OpCode::KeyRun:
        case OpCode::Struct:
          for (uint64_t e = 0; e < n; ++e) {
            Enter(op);
            if (op.code == OpCode::Struct) {
              Run(i + 1, op.body_end);
            } else {
              ForEachKeyPart(op, i, [&](const Op& b, uint64_t parts) {
                for (uint64_t k = 0; k < parts; ++k) Element(b);
              });
            }
          }
          break;
      }
    }
  }

  const std::vector<std::pair<uint32_t, uint32_t>>& numbers_;
  std::vector<uint8_t> out_;
};

}  // namespace

size_t Walk(const Layout& layout, const uint8_t* data, size_t avail,
            std::vector<FieldLoc>* fields) {
  if (fields) {
    fields->clear();
    // Reserving one entry per op is only an estimate: arrays of strings and struct elements record
    // more entries than that.
    fields->reserve(layout.ops.size());
  }
  return Walker(layout, data, avail, fields).Run();
}

std::vector<uint8_t> DefaultBytes(const Layout& layout) {
  // A static empty list keeps the reference held in numbers_ valid for the whole Run.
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

bool Declares(const Layout& layout, uint32_t id) {
  // The binary search needs layout.ids to be sorted in ascending order.
  return std::binary_search(layout.ids.begin(), layout.ids.end(), id);
}

const std::vector<LinkTarget>& LinkTargets(const Layout& layout) {
  return layout.targets;
}

}  // namespace nif::schema
