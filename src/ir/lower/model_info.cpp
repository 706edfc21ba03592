/*
 * Builds the model description of a struct, either from its annotations or from its names alone,
 * and looks fields up in such a description. Defaults are filled in first and annotations then
 * override them, so a struct without annotations still gets a table and columns. Lookups go by
 * field name, which lets model_field_position match a struct's fields to descriptions held in
 * another order.
 */
#include "ir/lower/model_info.h"

#include <cctype>

namespace vevez::ir {

namespace {

std::string lower_case(const std::string& s) {
  std::string out = s;
  // std::tolower is undefined for negative values other than EOF, so each char passes through
  // unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const std::string* string_arg(const Annotation& a) {
  if (a.args.empty()) return nullptr;
  const StringLitExpr* s = a.args[0].get_if<StringLitExpr>();
  return s ? &s->value.str() : nullptr;
}

double number_arg(const Annotation& a) {
  // A rule without a number, such as required, gets 0, as does an argument that is neither an
  // integer nor a float literal.
  if (a.args.empty()) return 0;
  if (const IntLitExpr* i = a.args[0].get_if<IntLitExpr>()) return static_cast<double>(i->value);
  if (const FloatLitExpr* f = a.args[0].get_if<FloatLitExpr>()) return f->value;
  return 0;
}

bool is_rule_name(const std::string& n) {
  return n == "required" || n == "min" || n == "max" || n == "min_len" || n == "max_len" || n == "email";
}

}  // namespace

ModelInfo read_model_info(const StructDecl& decl) {
  ModelInfo info;
  info.table = lower_case(decl.name) + "s";
  for (const Annotation& a : decl.annotations) {
    if (a.name == "table") {
      // Without a string literal as first argument the default stays, so a struct BlogPost keeps
      // "blogposts".
      if (const std::string* t = string_arg(a)) info.table = *t;
    } else if (a.name == "soft_deletes") {
      info.soft_deletes = true;
    }
  }
  bool any_key = false;
  for (const StructField& f : decl.fields) {
    ModelField m;
    m.name = f.name;
    m.column = f.name;
    m.optional = f.ty.kind == TypeExprKind::Optional;
    for (const Annotation& a : f.annotations) {
      if (a.name == "id") {
        m.key = true;
        any_key = true;
      } else if (a.name == "column") {
        if (const std::string* c = string_arg(a)) m.column = *c;
      } else if (a.name == "hidden") {
        m.hidden = true;
      } else if (a.name == "ignore") {
        m.ignore = true;
      } else if (is_rule_name(a.name)) {
        m.rules.push_back(ModelRule{a.name, number_arg(a)});
      }
    }
    info.fields.push_back(std::move(m));
  }
  // The field named id becomes the key only when no field is annotated as one; several annotated
  // fields all stay keys.
  if (!any_key) {
    for (ModelField& m : info.fields) {
      if (m.name == "id") {
        m.key = true;
        break;
      }
    }
  }
  return info;
}

ModelInfo default_model_info(const std::string& struct_name, const StructFields& fields) {
  ModelInfo info;
  info.table = lower_case(struct_name) + "s";
  for (const auto& [name, ty] : fields) {
    ModelField m;
    m.name = name;
    m.column = name;
    m.key = name == "id";
    info.fields.push_back(std::move(m));
  }
  return info;
}

ModelField model_field_by_name(const std::vector<ModelField>& fields, const std::string& name) {
  for (const ModelField& f : fields) {
    if (f.name == name) return f;
  }
  // The fallback is not a key, even for the name "id", so a field lacking a description is never
  // picked by model_field_position.
  ModelField plain;
  plain.name = name;
  plain.column = name;
  return plain;
}

std::optional<std::pair<size_t, std::pair<std::string, IrType>>> model_field_position(
    const StructFields& fields, const std::vector<ModelField>& described) {
  for (size_t i = 0; i < fields.size(); ++i) {
    // The index counts in fields, not in described: with fields name, id and id described as the
    // key, the result is position 1.
    if (model_field_by_name(described, fields[i].first).key) return std::make_pair(i, fields[i]);
  }
  return std::nullopt;
}

}  // namespace vevez::ir
