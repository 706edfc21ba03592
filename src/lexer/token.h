#pragma once
// Tokens: the vocabulary shared by the lexer, the parser and the diagnostics.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/span.h"

namespace vevez {

// One piece of an interpolated string literal, in source order.
struct InterpPart {
  enum Kind : uint8_t {
    Literal,  // literal characters, escapes applied
    ExprSrc,  // the unprocessed source text between `${` and its `}`
  };
  Kind kind = Literal;
  std::string text;
  // ExprSrc: the position of the text's first character in the lexed source, so
  // the parser can place what it reads there. Like a span, not part of the value.
  uint64_t start = 0;

  friend bool operator==(const InterpPart& a, const InterpPart& b) { return a.kind == b.kind && a.text == b.text; }
};

// A token kind: a tag from a fixed order of 137 (the names reach users in parse
// errors) and, for nine of them, a payload.
class TokenKind {
 public:
  enum Tag : uint8_t {
#define VEVEZ_TOKEN(name) name,
#include "lexer/tokens.def"
  };
  static constexpr int kCount = Eof + 1;

  // Bare kinds convert implicitly, so `eat(TokenKind::Comma)` reads naturally.
  TokenKind(Tag tag = Eof) : tag_(tag) {}  // NOLINT(google-explicit-constructor)
  TokenKind(const TokenKind& other) : payload_(other.payload_), tag_(other.tag_) {
    if (owns_heap(tag_)) copy_heap_payload(other);
  }
  // A move takes the payload bytes as they are; a source that owned heap
  // memory becomes Eof, so it frees nothing.
  TokenKind(TokenKind&& other) noexcept : payload_(other.payload_), tag_(other.tag_) {
    if (owns_heap(tag_)) other.tag_ = Eof;
  }
  TokenKind& operator=(const TokenKind& other) {
    if (this != &other) {
      TokenKind copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  TokenKind& operator=(TokenKind&& other) noexcept {
    if (this != &other) {
      release();
      payload_ = other.payload_;
      tag_ = other.tag_;
      if (owns_heap(tag_)) other.tag_ = Eof;
    }
    return *this;
  }
  ~TokenKind() { release(); }

  static TokenKind int_lit(int64_t v);
  static TokenKind float_lit(double v);
  static TokenKind string_lit(std::string_view text) { return make_text(StringLit, text); }
  static TokenKind string_interp_lit(std::vector<InterpPart> parts);
  static TokenKind char_lit(char32_t c);
  static TokenKind bool_lit(bool v);
  static TokenKind doc_comment(std::string_view text) { return make_text(DocComment, text); }
  static TokenKind asm_body(std::string_view text) { return make_text(AsmBody, text); }
  static TokenKind ident(std::string_view text) { return make_text(Ident, text); }
  // An identifier from a 16-byte buffer whose first len (at most kInlineText)
  // bytes are the text: the lexer's fast path, a fixed-size copy.
  static TokenKind ident_inline(const char (&buf)[16], size_t len) {
    TokenKind k(Ident);
    std::memcpy(k.payload_.bytes, buf, 16);
    k.payload_.bytes[15] = static_cast<char>(len);
    return k;
  }
  // Texts this long or shorter live inside the token.
  static constexpr uint8_t kInlineText = 15;

  Tag tag() const { return tag_; }
  bool is(Tag t) const { return tag_ == t; }

  int64_t int_value() const { return tag_ == IntLit ? payload_.i : 0; }
  double float_value() const { return tag_ == FloatLit ? payload_.f : 0; }
  char32_t char_value() const { return tag_ == CharLit ? payload_.c : 0; }
  bool bool_value() const { return tag_ == BoolLit && payload_.b; }
  // The text of StringLit, DocComment, AsmBody and Ident; empty for other kinds.
  std::string_view text() const {
    if (!has_text(tag_)) return {};
    uint8_t marker = static_cast<uint8_t>(payload_.bytes[15]);
    if (marker != kHeapText) return {payload_.bytes, marker};
    return {heap_text_ptr(), heap_text_size()};
  }
  // The parts of StringInterpLit; empty for other kinds.
  const std::vector<InterpPart>& parts() const;

  // Same tag and equal payloads (floats by IEEE equality).
  friend bool operator==(const TokenKind& a, const TokenKind& b);

  // The kind's name, with its payload in debug form: `Ident("x")`, `IntLit(42)`.
  void debug_text(std::string& out) const;
  std::string debug_text() const;

 private:
  // A text payload: up to 15 bytes inline with the length in byte 15, or a
  // heap buffer (pointer in bytes 0-7, size in bytes 8-14) with byte 15 = kHeapText.
  static constexpr uint8_t kHeapText = 0xFF;

  static TokenKind make_text(Tag tag, std::string_view text) {
    TokenKind k(tag);
    if (text.size() <= kInlineText) {
      std::memcpy(k.payload_.bytes, text.data(), text.size());
      k.payload_.bytes[15] = static_cast<char>(text.size());
    } else {
      k.set_heap_text(text);
    }
    return k;
  }
  // StringLit, DocComment, AsmBody and Ident, as one mask over the low tags.
  static constexpr uint32_t kTextTags = (1u << StringLit) | (1u << DocComment) | (1u << AsmBody) | (1u << Ident);
  static bool has_text(Tag t) { return t <= Ident && ((kTextTags >> t) & 1u); }
  bool owns_heap(Tag t) const {
    if (t > Ident) return false;
    return t == StringInterpLit || (((kTextTags >> t) & 1u) && static_cast<uint8_t>(payload_.bytes[15]) == kHeapText);
  }
  const char* heap_text_ptr() const {
    const char* p;
    std::memcpy(&p, payload_.bytes, sizeof p);
    return p;
  }
  size_t heap_text_size() const {
    uint64_t word;
    std::memcpy(&word, payload_.bytes + 8, sizeof word);
    return static_cast<size_t>(word & ((uint64_t{1} << 56) - 1));
  }
  void set_heap_text(std::string_view text);
  void release() {
    if (owns_heap(tag_)) release_heap_payload();
  }
  void release_heap_payload();
  void copy_heap_payload(const TokenKind& other);

  // Tokens are the lexer's bulk output, so the payload is 16 plain bytes: a
  // scalar, a short text inline, or a pointer to heap memory the kind owns.
  union Payload {
    int64_t i;
    double f;
    char32_t c;
    bool b;
    std::vector<InterpPart>* parts;
    alignas(8) char bytes[16];
  } payload_{};
  Tag tag_;
};
static_assert(sizeof(TokenKind) == 24);

// The name of a tag as users see it ("RParen", "KwFun").
std::string_view tag_name(TokenKind::Tag tag);

// Shortest text that reads back as the same double, always with a fraction or an
// exponent: 1.0, 0.5, 1e16, 2.5e-7, inf.
std::string float_debug_text(double v);

struct Token {
  Token(TokenKind&& k, Span s) : kind(std::move(k)), span(s) {}
  Token(const TokenKind& k, Span s) : kind(k), span(s) {}
  TokenKind kind;
  Span span;
};

}  // namespace vevez
