/*
 * Turns IR types, constants, places, operands and casts into the text of an LLVM module. Most
 * pieces come in two forms, one returning a string and one appending to the caller's buffer, and
 * both must spell the same thing, since a value may be defined through one and used through the
 * other. Constants are tried first by short writers that fill a stack buffer and return null when
 * they decline; the string-building versions then take over. Nothing here keeps state between
 * calls: the rename map, the scratch type and the counter of conversion names belong to the
 * caller.
 */
#include "ir/llvm/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include "ir/forms.h"

#include "ir/dump.h"
#include "support/check.h"

namespace vevez::ir::llvm {

// Literal pieces carry their length: no strlen per piece.
using namespace std::literals;

namespace {

// The double nearest to the float that `value` rounds to (ties to even), with
// overflow going to the infinities as the hardware does.
double round_to_float(double value) {
  // NaN and the infinities skip the range tests and the cast, so a NaN keeps its bits for the hex
  // form.
  if (!std::isfinite(value)) return value;
  // FLT_MAX plus half an ulp of it: from here on the float is infinite.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;
  // The bound itself counts as overflow, because a tie there rounds to even, which is upwards.
  // These tests come before the cast because C++ does not define casting a double far outside the
  // range of float.
  if (value >= kOverflow) return INFINITY;
  if (value <= -kOverflow) return -INFINITY;
  return static_cast<double>(static_cast<float>(value));
}

}  // namespace

std::string llvm_type(const IrType& ty) {
  std::string out;
  put_type(out, ty);
  return out;
}

void put_type(std::string& out, const IrType& ty) {
  // Asking for the fixed word first also settles arrays without a length, which print as "ptr". An
  // array that gets past this test therefore has a length, and the dereference of ty.len below
  // relies on that.
  if (std::string_view word = scalar_type_word(ty); !word.empty()) {
    out += word;
    return;
  }
  if (ty.is(IrTypeKind::Struct)) {
    out += '%';
    put_mangled(out, ty.name);
    return;
  }
  VEVEZ_CHECK(ty.is(IrTypeKind::Array), "a type kind without an LLVM word");
  out += '[';
  put_uint(out, *ty.len);
  out += " x "sv;
  // The element goes through the same function, so arrays nest: 4 arrays of 2 structs S give "[4 x
  // [2 x %S]]".
  put_type(out, ty.elem());
  out += ']';
}

uint64_t siphash13(std::string_view bytes) {
  // The shift count must stay within 1 to 63, as a shift by 64 is undefined.
  auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  // Both keys are zero, so the state starts as the bare constants.
  uint64_t v0 = 0x736f6d6570736575ULL;
  uint64_t v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL;
  uint64_t v3 = 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  const size_t n = bytes.size();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t m = 0;
    // Going from byte 7 down to byte 0 puts the first byte in the lowest bits whatever the host's
    // byte order, so ids do not depend on the machine that compiles.
    for (int k = 7; k >= 0; --k) m = (m << 8) | p[i + static_cast<size_t>(k)];
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // The closing block holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes
  // from the bottom up. With n = 11, three bytes fill bits 0 to 23 and the value 11 sits in bits
  // 56 to 63. It is mixed in even when no bytes are left over.
  uint64_t last = static_cast<uint64_t>(n & 0xFF) << 56;
  for (size_t k = 0; i + k < n; ++k) last |= static_cast<uint64_t>(p[i + k]) << (8 * k);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// The definitions of text constants and the "@str_" operands both take their number from here, so
// a change to the framing or the hash has to reach both at once.
uint64_t string_constant_id(std::string_view text) {
  // Every use of a text constant hashes it again: short texts are framed on
  // the stack rather than in a new string.
  char local[256];
  // The strict comparison leaves room for the closing 0xFF: a text of 255 bytes fills the buffer
  // exactly, and one of 256 takes the string below, which hashes the same sequence of bytes.
  if (text.size() < sizeof local) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(local, text.data(), text.size());
    local[text.size()] = '\xFF';
    return siphash13(std::string_view(local, text.size() + 1));
  }
  std::string bytes(text);
  bytes += '\xFF';
  return siphash13(bytes);
}

// Each escape stands for one byte, so the constant has text.size() + 1 bytes however long its
// spelling grows; the printer declares the array with that length. The two UTF-8 bytes C3 A9
// become "\C3\A9".
std::string escape_string_constant(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 3);
  for (char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside kHex.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      out += '\\';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  out += "\\00"sv;
  return out;
}

char* write_short_float(char* at, double value, bool f32) {
  // Rounding comes before the test for an integral value, so the text shows what a float can hold:
  // 16777217 at f32 becomes 16777216 and prints as "16777216.0".
  double v = f32 ? round_to_float(value) : value;
  if (std::isfinite(v) && std::trunc(v) == v) {
    // "%.1f" of an integral double: its digits and ".0" ("-0.0" for minus zero).
    if (!(v > -9.2e18 && v < 9.2e18)) return nullptr;
    // The cast to an integer drops the sign of minus zero, so it is written by hand.
    if (v == 0 && std::signbit(v)) *at++ = '-';
    // The range test above keeps the value within int64_t, where the cast is defined. Sign, 19
    // digits and ".0" take at most 22 characters.
    at = std::to_chars(at, at + 24, static_cast<int64_t>(v)).ptr;
    *at++ = '.';
    *at++ = '0';
    return at;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  *at++ = '0';
  *at++ = 'x';
  // Goes from the top four bits down and keeps leading zeros, so there are 16 digits: 1.5 gives
  // 0x3FF8000000000000. LLVM reads this double form for float constants too, hence no separate
  // 32-bit spelling.
  for (int shift = 60; shift >= 0; shift -= 4) *at++ = kHex[(bits >> shift) & 0xF];
  return at;
}

char* write_short_const(char* at, const Const& c, const IrType& ty) {
  // Returns the new end and leaves `at` unmoved, so it serves for one piece per constant.
  auto put = [&](std::string_view piece) {
    std::memcpy(at, piece.data(), piece.size());
    return at + piece.size();
  };
  switch (c.kind) {
    case ConstKind::Int:
      // The IR's integers are wider than 64 bits; one outside int64_t is declined here and printed
      // in full by const_text.
      if (c.int_value < std::numeric_limits<int64_t>::min() || c.int_value > std::numeric_limits<int64_t>::max()) {
        return nullptr;
      }
      return std::to_chars(at, at + kShortConstMax, static_cast<int64_t>(c.int_value)).ptr;
    case ConstKind::Float: return write_short_float(at, c.float_value, ty.kind == IrTypeKind::F32);
    case ConstKind::Bool:
      // This choice has to match the one in const_text, because put_const may use either function.
      if (is_integer_type(ty) && ty.kind != IrTypeKind::I1) return put(c.bool_value ? "1"sv : "0"sv);
      return put(c.bool_value ? "true"sv : "false"sv);
    case ConstKind::Null: return put("null"sv);
    case ConstKind::Undef: return put("undef"sv);
    case ConstKind::Char: return std::to_chars(at, at + kShortConstMax, c.char_value).ptr;
    // These need a hash, a rename lookup or a name of any length, which the fixed buffer cannot
    // promise to hold.
    case ConstKind::Str:
    case ConstKind::FunPtr:
    case ConstKind::SizeOf:
    case ConstKind::GlobalPtr: return nullptr;
  }
  VEVEZ_UNREACHABLE("unknown constant kind");
}

std::string float_text(double value, bool f32) {
  char short_text[kShortConstMax];
  if (const char* end = write_short_float(short_text, value, f32)) {
    return std::string(short_text, static_cast<size_t>(end - short_text));
  }
  double v = f32 ? round_to_float(value) : value;
  if (std::isfinite(v) && std::trunc(v) == v) {
    // Exact: an integral double prints all its digits.
    char buf[400];
    // Reached for integral values of magnitude 9.2e18 and up, such as 1e19, printed as
    // "10000000000000000000.0". The largest double has 309 digits, so 400 bytes are enough.
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
  }
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(bits));
  return buf;
}

std::string const_text(const Const& c, const IrType& ty, const RenameMap& renames) {
  switch (c.kind) {
    case ConstKind::Int: return int128_to_string(c.int_value);
    case ConstKind::Float: return float_text(c.float_value, ty.kind == IrTypeKind::F32);
    case ConstKind::Bool:
      if (is_integer_type(ty) && ty.kind != IrTypeKind::I1) return c.bool_value ? "1" : "0";
      return c.bool_value ? "true" : "false";
    case ConstKind::Char: return std::to_string(c.char_value);
    case ConstKind::Str: return "@str_" + std::to_string(string_constant_id(c.text));
    case ConstKind::Null: return "null";
    case ConstKind::FunPtr: {
      // Appended rather than `"@" + name`, which gcc 12 misreads as an
      // overlapping copy once the renaming is inlined.
      std::string out = "@";
      out += symbol_name(renames, c.text);
      return out;
    }
    case ConstKind::SizeOf:
      // The address of element 1 counted from a null base is the struct's size, padding included,
      // which leaves the layout to LLVM.
      return "ptrtoint (ptr getelementptr (%" + mangle_path(c.text) + ", ptr null, i32 1) to i64)";
    case ConstKind::GlobalPtr: {
      std::string out = "@";
      // Variables have entries of their own in the rename map, so looking this name up as a
      // function's could miss it or find another symbol.
      out += global_symbol_name(renames, c.text);
      return out;
    }
    case ConstKind::Undef: return "undef";
  }
  VEVEZ_UNREACHABLE("unknown constant kind");
}

// Local 3 is "%v3", its field 2 "%v3_2", its element at the index held in local 5 "%v3_5", and a
// dereference through it "%deref_3". write_place must spell these identically.
std::string place_value_name(const Place& place) {
  switch (place.kind) {
    case PlaceKind::Local: return "%v" + std::to_string(place.local.index);
    case PlaceKind::Field: return "%v" + std::to_string(place.root().index) + "_" + std::to_string(place.field);
    case PlaceKind::Index: return "%v" + std::to_string(place.root().index) + "_" + std::to_string(place.local.index);
    case PlaceKind::Deref: return "%deref_" + std::to_string(place.root().index);
  }
  VEVEZ_UNREACHABLE("unknown place kind");
}

void put_uint(std::string& out, uint64_t value) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, static_cast<size_t>(end - buf));
}

