#pragma once
// One output line framed on the stack and appended once: the hot lines are
// made of many short pieces, and each append to the module text cost more
// than the bytes it copied.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ir/ir_type.h"
#include "ir/llvm/text.h"
#include "ir/value.h"

namespace vevez::ir::llvm {

class LineBuffer {
 public:
  explicit LineBuffer(std::string& out) : out_(out) {}
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  // Whatever was not handed over yet goes out now.
  ~LineBuffer() { flush(); }

  // The short path stays inline, so a literal piece is copied by a few
  // moves of its fixed size.
  [[gnu::always_inline]] LineBuffer& put(std::string_view piece) {
    if (piece.size() > room()) [[unlikely]]
      return put_long(piece);
    std::memcpy(at_, piece.data(), piece.size());
    at_ += piece.size();
    return *this;
  }
  [[gnu::always_inline]] LineBuffer& put(char c) {
    if (room() == 0) flush();
    *at_++ = c;
    return *this;
  }
  [[gnu::always_inline]] LineBuffer& place(const Place& p) {
    if (room() < kPlaceTextMax) flush();
    at_ = write_place(at_, p);
    return *this;
  }
  [[gnu::always_inline]] LineBuffer& number(uint64_t value) {
    if (room() < 20) flush();
    at_ = std::to_chars(at_, buf_ + sizeof buf_, value).ptr;
    return *this;
  }
  // A constant's text (`put_const`), framed here when it is short.
  LineBuffer& constant(const Const& c, const IrType& ty, const RenameMap& renames) {
    if (room() < kShortConstMax) flush();
    if (char* end = write_short_const(at_, c, ty)) {
      at_ = end;
      return *this;
    }
    put_const(out(), c, ty, renames);
    return *this;
  }
  // `float_text`, framed here when it is short.
  LineBuffer& float_value(double value, bool f32) {
    if (room() < kShortConstMax) flush();
    if (char* end = write_short_float(at_, value, f32)) {
      at_ = end;
      return *this;
    }
    out() += float_text(value, f32);
    return *this;
  }
  LineBuffer& type(const IrType& ty) {
    if (std::string_view word = scalar_type_word(ty); !word.empty()) return put(word);
    flush();
    put_type(out_, ty);
    return *this;
  }
  // Hands the line over; the buffer can take the next one.
  void flush() {
    out_.append(buf_, static_cast<size_t>(at_ - buf_));
    at_ = buf_;
  }
  // The output itself, for a piece written by a function that appends; the
  // buffered text goes first.
  std::string& out() {
    flush();
    return out_;
  }

 private:
  [[gnu::noinline]] LineBuffer& put_long(std::string_view piece) {
    flush();
    if (piece.size() > room()) {
      out_.append(piece);
      return *this;
    }
    std::memcpy(at_, piece.data(), piece.size());
    at_ += piece.size();
    return *this;
  }
  size_t room() const { return static_cast<size_t>(buf_ + sizeof buf_ - at_); }

  std::string& out_;
  char buf_[256];
  char* at_ = buf_;
};

}  // namespace vevez::ir::llvm
