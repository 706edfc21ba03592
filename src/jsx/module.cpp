/*
 * Splits the text of one file into imports, page metadata and top-level items by the keyword that
 * opens each declaration. parse_module notes the beginning in a DeclStart, steps over `export` and
 * `default`, and passes the cursor to parse_import, parse_metadata or parse_function; what none of
 * them takes is rewound to that beginning and kept as a raw statement. A function body is first
 * scanned by returns_markup: on yes, component_body turns it into statements and a node tree,
 * otherwise function_code keeps its source.
 */
#include "jsx/module.h"

#include <charconv>

#include "jsx/chars.h"
#include "jsx/markup_parser.h"
#include "jsx/pieces.h"
#include "jsx/scanners.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

// Only looks; the cursor stays put until past() or an explicit step moves it.
bool keyword(const MarkupCursor& c, std::string_view word) { return keyword_at(c.text, c.pos, word); }

// Steps over the keyword at pos and the blanks and comments after it.
void past(MarkupCursor& c, std::string_view word) {
  c.pos += word.size();
  skip_ws_and_comments(c);
}

// False at the end of the text, so callers can test for a byte without checking for the end first.
bool next_is(const MarkupCursor& c, char b) { return !c.at_end() && c.at() == b; }

// Where a top-level declaration began and how it was introduced.
struct DeclStart {
  // Points at `export` when there is one, so a slice taken from here includes it.
  size_t pos = 0;
  size_t line = 0;
  bool exported = false;
  bool is_default = false;
};

JsxStatus parse_import(MarkupCursor& c, const DeclStart& start, JsxModule& module) {
  JsxImport import;
  past(c, "import");
  // Three forms are told apart by what follows `import`: a braced list, a single name, or directly
  // the quoted path, which leaves the names empty.
  if (next_is(c, '{')) {
    ++c.pos;
    JSX_TRY(std::string_view list, read_balanced(c, '{', '}'));
    import.names = name_list(list);
    skip_ws_and_comments(c);
    if (!keyword(c, "from")) return Err{c.error("expected `from` after the import list")};
    past(c, "from");
  } else if (auto name = read_identifier(c)) {
    import.names.emplace_back(*name);
    skip_ws_and_comments(c);
    if (!keyword(c, "from")) return Err{c.error("expected `from`")};
    past(c, "from");
  }
  if (!next_is(c, '"') && !next_is(c, '\'')) return Err{c.error("expected a path in quotes")};
  JSX_TRY(std::string_view path, read_string(c));
  import.path = path;
  import.text = c.text.substr(start.pos, c.pos - start.pos);
  module.imports.push_back(std::move(import));
  return Unit{};
}

// A decimal signed 64-bit integer: an optional sign, digits, nothing else.
std::optional<int64_t> metadata_number(std::string_view value) {
  // from_chars takes a leading minus but no plus, so one plus is removed by hand. "+5" gives 5,
  // while "++5" and "+-5" are refused on the next line; without that, "+-5" would pass as -5.
  std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
  if (digits.starts_with('+') || (value.starts_with('+') && digits.starts_with('-'))) return std::nullopt;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Requiring the end to be reached refuses "12px", where parsing stops at the `p`. An empty value
  // and one beyond the 64-bit range, such as 9223372036854775808, come back as an error code.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::string strip_quotes(std::string_view value) {
  // Removes whole runs of either quote from both ends; a value of nothing but quotes becomes
  // empty. Once a first other byte is found, the search for the last one cannot fail.
  size_t b = value.find_first_not_of("\"'");
  if (b == std::string_view::npos) return "";
  return std::string(value.substr(b, value.find_last_not_of("\"'") + 1 - b));
}