char* write_place(char* at, const Place& place) {
  char* const end = at + kPlaceTextMax;
  // Unlike the helper in write_short_const, this one moves `at` forward, so pieces and numbers can
  // follow one another.
  auto put = [&](std::string_view piece) {
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  };
  auto number = [&](uint64_t value) { at = std::to_chars(at, end, value).ptr; };
  switch (place.kind) {
    case PlaceKind::Local:
      put("%v"sv);
      number(place.local.index);
      return at;
    case PlaceKind::Field:
      put("%v"sv);
      number(place.root().index);
      *at++ = '_';
      number(place.field);
      return at;
    case PlaceKind::Index:
      put("%v"sv);
      number(place.root().index);
      *at++ = '_';
      number(place.local.index);
      return at;
    case PlaceKind::Deref:
      put("%deref_"sv);
      number(place.root().index);
      return at;
  }
  VEVEZ_UNREACHABLE("unknown place kind");
}

void put_place(std::string& out, const Place& place) {
  // Framed on the stack and appended once: a place is printed for nearly
  // every operand, and each append of a piece costs more than its bytes.
  char buf[kPlaceTextMax];
  const char* end = write_place(buf, place);
  out.append(buf, static_cast<size_t>(end - buf));
}

std::string_view scalar_type_word(const IrType& ty) {
  // An array of structs is held by a pointer to its first element.
  if (ty.is(IrTypeKind::Array) && !ty.len) return "ptr"sv;
  // put_type takes an empty word to mean a struct or a fixed array; any other kind without a word
  // fails its check.
  return kind_info(ty.kind).llvm;
}

