/*
 * Manages the heap-owned payloads of token kinds, compares kinds, and renders them as debug text.
 * Copying and destroying a kind in the header lead here only when its payload owns heap memory,
 * that is, a text over 15 bytes or the parts of an interpolated string. The tag decides which
 * payload member is valid, so each function consults it before touching the payload, and factories
 * set both together. Names and the cases for bare kinds are generated from the same token list as
 * the enum, which keeps them in step.
 */
#include "lexer/token.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "support/check.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace vevez {
namespace {

constexpr std::array<std::string_view, TokenKind::kCount> kTagNames = {
#define VEVEZ_TOKEN(name) #name,
#include "lexer/tokens.def"
};
static_assert(kTagNames[TokenKind::Eof] == "Eof" && kTagNames[TokenKind::KwMacro] == "KwMacro");
// Adding or removing a token changes the count and stops the build here until the number is
// updated.
static_assert(TokenKind::kCount == 137);

// Escapes one character for a quoted debug form; `quote` is the delimiter being used.
void append_escaped(std::string& out, char32_t c, char32_t quote) {
  switch (c) {
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\\': out += "\\\\"; return;
    case '\0': out += "\\0"; return;
    default: break;
  }
  // Only the delimiter in use is escaped: `'` stays bare inside a string and `"` stays bare inside
  // a character.
  if (c == quote) {
    out.push_back('\\');
    out.push_back(static_cast<char>(c));
    return;
  }
  if (!unicode::is_printable(c) || unicode::is_grapheme_extend(c)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    out += buf;
    return;
  }
  utf8::append(out, c);
}

void append_quoted_text(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char32_t c : utf8::decode(text)) append_escaped(out, c, '"');
  out.push_back('"');
}

}  // namespace

std::string_view tag_name(TokenKind::Tag tag) { return kTagNames[tag]; }

// Overwrites the payload without freeing it, so the old bytes must not own memory. The size shares
// a word with the marker: a 20-byte text stores 0xFF00000000000014, whose top byte lands in byte
// 15 on a little-endian machine.
void TokenKind::set_heap_text(std::string_view text) {
  char* p = new char[text.size()];
  std::memcpy(p, text.data(), text.size());
  std::memcpy(payload_.bytes, &p, sizeof p);
  uint64_t word = static_cast<uint64_t>(text.size()) | (uint64_t{kHeapText} << 56);
  std::memcpy(payload_.bytes + 8, &word, sizeof word);
}

// Requires that owns_heap held for the current tag. Ending as Eof makes a later release a no-op
// instead of a second delete.
void TokenKind::release_heap_payload() {
  if (tag_ == StringInterpLit) {
    delete payload_.parts;
  } else {
    delete[] heap_text_ptr();
  }
  tag_ = Eof;
}

// The copy constructor has already copied the raw bytes, so the pointer here still belongs to
// `other`. It is replaced, not freed, by a pointer to a fresh copy.
void TokenKind::copy_heap_payload(const TokenKind& other) {
  if (tag_ == StringInterpLit) {
    payload_.parts = new std::vector<InterpPart>(*other.payload_.parts);
  } else {
    set_heap_text(other.text());
  }
}

const std::vector<InterpPart>& TokenKind::parts() const {
  // Static because the function returns a reference, which must stay valid for kinds without
  // parts.
  static const std::vector<InterpPart> empty;
  return tag_ == StringInterpLit ? *payload_.parts : empty;
}

TokenKind TokenKind::int_lit(int64_t v) {
  TokenKind k(IntLit);
  k.payload_.i = v;
  return k;
}
TokenKind TokenKind::float_lit(double v) {
  TokenKind k(FloatLit);
  k.payload_.f = v;
  return k;
}
TokenKind TokenKind::char_lit(char32_t c) {
  TokenKind k(CharLit);
  k.payload_.c = c;
  return k;
}
TokenKind TokenKind::bool_lit(bool v) {
  TokenKind k(BoolLit);
  k.payload_.b = v;
  return k;
}
TokenKind TokenKind::string_interp_lit(std::vector<InterpPart> parts) {
  TokenKind k(StringInterpLit);
  k.payload_.parts = new std::vector<InterpPart>(std::move(parts));
  return k;
}

