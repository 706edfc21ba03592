/*
 * Reads a struct declaration out of a model's source text and turns it into a table schema.
 * parse_model_decl goes through the text line by line, collects annotations and follows the brace
 * depth to tell fields from method bodies. model_schema then maps each field's type text, column
 * name and annotations to a column or to a flag of the table. This is a line scanner rather than a
 * full parser: lines and types it does not know are skipped without an error.
 */
#include "cli/app/model.h"

#include <algorithm>

#include "cli/app/kit.h"
#include "support/white_space.h"

namespace vevez::app {

namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

size_t word_end(std::string_view text, size_t at) {
  while (at < text.size() && is_word_char(text[at])) ++at;
  return at;
}

long brace_balance(std::string_view line) {
  return static_cast<long>(std::count(line.begin(), line.end(), '{')) -
         static_cast<long>(std::count(line.begin(), line.end(), '}'));
}

// Reads every annotation at the start of `line` into `out`; returns the rest.
std::string_view take_annotations(std::string_view line, std::vector<DeclAnnotation>& out) {
  // `@id @unique long code` adds two annotations and leaves `long code`. Each round drops at least
  // the "@", so the loop ends.
  while (line.starts_with('@')) {
    auto [annotation, rest] = read_annotation(line.substr(1));
    out.push_back(std::move(annotation));
    line = trim_white_space(rest);
  }
  return line;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (true) {
    i = skip_white_space(text, i);
    if (i >= text.size()) break;
    // skip_white_space stays where it is on a character that is not white space, so the word ends
    // at the first position it moves from.
    size_t end = i;
    while (end < text.size() && skip_white_space(text, end) == end) ++end;
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

const DeclAnnotation* find_annotation(const ModelDeclField& field, std::string_view name) {
  for (const DeclAnnotation& a : field.annotations) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// The kind of a string field, by its column name.
std::string string_kind(std::string_view column) {
  // The underscore is part of each suffix: paid_at gives datetime and birth_date gives date, but a
  // column named just date ends as varchar.
  if (column.ends_with("_at")) return "datetime";
  if (column.ends_with("_on") || column.ends_with("_date")) return "date";
  if (column.ends_with("_uuid") || column == "uuid") return "uuid";
  if (column.ends_with("_json") || column == "meta" || column == "json") return "json";
  for (std::string_view text : {"body", "text", "bio", "notes", "content", "description"}) {
    if (column == text) return "text";
  }
  return "varchar";
}

}  // namespace

// `text` starts after the "@". `max_len(80) string title` gives the name max_len, the argument 80
// and the rest ` string title`; without a parenthesis right after the name there are no arguments.
std::pair<DeclAnnotation, std::string_view> read_annotation(std::string_view text) {
  DeclAnnotation annotation;
  size_t end = word_end(text, 0);
  annotation.name = text.substr(0, end);
  if (end >= text.size() || text[end] != '(') return {std::move(annotation), text.substr(end)};
  int depth = 1;
  for (size_t i = end + 1; i < text.size(); ++i) {
    const char c = text[i];
    // Parentheses inside a quoted literal must not change the depth. A backslash skips the
    // character after it, so an escaped quote does not end the literal.
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) {
      for (std::string& arg : split_args(text.substr(end + 1, i - end - 1))) {
        // A quoted argument loses its quotes and any other stays as written, so "people" and
        // people read the same afterwards.
        annotation.args.push_back(unquote_literal(arg).value_or(arg));
      }
      return {std::move(annotation), text.substr(i + 1)};
    }
  }
  // The parenthesis was never closed: the annotation keeps its name without arguments, and the
  // rest starts at that parenthesis.
  return {std::move(annotation), text.substr(end)};
}

std::optional<ModelDecl> parse_model_decl(std::string_view text) {
  ModelDecl model;
  std::vector<DeclAnnotation> pending;
  bool in_struct = false;
  long depth = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    std::string_view line = trim_white_space(raw.substr(0, raw.find("//")));
    if (line.empty()) continue;

    if (!in_struct) {
      line = take_annotations(line, pending);
      if (line.empty()) continue;
      std::string_view header;
      if (line.starts_with("export struct ")) {
        header = line.substr(std::string_view("export struct ").size());
      } else if (line.starts_with("struct ")) {
        header = line.substr(std::string_view("struct ").size());
      } else {
        // Annotations wait over blank and comment lines for their struct, but any other line drops
        // them, so those of another declaration do not end up on this one.
        pending.clear();
        continue;
      }
      model.name = header.substr(0, word_end(header, 0));
      model.table = table_name_for(model.name);
      for (const DeclAnnotation& a : pending) {
        // The annotation wins over the derived name: BlogPost is blog_posts unless a table
        // annotation names another.
        if (a.name == "table" && !a.args.empty()) model.table = a.args[0];
        if (a.name == "soft_deletes") model.soft_deletes = true;
      }
      pending.clear();
      depth = brace_balance(line);
      in_struct = true;
      // `struct Tag {}` closes on its own line and has no fields to read, so a named struct ends
      // the scan here. A nameless one is dropped and the search goes on.
      if (depth <= 0) {
        if (!model.name.empty()) break;
        in_struct = false;
      }
      continue;
    }

    // Depth 1 is the struct's own level. A method that closes on its line leaves the depth at 1;
    // one that leaves a brace open sets it to 2, and the test below skips its body until the depth
    // is back at 1.
    if (depth == 1 && line.starts_with("fun ")) {
      depth = 1 + brace_balance(line);
      continue;
    }
    if (depth > 1) {
      depth += brace_balance(line);
      continue;
    }
    if (line.starts_with('}')) break;
    ModelDeclField field;
    line = take_annotations(line, field.annotations);
    std::vector<std::string_view> words = words_of(line);
    // A field is its type followed by its name: `string title,` gives the type string and the name
    // title. Further words are not read.
    if (words.size() < 2) continue;
    std::string_view name = words[1];
    while (name.ends_with(',')) name.remove_suffix(1);
    if (!is_identifier(name)) continue;
    field.type_text = words[0];
    field.name = name;
    field.column = field.name;
    for (const DeclAnnotation& a : field.annotations) {
      if (a.name == "column" && !a.args.empty()) {
        field.column = a.args[0];
        break;
      }
    }
    model.fields.push_back(std::move(field));
    depth += brace_balance(line);
  }
  if (model.name.empty()) return std::nullopt;
  return model;
}

TableSchema model_schema(const ModelDecl& model) {
  TableSchema schema;
  schema.table = model.table;
  schema.soft_deletes = model.soft_deletes;
  for (const ModelDeclField& field : model.fields) {
    const std::string& column = field.column;
    // Tested first, so an ignored field sets no table flag either, whatever its column is called.
    if (find_annotation(field, "ignore")) continue;
    if (column == "created_at" || column == "updated_at") {
      schema.timestamps = true;
      continue;
    }
    if (column == "deleted_at") {
      schema.soft_deletes = true;
      continue;
    }
    std::string_view type = field.type_text;
    const bool optional = type.ends_with('?');
    if (optional) type.remove_suffix(1);
    // The key is complete with its kind: the `continue` below passes over the nullable, unsigned,
    // unique and foreign key steps.
    if (find_annotation(field, "id") || (column == "id" && (type == "int" || type == "long"))) {
      schema.columns.push_back(SchemaColumn::make(column, type == "int" ? "increments" : "id"));
      continue;
    }
    SchemaColumn c = SchemaColumn::make(column, "");
    if (type == "int") {
      c.kind = "integer";
    } else if (type == "any") {
      c.kind = column.ends_with("_id") ? "bigint" : "integer";
      c.nullable = true;
    } else if (type == "long") {
      c.kind = "bigint";
    } else if (type == "bool") {
      c.kind = "boolean";
    } else if (type == "float" || type == "double") {
      c.kind = "double";
    } else if (type == "byte[]") {
      c.kind = "blob";
    } else if (type == "string") {
      c.kind = string_kind(column);
      if (c.kind == "varchar") {
        c.length = 255;
        // An argument that is not an integer literal leaves the length at 255.
        if (const DeclAnnotation* max = find_annotation(field, "max_len"); max && !max->args.empty()) {
          if (auto n = parse_int_literal(max->args[0])) c.length = *n;
        }
      }
    } else {
      // A type outside this list gives no column at all.
      continue;
    }
    if (optional) c.nullable = true;
    if (const DeclAnnotation* min = find_annotation(field, "min")) {
      static constexpr std::string_view kNumeric[] = {"real",     "float",  "double", "integer",
                                                      "smallint", "bigint", "boolean"};
      const bool numeric = std::find(std::begin(kNumeric), std::end(kNumeric), c.kind) != std::end(kNumeric);
      // Only the literal text 0 counts: `@min(0) int stock` becomes an unsigned integer, while a
      // minimum of 1 changes nothing.
      if (numeric && !min->args.empty() && min->args[0] == "0") c.is_unsigned = true;
    }
    if (find_annotation(field, "unique")) c.unique = true;
    // `long user_id` drops the last three characters and refers to the id of the plural of user.
    // An int field has the kind integer and gets no foreign key, even when its name ends in _id.
    if (column.ends_with("_id") && c.kind == "bigint") {
      c.foreign = std::make_pair(plural_table(std::string_view(column).substr(0, column.size() - 3)), "id");
    }
    schema.columns.push_back(std::move(c));
  }
  return schema;
}

}  // namespace vevez::app