void put_const(std::string& out, const Const& c, const IrType& ty, const RenameMap& renames) {
  // Nearly every constant is short: framed on the stack, with no string of
  // its own.
  char buf[kShortConstMax];
  if (const char* end = write_short_const(buf, c, ty)) {
    out.append(buf, static_cast<size_t>(end - buf));
    return;
  }
  out += const_text(c, ty, renames);
}

void put_operand(std::string& out, const Operand& op, const RenameMap& renames) {
  if (op.is_use()) {
    put_place(out, op.place());
  } else {
    put_const(out, op.constant().value, op.constant().ty, renames);
  }
}

void put_symbol(std::string& out, const RenameMap& renames, const std::string& name) {
  // Map values are finished symbols without quotes, so they are quoted if needed but not mangled
  // again. A name without an entry is mangled here: "a::b" becomes "a__b".
  if (auto it = renames.find(name); it != renames.end()) {
    put_llvm_name(out, it->second);
  } else {
    put_mangled(out, name);
  }
}

// The result refers either into `body` or to `scratch`, so both must outlive its use, and a second
// call with the same scratch overwrites the type an earlier call returned.
const IrType& place_type_ref(const Body& body, const Place& place, IrType& scratch) {
  if (place.kind == PlaceKind::Local) return body.local(place.local).ty;
  scratch = llvm_place_type(body, place);
  return scratch;
}

