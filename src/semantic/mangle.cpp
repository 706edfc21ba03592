/*
 * A recursive writer, mangle_type_to, and a recursive reader, decode, share one grammar and must
 * change together. A form with a single inner type needs no length, because the inner text runs to
 * the end; where several types follow each other, each but the last carries its byte length, so
 * names may contain underscores freely. The reader works on views of the input and answers
 * <unknown> for what it can't read instead of reporting an error. generic_instance_name joins such
 * texts into the name of an instance.
 */
#include "semantic/mangle.h"

#include <charconv>
#include <optional>

namespace vevez {

namespace {

// The part is built in a string of its own because its length has to be written before it: Int
// becomes `3_i32`. The length counts bytes, as take_sized does when reading.
void mangle_sized(const Type& t, std::string& out) {
  std::string part = mangle_type(t);
  out += std::to_string(part.size());
  out += '_';
  out += part;
}

// substr stops at the end of a shorter text, so a text shorter than the prefix compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Reads "L_" and then L bytes from the front of text; answers the L bytes and
// leaves text after them.
std::optional<std::string_view> take_sized(std::string_view& text) {
  size_t len = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), len);
  // from_chars takes no sign or leading space for an unsigned value and reports a number too large
  // for size_t, so all of these are refused here. `text` is changed only once every test has
  // passed.
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  size_t digits = static_cast<size_t>(end - text.data());
  // The order matters: the first test keeps the index in range and keeps the subtraction from
  // wrapping. Comparing what is left with `len` avoids a sum that a huge `len` could overflow. For
  // `3_str_i32`, 9 - 1 - 1 = 7 bytes are left and 3 are needed, so `str` is taken and `_i32`
  // remains.
  if (digits >= text.size() || text[digits] != '_' || text.size() - digits - 1 < len) return std::nullopt;
  std::string_view part = text.substr(digits + 1, len);
  text.remove_prefix(digits + 1 + len);
  return part;
}

// Deeper than any type a program can write (the parser bounds nesting), so a
// text nested further is none that mangle_type wrote for one; a type name in
// the source is not bounded, and reading it must not exhaust the stack.
constexpr int kMaxDecodeDepth = 4096;

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

std::optional<Type> decode_word(std::string_view text) {
  struct Word {
    std::string_view text;
    Type::Kind kind;
  };
  // These pairs mirror the payload-free cases of mangle_type_to; a kind added there without an
  // entry here would read back as <unknown>. The whole text has to match, so `i32x` is no word.
  static constexpr Word kWords[] = {
      {"i8", Type::I8},           {"i16", Type::I16},     {"i32", Type::Int},   {"i64", Type::Long},
      {"i128", Type::I128},       {"isize", Type::Isize}, {"u8", Type::Byte},   {"u16", Type::Short},
      {"u32", Type::Uint},        {"u64", Type::Ulong},   {"u128", Type::U128}, {"usize", Type::Usize},
      {"f32", Type::Float},       {"f64", Type::Double},  {"bool", Type::Bool}, {"char", Type::Char},
      {"str", Type::String},      {"void", Type::Void},   {"any", Type::Any},   {"json", Type::Json},
      {"process", Type::Process}, {"t", Type::Unknown},
  };
  for (const Word& w : kWords) {
    if (w.text == text) return Type(w.kind);
  }
  return std::nullopt;
}

}  // namespace

// Appends to `out` and never clears it, so nested single-inner forms grow one string without
// temporaries.
void mangle_type_to(const Type& t, std::string& out) {
  switch (t.kind()) {
    case Type::I8: out += "i8"; return;
    case Type::I16: out += "i16"; return;
    case Type::Int: out += "i32"; return;
    case Type::Long: out += "i64"; return;
    case Type::I128: out += "i128"; return;
    case Type::Isize: out += "isize"; return;
    case Type::Byte: out += "u8"; return;
    case Type::Short: out += "u16"; return;
    case Type::Uint: out += "u32"; return;
    case Type::Ulong: out += "u64"; return;
    case Type::U128: out += "u128"; return;
    case Type::Usize: out += "usize"; return;
    case Type::Float: out += "f32"; return;
    case Type::Double: out += "f64"; return;
    case Type::Bool: out += "bool"; return;
    case Type::Char: out += "char"; return;
    case Type::String: out += "str"; return;
    case Type::Void: out += "void"; return;
    case Type::Any: out += "any"; return;
    case Type::Json: out += "json"; return;
    case Type::Process: out += "process"; return;
    case Type::Unknown: out += "t"; return;
    // The prefix keeps a struct named `i32` apart from the built-in word. The name is copied
    // unescaped and has no end mark, so it relies on being last or on an enclosing length.
    case Type::Named:
      out += "s_";
      out += t.name();
      return;
    case Type::Param:
      out += "p_";
      out += t.name();
      return;
    case Type::Array:
      out += "arr_";
      mangle_type_to(t.inner(), out);
      return;
    case Type::Optional:
      out += "opt_";
      mangle_type_to(t.inner(), out);
      return;
    case Type::Ptr:
      out += "ptr_";
      mangle_type_to(t.inner(), out);
      return;
    case Type::Flux:
      out += "flux_";
      mangle_type_to(t.inner(), out);
      return;
    case Type::Task:
      out += "task_";
      mangle_type_to(t.inner(), out);
      return;
    case Type::Channel:
      out += "chan_";
      mangle_type_to(t.inner(), out);
      return;
    // A map from a struct `a_b` to Int is `map_5_s_a_b_i32`: the 5 tells where the key ends, which
    // the underscores alone could not.
    case Type::Map:
      out += "map_";
      mangle_sized(t.key(), out);
      out += '_';
      mangle_type_to(t.value(), out);
      return;
    case Type::Result:
      out += "res_";
      mangle_sized(t.ok(), out);
      out += '_';
      mangle_type_to(t.error(), out);
      return;
    // The count comes first so that the reader knows when the return type starts: (Int, String) to
    // Bool is `fn_2_3_i32_3_str_bool`, and a function without parameters returning void is
    // `fn_0_void`.
    case Type::Fun:
      out += "fn_";
      out += std::to_string(t.fun_params().size());
      for (const Type& p : t.fun_params()) {
        out += '_';
        mangle_sized(p, out);
      }
      out += '_';
      mangle_type_to(t.fun_ret(), out);
      return;
  }
}

