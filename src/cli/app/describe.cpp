/*
 * Turns the live definition of one table into a TableSchema by way of a small program run inside
 * the project. sql_type_to_kind checks the table name, has describe_program write the source, runs
 * it, and passes the captured text to read_describe_output, which calls column_from_sql_type for
 * each ordinary column. The printing side and the reading side share one line format: name, type,
 * nullable, default, key, parted by tabs. A change to that order or count has to be made in both
 * functions together.
 */
#include "cli/app/describe.h"

#include "cli/app/runner.h"
#include "cli/app/template.h"
#include "support/unicode.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::app {

namespace {

std::string lower_case(std::string_view text) {
  std::u32string lower;
  for (char32_t c : utf8::decode(text)) unicode::append_lower(lower, c);
  return utf8::encode(lower.data(), lower.data() + lower.size());
}

// Only A to Z change, which is enough for its one use, comparing a default with "null".
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The search resumes at the place just erased, so neighbouring copies go too. `what` must not be
// empty: an empty text is found at the same place again and the loop would not end.
void remove_all(std::string& text, std::string_view what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

bool flag_text(std::string_view field) { return field == "true" || field == "1"; }

// Empty pieces are kept, so field positions stay fixed: "a\t\tb" gives "a", "" and "b", and an
// empty text gives one empty piece. The pieces are views into `text` and must not outlive it.
std::vector<std::string_view> split_on(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  while (true) {
    size_t at = text.find(sep);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::optional<std::string> unquote_single(std::string_view text) {
  std::string_view t = trim_white_space(text);
  // The length test comes first because a lone quote is both the front and the back character.
  if (t.size() < 2 || t.front() != '\'' || t.back() != '\'') return std::nullopt;
  return std::string(t.substr(1, t.size() - 2));
}

std::string describe_program(std::string_view table) {
  std::string out;
  out += "import { db, schema, ColumnInfo } from \"std:vdo\"\n";
  out += "fun main() : int {\n";
  out += "    if (!db().ok) { println(\"cannot connect: \" + db().error()) return 1 }\n";
  out += fill("    if (!schema().has_table(\"{}\")) {{ println(\"no table: {0}\") return 2 }}\n", {table});
  out += fill("    for (ColumnInfo c in schema().describe(\"{0}\")) {{\n", {table});
  out += "        string dflt = c.default_value ?? \"<none>\"\n";
  out +=
      "        println(c.name + \"\\t\" + c.type + \"\\t\" + \"${c.nullable}\" + \"\\t\" + dflt + \"\\t\" + "
      "\"${c.key}\")\n";
  out += "    }\n";
  out += "    return 0\n";
  out += "}\n";
  return out;
}

// Splits the lower-cased type into a base word and the text after "(", then picks the kind by
// exact base word. For "decimal(8,3)" the base is "decimal" and the numbers are 8 and 3, which
// become length and scale.
SchemaColumn column_from_sql_type(std::string_view name, std::string_view type, bool key) {
  const std::string lower = lower_case(type);
  std::string base;
  std::string arg_text;
  if (size_t paren = lower.find('('); paren != std::string::npos) {
    base = trim_white_space(std::string_view(lower).substr(0, paren));
    arg_text = lower.substr(paren + 1);
    while (!arg_text.empty() && arg_text.back() == ')') arg_text.pop_back();
  } else {
    base = trim_white_space(lower);
  }
  std::vector<int64_t> numbers;
  if (!arg_text.empty()) {
    for (std::string_view piece : split_on(arg_text, ',')) {
      // Pieces that are no integer, such as the quoted values of an enum, are passed over, so
      // `numbers` may be empty even when there was argument text.
      if (auto n = parse_int_literal(piece)) numbers.push_back(*n);
    }
  }
  // "int unsigned" has no parenthesis, so the word is still in the base here and would defeat the
  // exact comparisons below. The flag itself is read later from `lower`, which is left untouched.
  remove_all(base, " unsigned");
  auto first = [&]() -> std::optional<int64_t> {
    if (numbers.empty()) return std::nullopt;
    return numbers[0];
  };

  SchemaColumn c = SchemaColumn::make(name, "");
  // Guesses from a part of the base word when no exact name fits: "int8" becomes "integer" and
  // "nvarchar" becomes "varchar". "int" is looked for first.
  auto fallback = [&] {
    if (base.find("int") != std::string::npos) return "integer";
    if (base.find("char") != std::string::npos || base.find("text") != std::string::npos) return "varchar";
    return "text";
  };
  auto one_of = [&](std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
      if (base == w) return true;
    }
    return false;
  };
  if (base == "int") {
    c.kind = key ? "increments" : "integer";
  } else if (base == "integer") {
    c.kind = key ? "id" : "integer";
  } else if (base == "bigint") {
    c.kind = key ? "id" : "bigint";
  } else if (base == "serial") {
    c.kind = key ? "increments" : fallback();
  } else if (base == "bigserial") {
    c.kind = key ? "id" : fallback();
  } else if (base == "smallint") {
    c.kind = "smallint";
  } else if (base == "mediumint") {
    c.kind = "integer";
  } else if (base == "tinyint") {
    // "tinyint(1)" is taken as a boolean; "tinyint(4)" and a bare "tinyint" are small integers,
    // since an absent number does not equal 1.
    c.kind = first() == 1 ? "boolean" : "smallint";
  } else if (one_of({"varchar", "character varying"})) {
    c.kind = "varchar";
    c.length = first().value_or(255);
  } else if (one_of({"char", "bpchar", "character"})) {
    // A fixed width of 36 is the length of a UUID written with its hyphens, so char(36) is read as
    // a uuid column. Any other width stays a char, and a bare "char" leaves the length unset.
    if (first() == 36) {
      c.kind = "uuid";
    } else {
      c.kind = "char";
      c.length = first();
    }
  } else if (one_of({"text", "clob", "longtext", "mediumtext"})) {
    c.kind = "text";
  } else if (one_of({"bool", "boolean"})) {
    c.kind = "boolean";
  } else if (base == "real") {
    c.kind = "real";
  } else if (base == "float") {
    c.kind = "float";
  } else if (one_of({"double", "double precision"})) {
    c.kind = "double";
  } else if (one_of({"decimal", "numeric"})) {
    c.kind = "decimal";
    // Missing numbers are filled in: a bare "numeric" gets 10 and 2, "decimal(12)" gets 12 and 2.
    c.length = numbers.empty() ? 10 : numbers[0];
    c.scale = numbers.size() > 1 ? numbers[1] : 2;
  } else if (one_of({"blob", "bytea", "binary", "varbinary", "longblob", "mediumblob"})) {
    c.kind = "blob";
  } else if (base == "date") {
    c.kind = "date";
  } else if (one_of(
                 {"datetime", "timestamp", "timestamptz", "timestamp with time zone", "timestamp without time zone"})) {
    c.kind = "datetime";
  } else if (one_of({"json", "jsonb"})) {
    c.kind = "json";
  } else if (base == "uuid") {
    c.kind = "uuid";
  } else if (base == "enum") {
    c.kind = "enum";
    for (const std::string& piece : split_args(arg_text)) {
      if (auto value = unquote_single(piece)) c.enum_values.push_back(*value);
    }
  } else {
    c.kind = fallback();
  }
  c.is_unsigned = lower.find("unsigned") != std::string::npos;
  return c;
}

// Reads the output line by line and builds the schema in the order the columns were printed.
// Output without any column line is still a success, with an empty column list.
Result<TableSchema> read_describe_output(std::string_view table, std::string_view output) {
  TableSchema schema;
  schema.table = table;
  while (!output.empty()) {
    size_t nl = output.find('\n');
    std::string_view line = output.substr(0, nl);
    output = nl == std::string_view::npos ? std::string_view() : output.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string_view> fields = split_on(line, '\t');
    // Lines of another shape are skipped, so other text the run prints does not break the reading.
    // The program's two failure messages contain no tabs of their own and are recognised here by
    // how they start.
    if (fields.size() != 5) {
      if (line.starts_with("cannot connect") || line.starts_with("no table")) return err(std::string(line));
      continue;
    }
    const std::string_view name = fields[0];
    // These names become table-wide flags instead of columns. Either of the two time columns is
    // enough to set `timestamps`.
    if (name == "created_at" || name == "updated_at") {
      schema.timestamps = true;
      continue;
    }
    if (name == "deleted_at") {
      schema.soft_deletes = true;
      continue;
    }
    SchemaColumn c = column_from_sql_type(name, fields[1], flag_text(fields[4]));
    // A key column of kind "id" or "increments" is not nullable whatever the database reports, so
    // the kind must be settled before this line.
    c.nullable = flag_text(fields[2]) && c.kind != "id" && c.kind != "increments";
    const std::string_view dflt = fields[3];
    if (!dflt.empty() && ascii_lower(dflt) != "null" && dflt != "<none>") c.default_value = std::string(dflt);
    schema.columns.push_back(std::move(c));
  }
  return schema;
}

Result<TableSchema> sql_type_to_kind(const fs::path& root, std::string_view table) {
  // The name goes into string literals of the program, where a quote or an
  // interpolation would change what it runs.
  if (!is_identifier(table)) {
    return err("`" + utf8::lossy(table) + "` is not a table name (letters, digits and _, not starting with a digit)");
  }
  auto output = run_generated(root, "__describe", describe_program(table));
  // A failed run is passed on with its own error; the output is parsed only after a run that
  // succeeded.
  if (!output) return err(std::move(output).error());
  return read_describe_output(table, *output);
}

}  // namespace vevez::app
