/*
 * Recursive descent over one shared MarkupCursor turns markup text into a tree of JsxNode values.
 * parse_element reads a start tag with its attributes, then hands over to parse_children, which
 * calls back into parse_element for nested tags and into parse_markup_expr for braces. A braced
 * expression takes two passes: cut_expr_parts splits it into source text and already parsed
 * elements, then shape_of matches that list against the few accepted forms. The functions advance
 * the same cursor position, so each relies on its caller having stopped exactly where it begins.
 */
#include "jsx/markup_parser.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "jsx/chars.h"
#include "jsx/scanners.h"
#include "jsx/text_helpers.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

// One level of markup nesting for as long as it lives.
class NestingLevel {
 public:
  // The count lives in the cursor, so elements and braced expressions add to the same total. The
  // destructor takes the level back on every way out, early error returns included.
  explicit NestingLevel(MarkupCursor& c) : c_(c) { ++c_.nesting; }
  ~NestingLevel() { --c_.nesting; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  // The level is already counted when this is asked, so a depth of exactly kMaxMarkupNesting still
  // passes.
  bool too_deep() const { return c_.nesting > kMaxMarkupNesting; }

 private:
  MarkupCursor& c_;
};

JsxParseError too_deep(const MarkupCursor& c) {
  return c.error("markup nests more than " + std::to_string(kMaxMarkupNesting) + " levels deep");
}

// Line feeds are not skipped here, so an attribute's `=` must stand on the same line as its name.
void skip_spaces_and_tabs(MarkupCursor& c) {
  while (!c.at_end() && (c.at() == ' ' || c.at() == '\t')) ++c.pos;
}

bool is_attr_name_char(char b) { return is_ident_char(b) || b == '-' || b == ':'; }

// A run with a line feed keeps its non-blank lines, trimmed, joined by spaces.
std::string text_run(std::string_view run) {
  // Without a line feed the run is kept byte for byte, so the blank that ends `Hi ` before a `<b>`
  // survives.
  if (run.find('\n') == std::string_view::npos) return std::string(run);
  std::string out;
  while (true) {
    size_t feed = run.find('\n');
    // For the last line `feed` is npos and substr takes all that remains. The run "\n  Hello\n\n
    // world\n" comes out as "Hello world"; a run of blank lines comes out empty, and
    // parse_children drops it.
    std::string_view line = trim(run.substr(0, feed));
    if (!line.empty()) {
      if (!out.empty()) out += ' ';
      out += line;
    }
    if (feed == std::string_view::npos) return out;
    run.remove_prefix(feed + 1);
  }
}

JsxResult<AttrValue> parse_attr_value(MarkupCursor& c, const std::string& name) {
  if (c.at_end() || (c.at() != '"' && c.at() != '\'' && c.at() != '{')) {
    return Err{c.error("attribute `" + name + "` needs a value")};
  }
  if (c.at() == '{') {
    ++c.pos;
    JSX_TRY(MarkupExpr expr, parse_markup_expr(c));
    return AttrValue{AttrValue::Expr{std::move(expr)}};
  }
  JSX_TRY(std::string_view text, read_string(c));
  return AttrValue{AttrValue::Str{std::string(text)}};
}

// The expression inside braces, cut into text and parsed elements.
using ExprPart = std::variant<std::string, JsxNode>;

JsxResult<std::vector<ExprPart>> cut_expr_parts(MarkupCursor& c) {
  std::vector<ExprPart> parts;
  std::string buffer;
  // Counts all three bracket kinds together, and only a `}` at depth 0 ends the expression. In `{
  // f({a: 1}) }` the inner `}` is met at depth 2 and brings it to 1, `)` brings it to 0, and the
  // next `}` is the end.
  long depth = 0;
  // The last non-blank byte and its offset are what markup_opens_here gets to judge a `<` by; when
  // it says no, the `<` is buffered as ordinary text. The offset is npos when the byte stands for
  // something already consumed as a whole.
  char prev = '{';
  size_t prev_at = std::string_view::npos;
  while (true) {
    if (c.at_end()) return Err{c.error_at_end("missing `}`")};
    char b = c.at();
    // Strings are copied whole, quotes included, so brackets and `<` inside them neither count as
    // depth nor open markup.
    if (b == '"' || b == '\'') {
      size_t start = c.pos;
      JSX_CHECK(skip_string(c));
      buffer.append(c.text.substr(start, c.pos - start));
      prev = '"', prev_at = std::string_view::npos;
      continue;
    }
    if (b == '}' && depth == 0) {
      ++c.pos;
      break;
    }
    if (b == '<' && markup_opens_here(c.text, c.pos, prev, prev_at)) {
      // Blank text between parts is dropped, which lets shape_of go by position: `ok ? <A/> :
      // <B/>` gives text, element, text, element. The clear below also puts the moved-from buffer
      // back into a known empty state.
      if (!trim(buffer).empty()) parts.emplace_back(std::move(buffer));
      buffer.clear();
      JSX_TRY(JsxNode node, parse_element(c));
      parts.emplace_back(std::move(node));
      prev = '>', prev_at = std::string_view::npos;
      continue;
    }
    if (b == '(' || b == '[' || b == '{') ++depth;
    if (b == ')' || b == ']' || b == '}') --depth;
    buffer += b;
    if (!is_scan_blank(b)) prev = b, prev_at = c.pos;
    ++c.pos;
  }
  if (!trim(buffer).empty()) parts.emplace_back(std::move(buffer));
  return parts;
}

// A body in braces becomes a Block without them, so `() => { save(); }` keeps "save();"; any other
// body becomes an Expr. The size test keeps front() and back() off an empty body.
MarkupExpr lambda_of(const ArrowParts& arrow) {
  std::string_view body = trim(arrow.body);
  if (body.size() >= 2 && body.front() == '{' && body.back() == '}') {
    return MarkupExpr::Lambda{arrow.params, LambdaBody::Block{std::string(trim(body.substr(1, body.size() - 2)))}};
  }
  return MarkupExpr::Lambda{arrow.params, LambdaBody::Expr{std::string(body)}};
}

// Which text must follow the element to close what the lambda head opened:
// for a map call (its own ")" as well) or for a lambda alone.
constexpr std::string_view kMapCloser[] = {")", "))", "})"};
// Both tables are indexed by the `opener` of the lambda head, so their entries must keep the same
// order: nothing opened, a parenthesis, a brace.
constexpr std::string_view kLambdaCloser[] = {"", ")", "}"};

// The shape of an expression that holds markup, or none.
std::optional<MarkupExpr> shape_of(std::vector<ExprPart>& parts) {
  const size_t n = parts.size();
  // Both accessors give null past the end as well as for the other kind of part, so the tests
  // below need no bounds check of their own.
  auto text = [&](size_t i) { return i < n ? std::get_if<std::string>(&parts[i]) : nullptr; };
  auto node = [&](size_t i) { return i < n ? std::get_if<JsxNode>(&parts[i]) : nullptr; };
  // An attribute written `a={}` arrives here; parse_children drops empty braces before they get
  // this far.
  if (n == 0) return MarkupExpr::Code{""};
  if (n == 1 && text(0)) {
    std::string_view t = trim(*text(0));
    if (auto arrow = split_arrow(t)) return lambda_of(*arrow);
    return MarkupExpr::Code{std::string(t)};
  }
  if (n == 1) return MarkupExpr::Node{std::move(*node(0))};
  // From here on each accepted shape begins with text followed by an element.
  if (!text(0) || !node(1)) return std::nullopt;
  std::string_view head_text = trim(*text(0));
  if (n == 2 && head_text.ends_with("&&")) {
    return MarkupExpr::And{std::string(trim(head_text.substr(0, head_text.size() - 2))), std::move(*node(1))};
  }
  if (n >= 3 && head_text.ends_with("?") && text(2)) {
    std::string cond(trim(head_text.substr(0, head_text.size() - 1)));
    std::string_view middle = trim(*text(2));
    if (n == 4 && middle == ":" && node(3)) {
      return MarkupExpr::Ternary{std::move(cond), std::move(*node(1)), std::move(*node(3))};
    }
    // A null branch becomes an empty fragment, so a Ternary has a node on both sides.
    if (n == 3 && (middle == ":null" || middle == ": null")) {
      return MarkupExpr::Ternary{std::move(cond), std::move(*node(1)), JsxNode{JsxNode::Fragment{}}};
    }
  }
  if (n > 3 || (n == 3 && !text(2))) return std::nullopt;
  std::string_view suffix = n == 3 ? trim(*text(2)) : std::string_view();
  auto head = split_lambda_head(head_text);
  if (!head) return std::nullopt;
  std::string_view prefix = trim_end(head->prefix);
  // For `xs.map((x) => <X/>)` the prefix is "xs.map(", and cutting its last 5 bytes leaves the
  // list "xs". The suffix must equal the closer exactly: ")" here, or "))" when the element has
  // parentheses of its own.
  if (prefix.ends_with(".map(")) {
    std::string_view list = trim(prefix.substr(0, prefix.size() - 5));
    if (!list.empty() && suffix == kMapCloser[head->opener]) {
      return MarkupExpr::Map{std::string(list), std::move(head->params), std::move(*node(1))};
    }
  }
  // The prefix must be empty, so a lambda passed to a call other than map is refused when it holds
  // markup.
  if (prefix.empty() && suffix == kLambdaCloser[head->opener]) {
    return MarkupExpr::Lambda{std::move(head->params), LambdaBody::Markup{std::move(*node(1))}};
  }
  return std::nullopt;
}

}  // namespace

