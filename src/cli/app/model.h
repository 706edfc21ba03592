#pragma once
// Model files (models/<Name>.vesk) as the scaffolding reads them: a
// line-based reader of the first struct with its table, fields and
// annotations, tolerant of anything it does not know, and the table schema a
// model stands for.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/app/schema.h"

namespace vevez::app {

struct DeclAnnotation {
  std::string name;
  std::vector<std::string> args;  // trimmed; string literals unquoted
  bool operator==(const DeclAnnotation&) const = default;
};

struct ModelDeclField {
  std::string name;
  std::string type_text;  // as written: "string?", "long"
  std::string column;     // @column's argument, else the name
  std::vector<DeclAnnotation> annotations;
  bool operator==(const ModelDeclField&) const = default;
};

struct ModelDecl {
  std::string name;
  std::string table;
  std::vector<ModelDeclField> fields;
  bool soft_deletes = false;
};

// The annotation at the start of `text` (the text after an "@") and the rest
// of the text after it.
std::pair<DeclAnnotation, std::string_view> read_annotation(std::string_view text);
// The first struct of a model file; none without a named struct.
std::optional<ModelDecl> parse_model_decl(std::string_view text);
// One column per field that maps to one, in field order.
TableSchema model_schema(const ModelDecl& model);

}  // namespace vevez::app
