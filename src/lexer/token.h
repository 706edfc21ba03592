#pragma once
// Tokens: the vocabulary shared by the lexer, the parser and the diagnostics.

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/span.h"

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
    // Literals and payload kinds.
    IntLit, FloatLit, StringLit, StringInterpLit, CharLit, BoolLit, DocComment, AsmBody, Ident,
    // Type keywords.
    KwI8, KwI16, KwI32, KwI64, KwI128, KwISize, KwU8, KwU16, KwU32, KwU64, KwU128, KwUSize,
    KwF32, KwF64, KwByte, KwShort, KwInt, KwLong, KwFloat, KwDouble, KwUint, KwUlong, KwBool,
    KwChar, KwString, KwVoid,
    // Keywords.
    KwIf, KwElse, KwFor, KwWhile, KwDo, KwBreak, KwContinue, KwReturn, KwMatch, KwFun, KwAsync,
    KwAwait, KwSpawn, KwAs, KwParallel, KwTest, KwStruct, KwEnum, KwConst, KwAuto, KwTrait,
    KwImpl, KwInout, KwSink, KwFlux, KwWatch, KwUntrack, KwPeek, KwBatch, KwCleanup, KwAlloc,
    KwInit, KwImport, KwExport, KwFrom, KwExtern, KwUnsafe, KwLink, KwNull, KwTry, KwCatch,
    KwFinally, KwCImport, KwRustImport, KwCppImport, KwTsImport, KwAsm, KwInline, KwNoInline,
    KwMacro,
    // Operators.
    Plus, Minus, Star, Slash, Percent, StarStar, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Bang, Amp,
    Pipe, Caret, Tilde, Shl, Shr,
    // Update and assignment.
    PlusPlus, MinusMinus, Assign, PlusEq, MinusEq, StarEq, SlashEq, StarStarEq,
    // Punctuation.
    LParen, RParen, LBrace, RBrace, LBracket, RBracket, LAngle, RAngle, Comma, Colon, ColonColon,
    Semicolon, Dot, DotDot, DotDotDot, DotDotEq, Arrow, FatArrow, Question, QuestionQuestion, At,
    Newline, Eof,
  };
  static constexpr int kCount = Eof + 1;

  // Bare kinds convert implicitly, so `eat(TokenKind::Comma)` reads naturally.
  TokenKind(Tag tag = Eof) : tag_(tag) {}  // NOLINT(google-explicit-constructor)
  TokenKind(const TokenKind& other) : tag_(other.tag_) {
    if (has_heap_payload(tag_)) {
      copy_heap_payload(other);
    } else {
      payload_.i = other.payload_.i;
    }
  }
  TokenKind(TokenKind&& other) noexcept : tag_(other.tag_) { move_from(std::move(other)); }
  TokenKind& operator=(const TokenKind& other);
  TokenKind& operator=(TokenKind&& other) noexcept {
    if (this != &other) {
      destroy();
      tag_ = other.tag_;
      move_from(std::move(other));
    }
    return *this;
  }
  ~TokenKind() { destroy(); }

  static TokenKind int_lit(int64_t v);
  static TokenKind float_lit(double v);
  static TokenKind string_lit(std::string text);
  static TokenKind string_interp_lit(std::vector<InterpPart> parts);
  static TokenKind char_lit(char32_t c);
  static TokenKind bool_lit(bool v);
  static TokenKind doc_comment(std::string text);
  static TokenKind asm_body(std::string text);
  static TokenKind ident(std::string text);
  // Builds the text in place from a view (the lexer's hot path).
  static TokenKind ident_copy(std::string_view text) {
    TokenKind k(Ident);
    new (&k.payload_.text) std::string(text);
    return k;
  }

  Tag tag() const { return tag_; }
  bool is(Tag t) const { return tag_ == t; }

  int64_t int_value() const { return tag_ == IntLit ? payload_.i : 0; }
  double float_value() const { return tag_ == FloatLit ? payload_.f : 0; }
  char32_t char_value() const { return tag_ == CharLit ? payload_.c : 0; }
  bool bool_value() const { return tag_ == BoolLit && payload_.b; }
  // The text of StringLit, DocComment, AsmBody and Ident; empty for other kinds.
  const std::string& text() const;
  // The parts of StringInterpLit; empty for other kinds.
  const std::vector<InterpPart>& parts() const;

  // Same tag and equal payloads (floats by IEEE equality).
  friend bool operator==(const TokenKind& a, const TokenKind& b);

  // The kind's name, with its payload in debug form: `Ident("x")`, `IntLit(42)`.
  void debug_text(std::string& out) const;
  std::string debug_text() const;

 private:
  static TokenKind make_text(Tag tag, std::string text);
  static bool has_text(Tag t) { return t == StringLit || t == DocComment || t == AsmBody || t == Ident; }
  static bool has_heap_payload(Tag t) { return has_text(t) || t == StringInterpLit; }
  void destroy() {
    if (has_text(tag_)) {
      payload_.text.~basic_string();
    } else if (tag_ == StringInterpLit) {
      destroy_heap_payload();
    }
  }
  void destroy_heap_payload();
  void copy_heap_payload(const TokenKind& other);
  void move_from(TokenKind&& other) noexcept {
    if (has_text(tag_)) {
      new (&payload_.text) std::string(std::move(other.payload_.text));
    } else {
      // Scalars copy; an interpolation's parts change hands and the source becomes Eof.
      payload_.i = other.payload_.i;
      if (tag_ == StringInterpLit) {
        other.tag_ = Eof;
        other.payload_.i = 0;
      }
    }
  }

  // Tokens are the lexer's bulk output: one union keeps them small (a scalar,
  // a text, or the parts of an interpolated string on the heap).
  union Payload {
    int64_t i;
    double f;
    char32_t c;
    bool b;
    std::string text;
    std::vector<InterpPart>* parts;
    Payload() : i(0) {}
    ~Payload() {}
  } payload_;
  Tag tag_;
};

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