JsxResult<JsxNode> parse_markup(std::string_view text, size_t base_line) {
  MarkupCursor c(text, base_line);
  skip_ws_and_comments(c);
  JSX_TRY(JsxNode node, parse_element(c));
  skip_ws_and_comments(c);
  if (!c.at_end()) return Err{c.error("markup: one element expected")};
  return node;
}

JsxResult<JsxNode> parse_element(MarkupCursor& c) {
  // Taken before the cursor moves, so the element carries the line of its `<` even when its
  // attributes span several lines.
  const size_t line = c.line();
  if (c.at_end() || c.at() != '<') return Err{c.error("expected `<`")};
  NestingLevel level(c);
  if (level.too_deep()) return Err{too_deep(c)};
  ++c.pos;
  if (!c.at_end() && c.at() == '>') {
    ++c.pos;
    JSX_TRY(std::vector<JsxNode> children, parse_children(c, ""));
    return JsxNode{JsxNode::Fragment{std::move(children)}};
  }
  auto tag = read_tag_name(c);
  if (!tag) return Err{c.error("expected a tag name after `<`")};
  JsxNode::Element element{std::string(*tag), {}, {}, line};
  while (true) {
    skip_ws_and_comments(c);
    if (c.looking_at("/>")) {
      c.pos += 2;
      return JsxNode{std::move(element)};
    }
    if (!c.at_end() && c.at() == '>') {
      ++c.pos;
      // parse_children works with a view of element.tag, so the element must not be moved before
      // it returns.
      JSX_TRY(element.children, parse_children(c, element.tag));
      return JsxNode{std::move(element)};
    }
    if (c.at_end() || !is_ident_start(c.at())) return Err{c.error("bad attribute in <" + element.tag + ">")};
    const size_t name_start = c.pos++;
    while (!c.at_end() && is_attr_name_char(c.at())) ++c.pos;
    std::string name(c.text.substr(name_start, c.pos - name_start));
    skip_spaces_and_tabs(c);
    if (c.at_end() || c.at() != '=') {
      element.attrs.push_back(JsxAttr{std::move(name), AttrValue::Bare{}});
      continue;
    }
    ++c.pos;
    skip_spaces_and_tabs(c);
    JSX_TRY(AttrValue value, parse_attr_value(c, name));
    // Attributes keep their written order, and a repeated name is stored again, not merged.
    element.attrs.push_back(JsxAttr{std::move(name), std::move(value)});
  }
}

