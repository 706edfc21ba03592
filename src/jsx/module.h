#pragma once
// One parsed `.vjsx` file: its imports, its page metadata, and its items in
// file order: components (functions whose body returns markup) and the rest
// of the top-level code, kept as text. Everything is an owned copy; lines are
// file lines, from 1.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jsx/cursor.h"
#include "jsx/markup.h"
#include "jsx/statements.h"

namespace vevez::jsx {

struct JsxImport {
  std::vector<std::string> names;  // empty for `import "path"`; `A as B` kept whole
  std::string path;                // between the quotes, escapes as written
  std::string text;                // from `import` through the closing quote
  friend bool operator==(const JsxImport&, const JsxImport&) = default;
};

// `export const metadata = { ... }`: every field absent until its key is given.
struct PageMetadata {
  std::optional<std::string> title;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<int64_t> font_size;
  std::optional<std::string> theme;  // any text; the program emitter reads it
  friend bool operator==(const PageMetadata&, const PageMetadata&) = default;
};

struct ComponentParam {
  std::string type;  // as written, trimmed; `ui` is stored as "fun() : void"
  std::string name;
  friend bool operator==(const ComponentParam&, const ComponentParam&) = default;
};

struct JsxComponent {
  std::string name;
  std::vector<ComponentParam> params;
  std::vector<JsxStmt> stmts;      // the body's statements other than its returns
  std::vector<size_t> stmt_lines;  // the file line each statement begins on
  std::string file;                // left empty here; the module loader fills it
  std::optional<JsxNode> body;     // the last top-level `return` of markup; none for `return null`
  size_t line = 0;                 // where the declaration begins (`export` or `fun`)
  bool is_default = false;         // written `export default fun`
  friend bool operator==(const JsxComponent&, const JsxComponent&) = default;
};

enum class JsxItemKind : uint8_t { Code, Component };

struct JsxItem : KindAccess<JsxItem, JsxItemKind> {
  using Kind = JsxItemKind;
  struct Code {  // module-level vesk source
    std::string text;
    friend bool operator==(const Code&, const Code&) = default;
  };
  using Component = JsxComponent;
  using Variant = std::variant<Code, JsxComponent>;

  Variant value;
  template <AlternativeOf<Variant> T>
  JsxItem(T&& alt) : value(std::forward<T>(alt)) {}  // NOLINT(google-explicit-constructor)
  friend bool operator==(const JsxItem&, const JsxItem&) = default;
};

struct JsxModule {
  std::vector<JsxImport> imports;
  std::optional<PageMetadata> metadata;  // the last metadata constant of the file
  std::vector<JsxItem> items;
  friend bool operator==(const JsxModule&, const JsxModule&) = default;
};

// The whole text of one file, or its first error (nothing of the module is
// kept then).
JsxResult<JsxModule> parse_module(std::string_view text);

}  // namespace vevez::jsx
