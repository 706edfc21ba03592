/*
 * Builds the inside of one generated string literal from markup children. emit_inline_text handles
 * text and expressions and hands elements to inline_element, which calls it back for nested
 * children; both append to the same string, so tags close in the right order. Quotes written here
 * already carry their backslash, because inline_markup_literal only adds the outer quotes and
 * escapes nothing.
 */
#include "jsx/emit_inline.h"

#include <optional>
#include <string_view>

#include "jsx/chars.h"
#include "jsx/class_check.h"
#include "jsx/emit_services.h"
#include "jsx/emit_text.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

// The views point at string literals, so a returned copy stays valid.
struct InlineForm {
  std::string_view open, close;
};

// The markup around an inline element's children, as it stands inside the
// literal; none for a tag that is not inline text. "a", "br" and "wbr" are
// written apart.
std::optional<InlineForm> inline_form(std::string_view tag) {
  struct Row {
    std::initializer_list<std::string_view> tags;
    InlineForm form;
  };
  // The span row has an empty form: its tags are accepted but add no markup of their own. The row
  // with "a", "br" and "wbr" only makes the lookup succeed, so that inline_element gets past its
  // error and reaches their separate branches.
  static const Row rows[] = {
      {{"b", "strong"}, {"<b>", "</b>"}},
      {{"i", "em", "q", "cite", "var", "dfn"}, {"<i>", "</i>"}},
      {{"u", "ins"}, {"<u>", "</u>"}},
      {{"s", "del", "strike"}, {"<s>", "</s>"}},
      {{"tt", "code", "kbd", "samp"}, {"<tt>", "</tt>"}},
      {{"big"}, {"<big>", "</big>"}},
      {{"small"}, {"<small>", "</small>"}},
      {{"sub"}, {"<sub>", "</sub>"}},
      {{"sup"}, {"<sup>", "</sup>"}},
      {{"mark"}, {"<span background=\\\"#fef08a\\\" foreground=\\\"#1f2937\\\">", "</span>"}},
      {{"span", "abbr", "time", "data", "bdi", "bdo", "label", "output"}, {"", ""}},
      {{"a", "br", "wbr"}, {"", ""}},
  };
  for (const Row& row : rows) {
    for (std::string_view t : row.tags) {
      if (t == tag) return row.form;
    }
  }
  return std::nullopt;
}

// Escapes for the markup first and the literal second, the reverse of the order in which the
// generated program undoes them.
std::string fixed_text(std::string_view text) { return escape_quotes(markup_escape_text(text)); }

EmitStatus inline_element(EmitCtx& ctx, const JsxNode::Element& e, std::string& out) {
  auto form = inline_form(e.tag);
  if (!form) return emit_error("<" + e.tag + "> cannot go inside text; put it beside the text in a <div>", e.line);
  if (e.tag == "a") {
    out += "<a href=\\\"" + fixed_text(attr_text(e.attrs, "href").value_or("")) + "\\\">";
    JSX_CHECK(emit_inline_text(ctx, e.children, e.line, out));
    out += "</a>";
    return Unit{};
  }
  if (e.tag == "br") {
    // Two characters, a backslash and an n, go into the literal; they become a line break when the
    // program reads it.
    out += "\\n";
    return Unit{};
  }
  if (e.tag == "wbr") return Unit{};
  std::string cls = string_class(e.attrs);
  std::string_view trimmed = trim(cls);
  // The class goes on a span outside the tag's own markup, so a <b> with class x around "hi" gives
  // <span class=\"x\"><b>hi</b></span>. A blank class writes no span, and the closing test below
  // must stay the same as this one.
  if (!trimmed.empty()) {
    warn_unknown_classes(ctx, cls);
    out += "<span class=\\\"" + escape_quotes(trimmed) + "\\\">";
  }
  out += form->open;
  JSX_CHECK(emit_inline_text(ctx, e.children, e.line, out));
  out += form->close;
  if (!trimmed.empty()) out += "</span>";
  return Unit{};
}

}  // namespace

EmitStatus emit_inline_text(EmitCtx& ctx, const std::vector<JsxNode>& children, size_t line, std::string& out) {
  for (const JsxNode& child : children) {
    switch (child.kind()) {
      case JsxNodeKind::Text: out += fixed_text(decode_entities(child.as<JsxNode::Text>().text)); break;
      case JsxNodeKind::Expr: {
        const auto* code = child.as<JsxNode::Expr>().expr.get_if<MarkupExpr::Code>();
        if (!code) {
          return emit_error(
              "only text, `{expr}` and inline tags (<b>, <i>, <a>, <code>, <span>…) can go inside a text element",
              line);
        }
        std::string_view t = trim(code->text);
        // Quotes at both ends are not enough: "a" + "b" has them too but is an expression. A
        // further quote inside therefore sends the code to the interpolation, and the size test
        // keeps a lone quote out.
        bool literal = t.size() >= 2 && t.front() == '"' && t.back() == '"' &&
                       t.substr(1, t.size() - 2).find('"') == std::string_view::npos;
        if (literal) {
          out += fixed_text(t.substr(1, t.size() - 2));
        } else {
          note_user_ident(ctx, "markup_escape");
          out += "${__esc(" + std::string(t) + ")}";
        }
        break;
      }
      case JsxNodeKind::Fragment: return emit_error("a fragment inside a text element is not supported", line);
      case JsxNodeKind::Element: JSX_CHECK(inline_element(ctx, child.as<JsxNode::Element>(), out)); break;
    }
  }
  return Unit{};
}

// On an error the partial literal is dropped here, so the caller gets either a complete literal or
// the error.
EmitResult<std::string> inline_markup_literal(EmitCtx& ctx, const std::vector<JsxNode>& children, size_t line) {
  std::string literal = "\"";
  JSX_CHECK(emit_inline_text(ctx, children, line, literal));
  literal += '"';
  return literal;
}

}  // namespace vevez::jsx
