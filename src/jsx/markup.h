#pragma once
// The markup tree of the UI dialect: elements, fragments, text and embedded
// `{...}` expressions, with markup inside an expression recognised in five
// fixed shapes. Plain owned data: every node owns what it holds, a node
// inside an expression or a lambda body through one heap cell, and copies
// are deep. The emitter reads it and copies sub-trees; nothing refers back to
// the parsed text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "jsx/owned.h"

namespace vevez::jsx {

struct JsxNode;

// The kinds of each union below, in the order of its alternatives.
enum class LambdaBodyKind : uint8_t { Expr, Block, Markup };
enum class MarkupExprKind : uint8_t { Code, Lambda, And, Ternary, Map, Node };
enum class AttrValueKind : uint8_t { Str, Expr, Bare };
enum class JsxNodeKind : uint8_t { Element, Text, Expr, Fragment };

// The body of an arrow function written in markup.
struct LambdaBody : KindAccess<LambdaBody, LambdaBodyKind> {
  using Kind = LambdaBodyKind;
  struct Expr {  // `x => expr`: the expression, trimmed
    std::string text;
    friend bool operator==(const Expr&, const Expr&) = default;
  };
  struct Block {  // `x => { ... }`: the statements inside the braces, trimmed
    std::string text;
    friend bool operator==(const Block&, const Block&) = default;
  };
  struct Markup {  // `x => <X/>`
    Owned<JsxNode> node;
    friend bool operator==(const Markup&, const Markup&) = default;
  };
  using Variant = std::variant<Expr, Block, Markup>;

  Variant value;
  template <AlternativeOf<Variant> T>
  LambdaBody(T&& alt) : value(std::forward<T>(alt)) {}  // NOLINT(google-explicit-constructor)
  friend bool operator==(const LambdaBody&, const LambdaBody&) = default;
};

// An expression written in braces, as a child or as an attribute value.
struct MarkupExpr : KindAccess<MarkupExpr, MarkupExprKind> {
  using Kind = MarkupExprKind;
  struct Code {  // any expression without markup: its text, trimmed ("" for `{}`)
    std::string text;
    friend bool operator==(const Code&, const Code&) = default;
  };
  struct Lambda {  // an arrow function; its body may be markup
    std::vector<std::string> params;
    LambdaBody body;
    friend bool operator==(const Lambda&, const Lambda&) = default;
  };
  struct And {  // `cond && <X/>`
    std::string cond;
    Owned<JsxNode> node;
    friend bool operator==(const And&, const And&) = default;
  };
  struct Ternary {  // `cond ? <A/> : <B/>`; `: null` gives an empty fragment
    std::string cond;
    Owned<JsxNode> then_node;
    Owned<JsxNode> else_node;
    friend bool operator==(const Ternary&, const Ternary&) = default;
  };
  struct Map {  // `list.map((x, i) => <X/>)`
    std::string list;
    std::vector<std::string> params;
    Owned<JsxNode> node;
    friend bool operator==(const Map&, const Map&) = default;
  };
  // An element written alone in braces, `{<X/>}`. Some of the emitter's
  // texts call this kind the thunk; an arrow that returns markup is a Lambda
  // with a Markup body, not this.
  struct Node {
    Owned<JsxNode> node;
    friend bool operator==(const Node&, const Node&) = default;
  };
  using Variant = std::variant<Code, Lambda, And, Ternary, Map, Node>;

  Variant value;
  template <AlternativeOf<Variant> T>
  MarkupExpr(T&& alt) : value(std::forward<T>(alt)) {}  // NOLINT(google-explicit-constructor)
  friend bool operator==(const MarkupExpr&, const MarkupExpr&) = default;
};

// An attribute's value.
struct AttrValue : KindAccess<AttrValue, AttrValueKind> {
  using Kind = AttrValueKind;
  struct Str {  // the text between the quotes as written: escapes are kept
    std::string text;
    friend bool operator==(const Str&, const Str&) = default;
  };
  struct Expr {  // a braced value
    MarkupExpr expr;
    friend bool operator==(const Expr&, const Expr&) = default;
  };
  struct Bare {  // written without "=" and a value
    friend bool operator==(const Bare&, const Bare&) = default;
  };
  using Variant = std::variant<Str, Expr, Bare>;

  Variant value;
  template <AlternativeOf<Variant> T>
  AttrValue(T&& alt) : value(std::forward<T>(alt)) {}  // NOLINT(google-explicit-constructor)
  friend bool operator==(const AttrValue&, const AttrValue&) = default;
};

struct JsxAttr {
  std::string name;
  AttrValue value;
  friend bool operator==(const JsxAttr&, const JsxAttr&) = default;
};

struct JsxNode : KindAccess<JsxNode, JsxNodeKind> {
  using Kind = JsxNodeKind;
  struct Element {
    std::string tag;
    std::vector<JsxAttr> attrs;  // in source order, duplicates kept
    std::vector<JsxNode> children;
    size_t line = 0;  // the line of its "<"
    friend bool operator==(const Element&, const Element&) = default;
  };
  // A run of text: kept exactly when it holds no line feed, else its lines
  // trimmed, the empty ones dropped, the rest joined by single spaces.
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Expr {  // a braced child
    MarkupExpr expr;
    friend bool operator==(const Expr&, const Expr&) = default;
  };
  struct Fragment {  // `<>...</>`; it has no line
    std::vector<JsxNode> children;
    friend bool operator==(const Fragment&, const Fragment&) = default;
  };
  using Variant = std::variant<Element, Text, Expr, Fragment>;

  Variant value;
  template <AlternativeOf<Variant> T>
  JsxNode(T&& alt) : value(std::forward<T>(alt)) {}  // NOLINT(google-explicit-constructor)
  friend bool operator==(const JsxNode&, const JsxNode&) = default;
};

}  // namespace vevez::jsx