JsxResult<std::vector<JsxNode>> parse_children(MarkupCursor& c, std::string_view tag) {
  std::vector<JsxNode> children;
  while (!c.at_end()) {
    if (c.looking_at("</")) {
      c.pos += 2;
      skip_ws_and_comments(c);
      // `</>` has no name and reads as "", which is the tag passed in for a fragment.
      std::string_view closing = read_tag_name(c).value_or("");
      skip_ws_and_comments(c);
      if (c.at_end() || c.at() != '>') return Err{c.error("expected `>`")};
      ++c.pos;
      if (closing != tag) {
        return Err{c.error("<" + std::string(tag) + "> closed by </" + std::string(closing) + ">")};
      }
      return children;
    }
    if (c.at() == '{') {
      // The look past blanks and comments is undone when the braces hold something, so the
      // expression is read from its first byte.
      const size_t inside = ++c.pos;
      skip_ws_and_comments(c);
      if (!c.at_end() && c.at() == '}') {
        ++c.pos;  // empty braces, or braces holding a comment, add nothing
        continue;
      }
      c.pos = inside;
      JSX_TRY(MarkupExpr expr, parse_markup_expr(c));
      children.push_back(JsxNode{JsxNode::Expr{std::move(expr)}});
      continue;
    }
    if (c.at() == '<') {
      JSX_TRY(JsxNode child, parse_element(c));
      children.push_back(std::move(child));
      continue;
    }
    // The byte at pos is neither `<` nor `{` here, so the run holds at least one byte and the loop
    // moves on. A lone `}` is plain text.
    size_t end = c.text.find_first_of("<{", c.pos);
    if (end == std::string_view::npos) end = c.text.size();
    std::string run = text_run(c.text.substr(c.pos, end - c.pos));
    c.pos = end;
    if (!run.empty()) children.push_back(JsxNode{JsxNode::Text{std::move(run)}});
  }
  return Err{c.error_at_end("<" + std::string(tag) + "> is never closed")};
}

JsxResult<MarkupExpr> parse_markup_expr(MarkupCursor& c) {
  NestingLevel level(c);
  if (level.too_deep()) return Err{too_deep(c)};
  JSX_TRY(std::vector<ExprPart> parts, cut_expr_parts(c));
  if (auto shape = shape_of(parts)) return std::move(*shape);
  return Err{
      c.error("markup inside an expression is only understood as `cond && <X/>`, `cond ? <A/> : <B/>`, "
              "`xs.map((x) => <X/>)` or `() => <X/>`")};
}

}  // namespace vevez::jsx