// Just past `metadata`.
JsxStatus parse_metadata(MarkupCursor& c, const DeclStart& start, JsxModule& module) {
  skip_ws_and_comments(c);
  if (!next_is(c, '=')) return Err{c.error("expected `=`")};
  ++c.pos;
  skip_ws_and_comments(c);
  if (!next_is(c, '{')) return Err{c.error("expected `{`")};
  ++c.pos;
  JSX_TRY(std::string_view entries, read_balanced(c, '{', '}'));
  // The entries are handled as text cut loose from the cursor, so their errors carry the line on
  // which the declaration begins.
  auto fail = [&](std::string message) { return Err{JsxParseError{std::move(message), start.line}}; };
  PageMetadata metadata;
  for (const std::string& piece : split_top_level_typed(entries, ',')) {
    std::string_view entry = trim(piece);
    // A trailing comma leaves an empty piece, which is no error.
    if (entry.empty()) continue;
    // Only the first colon separates, so `title: "a: b"` keeps the second one in its value.
    size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return fail("metadata: `" + std::string(entry) + "` is not `key: value`");
    std::string key(trim(entry.substr(0, colon)));
    std::string_view value = trim(entry.substr(colon + 1));
    if (key == "title" || key == "theme") {
      (key == "title" ? metadata.title : metadata.theme) = strip_quotes(value);
      continue;
    }
    // Pointing at the field lets one conversion and one check serve all three numbers and their
    // aliases. A later entry for the same field wins: `w: 1, width: 2` gives 2.
    std::optional<int64_t>* number = key == "width" || key == "w"              ? &metadata.width
                                     : key == "height" || key == "h"           ? &metadata.height
                                     : key == "fontSize" || key == "font_size" ? &metadata.font_size
                                                                               : nullptr;
    if (!number) return fail("metadata: unknown key `" + key + "` (title, width, height, theme, fontSize)");
    *number = metadata_number(value);
    if (!*number) return fail("metadata: `" + key + "` needs a number, got `" + std::string(value) + "`");
  }
  // Stored only once all entries have passed, and as a whole: fields of an earlier metadata
  // constant are not merged in.
  module.metadata = std::move(metadata);
  return Unit{};
}

// Whether the body returns markup (or null) anywhere: `return` is looked for
// at every byte the scan visits, stepping over blanks, comments and literals.
// A `return (` of anything but markup decides "no" only in the body itself:
// inside braces it belongs to a lambda or an inner block, such as an effect's
// `return () => clearInterval(id)`, and the scan goes on.
bool returns_markup(std::string_view body) {
  // A separate cursor over the body, so the caller's position does not move.
  MarkupCursor c(body);
  size_t depth = 0;
  while (true) {
    skip_ws_and_comments(c);
    if (c.at_end()) return false;
    if (keyword(c, "return")) {
      past(c, "return");
      if (next_is(c, '(')) {
        ++c.pos;
        skip_ws_and_comments(c);
        if (next_is(c, '<')) return true;
        // `return (a + b)` in the body itself settles the matter here, and the function is kept as
        // code.
        if (depth == 0) return false;
        continue;
      }
      // `return null` counts too, so a function that returns nothing else still becomes a
      // component, one without a body tree.
      if (next_is(c, '<') || keyword(c, "null")) return true;
      if (c.at_end()) return false;
    }
    char b = c.at();
    if (b == '"' || b == '\'') {
      if (!skip_string(c)) return false;
      continue;
    }
    if (b == '{') ++depth;
    // The depth is unsigned, so a `}` at zero must not lower it.
    if (b == '}' && depth > 0) --depth;
    ++c.pos;
  }
}

