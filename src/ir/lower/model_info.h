#pragma once
// Model descriptions: what the annotations of a struct say about the table it
// maps to (name, soft deletion) and about each field (key, column, hidden,
// ignored, optional, validation rules). Every struct has one; an annotation
// that is not known here is ignored.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ir/module.h"
#include "parser/ast.h"

namespace vevez::ir {

struct ModelRule {
  std::string name;  // required, min, max, min_len, max_len, email
  double arg = 0;
};

struct ModelField {
  std::string name;
  std::string column;
  std::vector<ModelRule> rules;
  bool key = false;
  bool hidden = false;
  bool ignore = false;
  bool optional = false;
};

struct ModelInfo {
  std::string table;
  std::vector<ModelField> fields;
  bool soft_deletes = false;
};

ModelInfo read_model_info(const StructDecl& decl);
// The description of a struct without one of its own: table "{name}s" in
// lower case, one plain field per struct field, the field named id the key.
ModelInfo default_model_info(const std::string& struct_name, const StructFields& fields);
// The first field of that name, or a plain field named so.
ModelField model_field_by_name(const std::vector<ModelField>& fields, const std::string& name);
// The position and entry of the first struct field whose description is a key.
std::optional<std::pair<size_t, std::pair<std::string, IrType>>> model_field_position(
    const StructFields& fields, const std::vector<ModelField>& described);

}  // namespace vevez::ir