std::string mangle_type(const Type& t) {
  std::string out;
  mangle_type_to(t, out);
  return out;
}

namespace {

Type decode(std::string_view text, int depth) {
  // Each level of nesting adds one to `depth`; past the limit only the part below becomes
  // <unknown>, and the forms around it are kept.
  if (depth > kMaxDecodeDepth) return Type::Unknown;
  if (auto word = decode_word(text)) return *word;
  if (starts_with(text, "s_")) return Type::named(std::string(text.substr(2)));
  if (starts_with(text, "p_")) return Type::param(std::string(text.substr(2)));

  struct Wrapper {
    std::string_view prefix;
    Type (*make)(Type);
  };
  static constexpr Wrapper kWrappers[] = {
      {"arr_", Type::array}, {"opt_", Type::optional}, {"ptr_", Type::ptr},
      {"flux_", Type::flux}, {"task_", Type::task},    {"chan_", Type::channel},
  };
  for (const Wrapper& w : kWrappers) {
    // An unreadable inner text still leaves the wrapper: `arr_x` gives an array of <unknown>.
    if (starts_with(text, w.prefix)) return w.make(decode(text.substr(w.prefix.size()), depth + 1));
  }

  // The two-part forms: a sized first part, '_', then the rest.
  const bool is_map = starts_with(text, "map_");
  if (is_map || starts_with(text, "res_")) {
    std::string_view rest = text.substr(4);
    auto first = take_sized(rest);
    // With a broken length or separator the two parts can't be told apart, so the whole form is
    // <unknown>. A part that is well framed but unreadable spoils only itself.
    if (!first || !take_char(rest, '_')) return Type::Unknown;
    Type a = decode(*first, depth + 1);
    Type b = decode(rest, depth + 1);
    return is_map ? Type::map(std::move(a), std::move(b)) : Type::result(std::move(a), std::move(b));
  }

  if (starts_with(text, "fn_")) {
    std::string_view rest = text.substr(3);
    size_t count = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
    if (ec != std::errc() || end == rest.data()) return Type::Unknown;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    // Each parameter needs at least "_1_x"; a count beyond that is not ours.
    if (count > rest.size() / 4) return Type::Unknown;
    std::vector<Type> params;
    params.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      if (!take_char(rest, '_')) return Type::Unknown;
      auto part = take_sized(rest);
      if (!part) return Type::Unknown;
      params.push_back(decode(*part, depth + 1));
    }
    if (!take_char(rest, '_')) return Type::Unknown;
    // What remains after the last parameter is entirely the return type.
    return Type::fun(std::move(params), decode(rest, depth + 1));
  }
  return Type::Unknown;
}

}  // namespace

Type decode_mangled_type(std::string_view text) { return decode(text, 0); }

// The order comes from `type_params`, not from `bindings`, so equal bindings give equal names
// however they were inserted; a binding for a name not listed is ignored. `Pair` with A bound to
// Int and B unbound gives `Pair__i32__t`, and an empty list gives the base alone.
std::string generic_instance_name(std::string_view base, const Bindings& bindings,
                                  std::span<const std::string> type_params) {
  std::string out(base);
  for (const std::string& p : type_params) {
    out += "__";
    const Type* bound = bindings.find(p);
    mangle_type_to(bound ? *bound : Type(Type::Unknown), out);
  }
  return out;
}

}  // namespace vevez
