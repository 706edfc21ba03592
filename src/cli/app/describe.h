#pragma once
// A live table's columns, as the project's own database layer reports them:
// a generated program prints one tab-separated line per column, and each SQL
// type text becomes a column kind of the migration vocabulary.

#include <optional>
#include <string>
#include <string_view>

#include "cli/app/kit.h"
#include "cli/app/schema.h"
#include "support/result.h"

namespace vevez::app {

// The describe program for a table (an identifier: it is placed in string
// literals of the program).
std::string describe_program(std::string_view table);
// The table the program's output lines describe; "cannot connect..." and
// "no table..." lines are errors.
Result<TableSchema> read_describe_output(std::string_view table, std::string_view output);
// One column from its SQL type text and key flag (kind, length, scale, enum
// values, unsigned).
SchemaColumn column_from_sql_type(std::string_view name, std::string_view type, bool key);
// The text between single quotes, as written.
std::optional<std::string> unquote_single(std::string_view text);

// Describes the live table through the describe program run at `root`.
Result<TableSchema> sql_type_to_kind(const fs::path& root, std::string_view table);

}  // namespace vevez::app