bool operator==(const TokenKind& a, const TokenKind& b) {
  if (a.tag_ != b.tag_) return false;
  switch (a.tag_) {
    case TokenKind::IntLit: return a.payload_.i == b.payload_.i;
    // NaN therefore differs from itself, and 0.0 equals -0.0.
    case TokenKind::FloatLit: return a.payload_.f == b.payload_.f;
    case TokenKind::CharLit: return a.payload_.c == b.payload_.c;
    case TokenKind::BoolLit: return a.payload_.b == b.payload_.b;
    case TokenKind::StringLit:
    case TokenKind::DocComment:
    case TokenKind::AsmBody:
    case TokenKind::Ident: return a.text() == b.text();
    case TokenKind::StringInterpLit: return *a.payload_.parts == *b.payload_.parts;
// Bare kinds expand to cases where equal tags suffice; payload kinds expand to nothing, as they
// are handled above.
#define VEVEZ_TOKEN(name) case TokenKind::name:
#define VEVEZ_TOKEN_PAYLOAD(name)
#include "lexer/tokens.def"
      return true;
  }
  VEVEZ_UNREACHABLE("a token tag outside the list");
}

std::string float_debug_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Shortest round-trip digits in scientific form ("d.ddde±XX"), then laid out
  // in fixed or exponent form.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci[0] == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a `+` is skipped first.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  double magnitude = std::fabs(v);
  // Zero is kept out of the exponent form and comes out as `0.0`, or `-0.0` when negative.
  if (magnitude >= 1e16 || (magnitude < 1e-4 && magnitude != 0)) {
    out += digits[0];
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(exponent);
    return out;
  }
  // For 0.00025 the digits are `25` and the exponent is -4, so three zeros go after the point.
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // Digits before the point: 1500 has digits `15` and exponent 3, so it is padded to four and
  // gives `1500.0`; 12.25 has `1225` and exponent 1, so it splits after two.
  size_t int_len = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= int_len) {
    out += digits;
    out.append(int_len - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, int_len);
    out.push_back('.');
    out.append(digits, int_len);
  }
  return out;
}

// Appends to `out` and keeps what it already holds.
void TokenKind::debug_text(std::string& out) const {
  out += tag_name(tag_);
  switch (tag_) {
    case IntLit:
      out.push_back('(');
      out += std::to_string(payload_.i);
      out.push_back(')');
      return;
    case FloatLit:
      out.push_back('(');
      out += float_debug_text(payload_.f);
      out.push_back(')');
      return;
    case BoolLit: out += payload_.b ? "(true)" : "(false)"; return;
    case CharLit:
      out += "('";
      append_escaped(out, payload_.c, '\'');
      out += "')";
      return;
    case StringLit:
    case DocComment:
    case AsmBody:
    case Ident:
      out.push_back('(');
      append_quoted_text(out, text());
      out.push_back(')');
      return;
    case StringInterpLit:
      // Two parts read as `StringInterpLit([Literal("a"), ExprSrc("x")])`.
      out += "([";
      for (size_t i = 0; i < payload_.parts->size(); ++i) {
        const InterpPart& part = (*payload_.parts)[i];
        if (i > 0) out += ", ";
        out += part.kind == InterpPart::Literal ? "Literal(" : "ExprSrc(";
        append_quoted_text(out, part.text);
        out.push_back(')');
      }
      out += "])";
      return;
#define VEVEZ_TOKEN(name) case name:
#define VEVEZ_TOKEN_PAYLOAD(name)
#include "lexer/tokens.def"
      return;
  }
}

std::string TokenKind::debug_text() const {
  std::string out;
  debug_text(out);
  return out;
}

}  // namespace vevez
