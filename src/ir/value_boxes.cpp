/*
 * Turns IR types into compact text keys and back, so that a box's struct name is enough to recover
 * what it holds, and decides which array elements need such a box. put_key writes a type in prefix
 * order, outermost first, and take_type consumes the same letters from the front of the key. The
 * two must change together, or existing names stop parsing. The predicates at the end look only at
 * type structure and struct names.
 */
#include "ir/value_boxes.h"

#include <array>
#include <charconv>
#include <utility>

namespace vevez::ir {

namespace {

// Scalars by their short names; the letters before the digits tell the
// family, so a key never needs a separator after a scalar.
constexpr std::array<std::pair<IrTypeKind, std::string_view>, 14> kScalars{{
    {IrTypeKind::I1, "b1"},
    {IrTypeKind::I8, "i8"},
    {IrTypeKind::I16, "i16"},
    {IrTypeKind::I32, "i32"},
    {IrTypeKind::I64, "i64"},
    {IrTypeKind::I128, "i128"},
    {IrTypeKind::U8, "u8"},
    {IrTypeKind::U16, "u16"},
    {IrTypeKind::U32, "u32"},
    {IrTypeKind::U64, "u64"},
    {IrTypeKind::U128, "u128"},
    {IrTypeKind::F32, "f32"},
    {IrTypeKind::F64, "f64"},
    {IrTypeKind::Never, "n0"},
}};

// An array of arrays of Item, Ptr(Array(Struct Item)), becomes "PAS4_Item". A function is only
// "F": its signature is dropped, and take_type gives back one with no parameters and a void
// result.
void put_key(std::string& out, const IrType& t) {
  for (const auto& [kind, name] : kScalars) {
    if (t.kind == kind) {
      out += name;
      return;
    }
  }
  switch (t.kind) {
    case IrTypeKind::Void: out += 'V'; return;
    case IrTypeKind::Fun: out += 'F'; return;
    case IrTypeKind::Ptr:
      out += 'P';
      put_key(out, t.pointee());
      return;
    case IrTypeKind::Array:
      // Only the struct-array form (no length) is a value type.
      out += 'A';
      put_key(out, t.elem());
      return;
    case IrTypeKind::Struct: {
      const std::string& n = t.name;
      out += 'S';
      // The length goes first so that a name may hold digits, underscores or key letters without
      // ending early.
      out += std::to_string(n.size());
      out += '_';
      out += n;
      return;
    }
    default: out += 'V'; return;
  }
}

// Reads one type from the front of `key`; none when it is not a key.
std::optional<IrType> take_type(std::string_view& key, int depth) {
  // The depth limit bounds the recursion on a long run of "P" or "A": 64 wrappers around a scalar
  // still parse, 65 do not.
  if (key.empty() || depth > 64) return std::nullopt;
  // No scalar name is the start of another, and the letters handled below are upper case, so
  // neither the table's order nor this early test can misread a key.
  for (const auto& [kind, name] : kScalars) {
    if (key.starts_with(name)) {
      key.remove_prefix(name.size());
      return IrType(kind);
    }
  }
  char c = key.front();
  key.remove_prefix(1);
  switch (c) {
    case 'V': return IrType::void_();
    case 'F': return IrType::fun({}, IrType::void_());
    case 'P': {
      std::optional<IrType> inner = take_type(key, depth + 1);
      if (!inner) return std::nullopt;
      return IrType::ptr(std::move(*inner));
    }
    case 'A': {
      std::optional<IrType> inner = take_type(key, depth + 1);
      if (!inner) return std::nullopt;
      return IrType::array(std::move(*inner), std::nullopt);
    }
    case 'S': {
      size_t n = 0;
      auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
      // The end is compared before it is read, because the view need not be followed by a
      // terminator.
      if (ec != std::errc{} || end == key.data() + key.size() || *end != '_') return std::nullopt;
      key.remove_prefix(static_cast<size_t>(end - key.data()) + 1);
      // Without this test substr would quietly shorten the name, and removing n characters would
      // run past the view.
      if (key.size() < n) return std::nullopt;
      IrType s = IrType::struct_(std::string(key.substr(0, n)));
      key.remove_prefix(n);
      return s;
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::string box_key(const IrType& t, bool optional) {
  // No type key starts with "O", so the mark cannot be confused with the type after it: an
  // optional I32 is "Oi32".
  std::string out = optional ? "O" : "";
  put_key(out, t);
  return out;
}

std::optional<BoxedValue> parse_box_key(std::string_view key) {
  BoxedValue v;
  if (key.starts_with('O')) {
    v.optional = true;
    key.remove_prefix(1);
  }
  std::optional<IrType> t = take_type(key, 0);
  // Text left over makes the whole key invalid, so "i32x" is refused rather than read as I32.
  if (!t || !key.empty()) return std::nullopt;
  v.ty = std::move(*t);
  return v;
}

std::string box_struct_name(const IrType& t, bool optional) { return std::string(kBoxPrefix) + box_key(t, optional); }

std::optional<BoxedValue> boxed_value_of(std::string_view struct_name) {
  if (!struct_name.starts_with(kBoxPrefix)) return std::nullopt;
  return parse_box_key(struct_name.substr(kBoxPrefix.size()));
}

bool is_struct_rows(const IrType& t) {
  if (!t.is(IrTypeKind::Ptr) || !t.pointee().is(IrTypeKind::Array) || t.pointee().len) return false;
  const IrType& s = t.pointee().elem();
  return s.is(IrTypeKind::Struct) && !s.name.starts_with("__") && s.name != "VeskAny";
}

// Ptr(Ptr(I32)) passes with I32 as its leaf, while Ptr(I32) and an array of strings have one level
// only and fail. Strings are pointers too, so each level is checked against str before it counts
// as a row.
bool is_nested_rows(const IrType& t) {
  if (!t.is(IrTypeKind::Ptr) || t == IrType::str()) return false;
  const IrType& row = t.pointee();
  if (!row.is(IrTypeKind::Ptr) || row == IrType::str()) return false;
  const IrType& leaf = row.pointee();
  // The range test depends on the enum keeping the scalar kinds together from I1 to F64.
  if (leaf == IrType::str() || (leaf.kind >= IrTypeKind::I1 && leaf.kind <= IrTypeKind::F64)) return true;
  return is_nested_rows(row);
}

bool is_boxed_element(const IrType& elem) {
  if (is_struct_rows(elem) || is_nested_rows(elem)) return true;
  if (!elem.is(IrTypeKind::Ptr) || !elem.pointee().is(IrTypeKind::Struct)) return false;
  const std::string& n = elem.pointee().name;
  // Pointers to "__Enum" and "__Closure" are not in this list and so are not boxed elements.
  return n == "__VeskTask" || n == "__VeskChan" || n == "__VeskJson" || n == "__VeskProc" || n == "__Result" ||
         n == "__MapSS" || n == "__MapSI" || n.starts_with("__MapSP__");
}

}  // namespace vevez::ir