void replace_first(std::string& text, std::string_view from, std::string_view to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` cannot be
  // matched again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A function that is no component stays code; `export default` and the
// `ui` type are written as the language spells them.
std::string function_code(std::string_view declaration, const DeclStart& start) {
  std::string text(declaration);
  replace_first(text, "export default ", "export ");
  replace_all(text, " ui ", " fun() : void ");
  // Covers a line feed after `default`, which the first replacement misses because it looks for a
  // space: "export default\nfun f" becomes "export\nfun f".
  if (start.exported && start.is_default) replace_first(text, "export default", "export");
  return text;
}

JsxResult<std::vector<ComponentParam>> component_params(std::string_view params, size_t line) {
  std::vector<ComponentParam> out;
  for (const std::string& piece : split_top_level_typed(params, ',')) {
    std::string_view p = trim(piece);
    if (p.empty()) continue;
    // A parameter must end in its name, so one that ends in any other byte is refused here.
    if (!is_ident_char(p.back())) return Err{JsxParseError{"parameter `" + std::string(p) + "` needs a name", line}};
    // Walks back over the trailing identifier bytes: `string title` splits into the name "title"
    // and the type "string". A lone `title` is all name, which leaves the type empty and leads to
    // the error below.
    size_t name_at = p.size();
    while (name_at > 0 && is_ident_char(p[name_at - 1])) --name_at;
    std::string name(p.substr(name_at));
    std::string type(trim(p.substr(0, name_at)));
    if (type.empty()) {
      return Err{JsxParseError{
          "parameter `" + name + "` needs a type -- `string " + name + "`, or `ui " + name + "` for markup", line}};
    }
    out.push_back(ComponentParam{type == "ui" ? "fun() : void" : std::move(type), std::move(name)});
  }
  return out;
}

// The statements and the markup of a component body whose first byte is on `line`.
JsxStatus component_body(std::string_view body, size_t line, JsxComponent& component) {
  MarkupCursor c(body, line);
  while (true) {
    skip_ws_and_comments(c);
    if (c.at_end()) return Unit{};
    const size_t statement_line = c.line();
    if (keyword(c, "return")) {
      past(c, "return");
      if (keyword(c, "null")) {
        // Steps over the 4 bytes of `null` and leaves component.body as it is: absent, or the
        // markup of an earlier return.
        c.pos += 4;
        continue;
      }
      // Remembered so that a closing parenthesis is demanded after the element only if one was
      // opened.
      bool parenthesised = next_is(c, '(');
      if (parenthesised) {
        ++c.pos;
        skip_ws_and_comments(c);
      }
      if (!next_is(c, '<')) {
        return Err{c.error("a component returns markup: `return (<div>…</div>)` or `return null`")};
      }
      JSX_TRY(JsxNode node, parse_element(c));
      if (parenthesised) {
        skip_ws_and_comments(c);
        if (!next_is(c, ')')) return Err{c.error("expected `)`")};
        ++c.pos;
      }
      // A later return replaces the markup of an earlier one, and the scan goes on behind it.
      component.body = std::move(node);
      continue;
    }
    JSX_TRY(std::string_view text, next_statement(c));
    // An empty statement adds to neither list, which keeps stmts and stmt_lines the same length
    // with matching indexes.
    if (text.empty()) continue;
    auto statement = parse_component_stmt(text, statement_line);
    // The statement parser's error is wrapped with the line on which the statement begins.
    if (!statement) return Err{JsxParseError{statement.error(), statement_line}};
    component.stmts.push_back(std::move(*statement));
    component.stmt_lines.push_back(statement_line);
  }
}

// At `fun`: a component, or a function kept as code.
JsxStatus parse_function(MarkupCursor& c, const DeclStart& start, JsxModule& module) {
  past(c, "fun");
  auto name = read_identifier(c);
  if (!name) return Err{c.error("expected a function name")};
  skip_ws_and_comments(c);
  if (!next_is(c, '(')) return Err{c.error("expected `(`")};
  ++c.pos;
  JSX_TRY(std::string_view params, read_balanced(c, '(', ')'));
  skip_ws_and_comments(c);
  if (next_is(c, ':')) {
    // Jumps to the next `{` without checking the type. If there is none, the cursor goes to the
    // end of the text and the test below reports the missing brace.
    size_t brace = c.text.find('{', c.pos);  // a return type, read as is
    c.pos = brace == std::string_view::npos ? c.text.size() : brace;
  }
  if (!next_is(c, '{')) return Err{c.error("expected `{`")};
  // Taken at the `{`, before read_balanced moves on. The body's first byte is on this same line,
  // so component_body can count file lines from it.
  const size_t body_line = c.line();
  ++c.pos;
  JSX_TRY(std::string_view body, read_balanced(c, '{', '}'));
  if (!returns_markup(body)) {
    // Returns before component_params runs, so the parameter rules apply to components alone. The
    // slice ends just past the closing brace, where read_balanced left the cursor.
    module.items.push_back(JsxItem::Code{function_code(c.text.substr(start.pos, c.pos - start.pos), start)});
    return Unit{};
  }
  JsxComponent component;
  component.name = *name;
  JSX_TRY(component.params, component_params(params, start.line));
  JSX_CHECK(component_body(body, body_line, component));
  component.line = start.line;
  component.is_default = start.is_default;
  module.items.push_back(std::move(component));
  return Unit{};
}

}  // namespace

JsxResult<JsxModule> parse_module(std::string_view text) {
  JsxModule module;
  MarkupCursor c(text, 1);
  while (true) {
    skip_ws_and_comments(c);
    if (c.at_end()) return module;
    DeclStart start{c.pos, c.line()};
    if (keyword(c, "import")) {
      JSX_CHECK(parse_import(c, start, module));
      continue;
    }
    if (keyword(c, "export")) {
      past(c, "export");
      start.exported = true;
      if (keyword(c, "default")) {
        past(c, "default");
        start.is_default = true;
      }
      if (keyword(c, "const")) {
        past(c, "const");
        if (keyword(c, "metadata")) {
          // Steps over the 8 bytes of `metadata`; parse_metadata skips the blanks behind it
          // itself.
          c.pos += 8;
          JSX_CHECK(parse_metadata(c, start, module));
          continue;
        }
        // Any other exported constant goes back to `export`, so the `fun` test fails and the whole
        // statement is kept as code.
        c.pos = start.pos;
      }
    }
    if (keyword(c, "fun")) {
      JSX_CHECK(parse_function(c, start, module));
      continue;
    }
    // Undoes the steps over `export` and `default`, so the stored text still begins with them.
    c.pos = start.pos;
    JSX_TRY(std::string_view statement, next_statement(c));
    if (!statement.empty()) module.items.push_back(JsxItem::Code{std::string(statement)});
  }
}

}  // namespace vevez::jsx
