#pragma once
// Tables as a create migration describes them: the values, the reader that
// recovers them from a migration's text, and the writer of one column as
// builder-call text. Migration files are database/migrations/<stamp>_<name>.vesk
// exporting up_<name> and down_<name>.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vevez::app {

struct SchemaColumn {
  std::string name;
  std::string kind;               // the builder method that made it: "id", "varchar", "enum", ...
  std::optional<int64_t> length;  // char/varchar length, decimal precision
  std::optional<int64_t> scale;   // decimal digits after the point
  std::vector<std::string> enum_values;
  std::optional<std::string> default_value;                    // source text, a string keeps its quotes
  std::optional<std::pair<std::string, std::string>> foreign;  // (table, column)
  bool nullable = false;
  bool unique = false;
  bool is_unsigned = false;

  static SchemaColumn make(std::string_view name, std::string_view kind);
  bool operator==(const SchemaColumn&) const = default;
};

struct TableSchema {
  std::string table;
  std::vector<SchemaColumn> columns;
  bool timestamps = false;
  bool soft_deletes = false;
  bool operator==(const TableSchema&) const = default;
};

// The table of the first create call ("schema().create(", else
// "schema().create_if_missing("); none when there is no readable one.
std::optional<TableSchema> parse_schema_create(std::string_view text);
// One column as "t.<kind>(...)" with its modifiers, no indentation.
std::string render_column(const SchemaColumn& column);
// A trimmed optional sign and decimal digits that fit in 64 signed bits.
std::optional<int64_t> parse_int_literal(std::string_view text);

// id and name (varchar 255) with timestamps: what a model without a create
// migration is assumed to have.
TableSchema default_schema(std::string_view table);
// Not nullable and of a kind worth showing in a list.
bool is_list_column(const SchemaColumn& column);

// The migration name of a file stem: the fifth piece when the stem is four
// digit groups and a name joined by "_", else the whole stem.
std::string migration_name_of(std::string_view stem);

}  // namespace vevez::app
