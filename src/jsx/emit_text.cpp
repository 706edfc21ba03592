/*
 * Supplies the text work behind the element writers: tag tables, escaping and decoding of markup
 * text, and small readings of types and attributes. decode_entities finds each candidate between
 * an ampersand and a semicolon and passes it to decode_one, which tries the named table, then a
 * numeric form through scalar_value and append_utf8. Nothing here keeps state between calls, and
 * input that cannot be read gives an empty result or stays as written instead of an error.
 */
#include "jsx/emit_text.h"

#include <cstdint>
#include <utility>

#include "jsx/chars.h"
#include "jsx/scanners.h"

namespace vevez::jsx {
namespace {

struct Entity {
  std::string_view name;
  std::string_view utf8;
};
// The size must match the number of entries: a spare slot would have an empty name, and decode_one
// would then match "&;" and drop it from the text.
constexpr std::array<Entity, 21> kEntities = {{
    {"lt", "<"},
    {"gt", ">"},
    {"amp", "&"},
    {"reg", "\xc2\xae"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", "\xc2\xa0"},
    {"copy", "\xc2\xa9"},
    {"bull", "\xe2\x80\xa2"},
    {"euro", "\xe2\x82\xac"},
    {"rarr", "\xe2\x86\x92"},
    {"larr", "\xe2\x86\x90"},
    {"trade", "\xe2\x84\xa2"},
    {"mdash", "\xe2\x80\x94"},
    {"ndash", "\xe2\x80\x93"},
    {"laquo", "\xc2\xab"},
    {"raquo", "\xc2\xbb"},
    {"times", "\xc3\x97"},
    {"check", "\xe2\x9c\x93"},
    {"hellip", "\xe2\x80\xa6"},
    {"middot", "\xc2\xb7"},
}};

// Gives -1 for a character that is no digit in `base`: 'a' is 10, which base 16 accepts and base
// 10 refuses.
int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// digits in `base` with an optional leading "+", as a Unicode scalar value.
std::optional<uint32_t> scalar_value(std::string_view digits, int base) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    // Checked after every digit, so the next step starts from at most 0x10FFFF; times 16 plus 15
    // that still fits 32 bits, and long input cannot wrap around to a valid value.
    if (value > 0x10FFFF) return std::nullopt;
  }
  // Surrogates are not scalar values and have no valid UTF-8 form.
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return value;
}

// Expects a value that scalar_value has accepted. The ranges choose 1 to 4 bytes, with six bits in
// each byte after the first: 0x20AC splits into 2, 0x02 and 0x2C and gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The entity named `name` appended to out; false when it names none.
bool decode_one(std::string_view name, std::string& out) {
  for (const Entity& e : kEntities) {
    if (e.name == name) {
      out += e.utf8;
      return true;
    }
  }
  std::optional<uint32_t> cp;
  // The size checks require something after the prefix. A bare "#x" falls to the decimal branch,
  // where 'x' is no digit, and so stays undecoded.
  if (name.size() > 2 && (name.starts_with("#x") || name.starts_with("#X"))) {
    cp = scalar_value(name.substr(2), 16);
  } else if (name.size() > 1 && name.starts_with('#')) {
    cp = scalar_value(name.substr(1), 10);
  }
  if (!cp) return false;
  append_utf8(out, *cp);
  return true;
}

}  // namespace

// The declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be local to this source.
const std::array<std::string_view, 33> inline_tags = {
    "b",    "strong", "i",     "em",   "u",    "s",   "del",  "ins", "code",   "kbd",   "samp",
    "var",  "tt",     "small", "big",  "sub",  "sup", "mark", "a",   "span",   "br",    "wbr",
    "abbr", "cite",   "q",     "time", "data", "dfn", "bdi",  "bdo", "strike", "label", "output"};

bool is_inline_tag(std::string_view tag) {
  for (std::string_view t : inline_tags) {
    if (t == tag) return true;
  }
  return false;
}

// An inline tag without a row, such as `span`, gives none. The returned view points at a literal
// and outlives the call.
std::optional<std::string_view> inline_tag_class(std::string_view tag) {
  struct Row {
    std::initializer_list<std::string_view> tags;
    std::string_view classes;
  };
  static const Row rows[] = {
      {{"b", "strong"}, "font-bold"},
      {{"i", "q", "em", "var", "dfn", "cite"}, "italic"},
      {{"u", "ins"}, "underline"},
      {{"s", "del", "strike"}, "line-through"},
      {{"tt", "kbd", "code", "samp"}, "font-mono"},
      {{"big"}, "text-lg"},
      {{"mark"}, "bg-yellow-200 text-gray-800"},
  };
  for (const Row& row : rows) {
    for (std::string_view t : row.tags) {
      if (t == tag) return row.classes;
    }
  }
  return std::nullopt;
}

std::string_view block_tag_class(std::string_view tag) {
  if (tag == "h1") return "text-2xl font-bold";
  if (tag == "h2") return "text-xl font-bold";
  if (tag == "h3") return "text-lg font-bold";
  for (std::string_view t : {"h4", "h5", "h6", "dt", "legend", "summary"}) {
    if (t == tag) return "font-bold";
  }
  if (tag == "small") return "text-sm";
  if (tag == "figcaption") return "text-sm text-slate-400";
  return "";
}

std::string markup_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the source characters, so the ampersands it writes are not escaped again. Quotes
  // pass unchanged, which suits text content but not quoted attribute values.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out += text.substr(i, amp - i);
    size_t semi = text.find(';', amp + 1);
    // At most 9 characters may stand between the two signs, enough for "#x10FFFF" with its 8. The
    // limit keeps a lone ampersand from pairing with a distant semicolon.
    if (semi != std::string_view::npos && semi - amp <= 10 && decode_one(text.substr(amp + 1, semi - amp - 1), out)) {
      i = semi + 1;
    } else {
      // Only the ampersand is consumed, so an entity right after it is still found: "a & b &lt; c"
      // fails on the first one, resumes behind it and gives "a & b < c".
      out += '&';
      i = amp + 1;
    }
  }
  out += text.substr(i);
  return out;
}

// "fun()" and a type that is no function both give an empty list, so callers cannot tell them
// apart by the result.
std::vector<std::string> fun_param_types(std::string_view type) {
  std::string_view t = trim(type);
  if (!t.starts_with("fun(")) return {};
  size_t close = t.find(')', 4);
  if (close == std::string_view::npos) return {};
  std::vector<std::string> out;
  for (const std::string& piece : split_top_level_typed(t.substr(4, close - 4), ',')) {
    std::string_view p = trim(piece);
    if (!p.empty()) out.emplace_back(p);
  }
  return out;
}

std::optional<std::string> quote_literal(const ComponentScope& scope, const std::vector<JsxAttr>& attrs,
                                         std::string_view name) {
  for (const JsxAttr& attr : attrs) {
    if (attr.name != name) continue;
    if (const auto* s = attr.value.get_if<AttrValue::Str>()) return "\"" + escape_quotes(s->text) + "\"";
    if (const auto* e = attr.value.get_if<AttrValue::Expr>()) {
      if (const auto* code = e->expr.get_if<MarkupExpr::Code>()) return rename_through(scope, trim(code->text));
    }
    // The first attribute with the name decides: if it is bare or holds a lambda the result is
    // none, even when a later duplicate has a usable value.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vevez::jsx