const IrType& operand_type_ref(const Body& body, const Operand& op, IrType& scratch) {
  if (op.is_use()) return place_type_ref(body, op.place(), scratch);
  return op.constant().ty;
}

void put_typed(std::string& out, const Body& body, const Operand& op, const RenameMap& renames) {
  IrType scratch;
  put_type(out, operand_type_ref(body, op, scratch));
  out += ' ';
  put_operand(out, op, renames);
}

IrType llvm_place_type(const Body& body, const Place& place) { return held_type(body, place); }

IrType llvm_operand_type(const Body& body, const Operand& op) {
  if (op.is_use()) return llvm_place_type(body, op.place());
  return op.constant().ty;
}

std::string operand_text(const Operand& op, const RenameMap& renames) {
  if (op.is_use()) return place_value_name(op.place());
  return const_text(op.constant().value, op.constant().ty, renames);
}

Coerced coerce_operand(const Body& body, const Operand& op, const IrType& expected, const RenameMap& renames,
                       uint32_t& counter) {
  if (op.is_use()) {
    IrType scratch;
    const IrType& from = place_type_ref(body, op.place(), scratch);
    std::string text = place_value_name(op.place());
    // Equal types need no conversion, and a type that is not scalar has no cast, so the value
    // passes through under its own name.
    if (from == expected || !is_scalar_type(from) || !is_scalar_type(expected)) return {"", text};
    // The caller's counter keeps these names apart: at 7 the value is "%__cv7" and the counter
    // moves to 8. Starting it again within one function would define a name twice.
    std::string value = "%__cv" + std::to_string(counter++);
    std::string line = "  " + value + " = " + conversion_text(cast_op(from, expected), from, expected, text) + "\n";
    return {line, value};
  }
  const TypedConst& tc = op.constant();
  // LLVM does not accept a bare integer as a floating constant, so 3 is written as "3.0".
  if (tc.value.kind == ConstKind::Int && is_float_type(expected)) {
    return {"", float_text(static_cast<double>(tc.value.int_value), expected.kind == IrTypeKind::F32)};
  }
  // A constant's text serves every width of its class; the expected type
  // decides the float width and how a bool is written.
  return {"", const_text(tc.value, is_scalar_type(expected) ? expected : tc.ty, renames)};
}

std::string conversion_text(CastOp op, const IrType& from, const IrType& to, std::string_view value) {
  const std::string from_ty = llvm_type(from), to_ty = llvm_type(to);
  if (op == CastOp::FPToSI || op == CastOp::FPToUI) {
    // The intrinsic's name carries both types, the source as f32 or f64 although its type word is
    // float or double: from double to i32 it is "@llvm.fptosi.sat.i32.f64".
    return "call " + to_ty + " @llvm.fpto" + (op == CastOp::FPToSI ? "s" : "u") + "i.sat." + to_ty + "." +
           (from.kind == IrTypeKind::F32 ? "f32" : "f64") + "(" + from_ty + " " + std::string(value) + ")";
  }
  return std::string(cast_op_name(op)) + " " + from_ty + " " + std::string(value) + " to " + to_ty;
}

}  // namespace vevez::ir::llvm
