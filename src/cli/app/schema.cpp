/*
 * Translates between the builder calls of a create migration and TableSchema values.
 * parse_schema_create finds the create call, bounds its body by the matching brace and scans it
 * for "t."; read_chain then splits each chain into calls and apply_call records each one in a
 * shared Reading. Order matters there, because modifiers change the column added last and a
 * foreign key finds only columns already read. render_column goes the other way, leaving out
 * arguments that equal the reader's defaults.
 */
#include "cli/app/schema.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <unordered_map>

#include "cli/app/kit.h"
#include "support/white_space.h"

namespace vevez::app {

namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

size_t skip_blanks(std::string_view text, size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// The position of the bracket matching the opener just before `at`, skipping
// double-quoted text (with backslash escapes); npos when it never closes.
size_t matching_close(std::string_view text, size_t at, char open, char close) {
  // The opener before `at` already counts as one level. In "(a(b)c)" read from 1, depth goes to 2
  // at the inner opener, back to 1 at index 4 and to 0 at index 6, which is returned.
  int depth = 1;
  for (size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. An unterminated string runs to the end of the text and gives npos.
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    if (c == open) ++depth;
    if (c == close && --depth == 0) return i;
  }
  return std::string_view::npos;
}

std::optional<int64_t> int_arg(const std::vector<std::string>& args, size_t index) {
  if (index >= args.size()) return std::nullopt;
  return parse_int_literal(args[index]);
}

std::optional<std::string> name_arg(const std::vector<std::string>& args, size_t index = 0) {
  if (index >= args.size()) return std::nullopt;
  return unquote_literal(args[index]);
}

// Builder methods that need only a column name and whose own name serves as the column's kind.
bool is_plain_kind(std::string_view method) {
  static constexpr std::string_view kPlain[] = {"integer", "bigint", "smallint", "double",   "float", "real", "boolean",
                                                "text",    "blob",   "date",     "datetime", "json",  "uuid"};
  return std::find(std::begin(kPlain), std::end(kPlain), method) != std::end(kPlain);
}

// The table being read, and where each column name first stands, so that a
// foreign key finds its column without a walk over all of them.
struct Reading {
  TableSchema table;
  // Holds indexes, not pointers, because growing the vector may move its columns.
  std::unordered_map<std::string, size_t> first_column;

  void append(SchemaColumn column) {
    // The index is the size before the push. try_emplace keeps an existing entry, so for a
    // duplicate name the first column stays the one found.
    first_column.try_emplace(column.name, table.columns.size());
    table.columns.push_back(std::move(column));
  }
};

// Applies one builder call, whether it follows "t." or stands in a chain.
void apply_call(Reading& reading, std::string_view method, const std::vector<std::string>& args) {
  TableSchema& table = reading.table;
  // Adds a column named by the first argument, or adds nothing and returns null when that argument
  // is absent or is not a literal. The pointer holds only until the next append.
  auto add = [&](std::string_view kind) -> SchemaColumn* {
    auto name = name_arg(args);
    if (!name) return nullptr;
    reading.append(SchemaColumn::make(*name, kind));
    return &table.columns.back();
  };
  // Taken before this call adds anything, so a modifier reaches the column of an earlier call: in
  // t.text("a").nullable() it is "a".
  SchemaColumn* last = table.columns.empty() ? nullptr : &table.columns.back();
  if (method == "id") {
    reading.append(SchemaColumn::make("id", "id"));
  } else if (method == "increments" || is_plain_kind(method)) {
    add(method);
  } else if (method == "varchar") {
    // An absent or unreadable length becomes 255, so t.varchar("a") and t.varchar("a", 255) give
    // equal columns. For char, in contrast, the length stays empty.
    if (SchemaColumn* c = add("varchar")) c->length = int_arg(args, 1).value_or(255);
  } else if (method == "char") {
    if (SchemaColumn* c = add("char")) c->length = int_arg(args, 1);
  } else if (method == "decimal") {
    if (SchemaColumn* c = add("decimal")) {
      // t.decimal("price", 8) gives length 8 and scale 2, as each argument falls back on its own.
      c->length = int_arg(args, 1).value_or(10);
      c->scale = int_arg(args, 2).value_or(2);
    }
  } else if (method == "enum_of") {
    if (SchemaColumn* c = add("enum"); c && args.size() > 1) {
      // The brackets are stripped before splitting, so ["a", "b"] is split as "a", "b". Pieces
      // that are not string literals are skipped.
      std::string_view list = trim_white_space(args[1]);
      while (!list.empty() && list.front() == '[') list.remove_prefix(1);
      while (!list.empty() && list.back() == ']') list.remove_suffix(1);
      for (const std::string& piece : split_args(list)) {
        if (auto value = unquote_literal(piece)) c->enum_values.push_back(*value);
      }
    }
  } else if (method == "foreign") {
    auto column = name_arg(args, 0);
    auto other = name_arg(args, 1);
    if (!column || !other) return;
    std::string referenced = name_arg(args, 2).value_or("id");
    // The key is attached by column name, not to the last column, so it may stand in a chain of
    // its own. One naming a column not read yet is dropped.
    if (auto at = reading.first_column.find(*column); at != reading.first_column.end()) {
      table.columns[at->second].foreign = std::make_pair(*other, referenced);
    }
  } else if (method == "nullable" || method == "unique" || method == "unsigned") {
    if (!last) return;
    (method == "nullable" ? last->nullable : method == "unique" ? last->unique : last->is_unsigned) = true;
  } else if (method == "default_to" || method == "default_raw") {
    if (!last) return;
    if (args.empty()) {
      last->default_value.reset();
    } else {
      // Kept as source text, quotes included, so that render_column can tell the string "1" from
      // the number 1.
      last->default_value = std::string(trim_white_space(args[0]));
    }
  } else if (method == "timestamps") {
    table.timestamps = true;
  } else if (method == "soft_deletes") {
    table.soft_deletes = true;
  }
}

// Reads the chain whose first method name starts at `at`; returns the
// position after its last call.
size_t read_chain(Reading& table, std::string_view body, size_t at) {
  // One round per call: from t.varchar("a", 40).nullable(), entered at "varchar", the first round
  // applies varchar with two arguments and the second applies nullable with none. A method without
  // parentheses is applied with no arguments too.
  while (true) {
    size_t end = at;
    while (end < body.size() && is_word_char(body[end])) ++end;
    if (end == at) return at;
    std::string_view method = body.substr(at, end - at);
    size_t pos = skip_blanks(body, end);
    std::vector<std::string> args;
    if (pos < body.size() && body[pos] == '(') {
      size_t close = matching_close(body, pos + 1, '(', ')');
      if (close == std::string_view::npos) {
        // When the parenthesis never closes, the call is applied without arguments and reading
        // resumes just inside it.
        pos = pos + 1;
      } else {
        args = split_args(body.substr(pos + 1, close - pos - 1));
        pos = close + 1;
      }
    }
    apply_call(table, method, args);
    size_t next = skip_blanks(body, pos);
    // Blanks and line breaks may precede the dot, so a chain can span several lines. The method
    // name must follow the dot directly.
    if (next >= body.size() || body[next] != '.') return pos;
    at = next + 1;
  }
}

// Accepts an optional sign, digits with an optional point and an optional exponent, plus inf,
// infinity and nan in either case. "5.", ".5" and "-1E3" pass; "", ".", "1e" and "1.2.3" do not,
// the last because text remains after "1.2".
bool parses_as_float(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view t = lower;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t == "inf" || t == "infinity" || t == "nan") return true;
  size_t i = 0;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && t[i] == 'e') {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

}  // namespace

SchemaColumn SchemaColumn::make(std::string_view name, std::string_view kind) {
  SchemaColumn c;
  c.name = name;
  c.kind = kind;
  return c;
}

std::optional<int64_t> parse_int_literal(std::string_view text) {
  std::string_view t = trim_white_space(text);
  const bool negative = !t.empty() && t[0] == '-';
  // One sign is removed, so "--5" fails the digit test. A plus must go because from_chars does not
  // accept it; a minus is put back below.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Read with the sign so that the most negative value fits.
  const std::string digits = (negative ? "-" : "") + std::string(t);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A value out of range gives none: 9223372036854775807 is read, one more is not.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<TableSchema> parse_schema_create(std::string_view text) {
  size_t call = text.find("schema().create(");
  // Computed before the check for npos; when the first search fails, the branch below replaces it
  // or returns.
  size_t after = call + std::string_view("schema().create(").size();
  if (call == std::string_view::npos) {
    call = text.find("schema().create_if_missing(");
    if (call == std::string_view::npos) return std::nullopt;
    after = call + std::string_view("schema().create_if_missing(").size();
  }
  size_t quote = skip_blanks(text, after);
  if (quote >= text.size() || text[quote] != '"') return std::nullopt;
  size_t name_end = text.find('"', quote + 1);
  if (name_end == std::string_view::npos) return std::nullopt;
  size_t open = text.find('{', name_end + 1);
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = matching_close(text, open + 1, '{', '}');
  if (close == std::string_view::npos) return std::nullopt;

  Reading reading;
  reading.table.table = text.substr(quote + 1, name_end - quote - 1);
  std::string_view body = text.substr(open + 1, close - open - 1);
  for (size_t i = 0; i < body.size();) {
    if (body.compare(i, 2, "//") == 0) {
      size_t line_end = body.find('\n', i);
      i = line_end == std::string_view::npos ? body.size() : line_end + 1;
    } else if (body.compare(i, 2, "t.") == 0 && (i == 0 || !is_word_char(body[i - 1]))) {
      size_t resume = read_chain(reading, body, i + 2);
      // Resuming behind the chain keeps its arguments out of the scan, so a "t." inside a string
      // argument is not taken for a builder call.
      i = std::max(resume, i + 2);
    } else {
      ++i;  // the bytes of a non-ASCII character never start a match
    }
  }
  // A member is not moved implicitly on return, so without std::move the columns would be copied.
  return std::move(reading.table);
}

std::string render_column(const SchemaColumn& c) {
  auto num = [](std::optional<int64_t> v, int64_t fallback) { return std::to_string(v.value_or(fallback)); };
  std::string out;
  if (c.kind == "id") {
    out = "t.id()";
  } else if (c.kind == "char") {
    // A char column without a length is written with 1, so reading the text back gives length 1
    // instead of none.
    out = "t.char(\"" + c.name + "\", " + num(c.length, 1) + ")";
  } else if (c.kind == "enum") {
    // The kind is "enum" but the method is enum_of, so the general branch below cannot write it.
    out = "t.enum_of(\"" + c.name + "\", [";
    for (size_t i = 0; i < c.enum_values.size(); ++i) {
      if (i != 0) out += ", ";
      out += "\"" + c.enum_values[i] + "\"";
    }
    out += "])";
  } else if (c.kind == "varchar") {
    out = !c.length || *c.length == 255 ? "t.varchar(\"" + c.name + "\")"
                                        : "t.varchar(\"" + c.name + "\", " + num(c.length, 255) + ")";
  } else if (c.kind == "decimal") {
    out = "t.decimal(\"" + c.name + "\", " + num(c.length, 10) + ", " + num(c.scale, 2) + ")";
  } else if (c.kind == "increments") {
    out = "t.increments(\"" + c.name + "\")";
  } else {
    out = "t." + c.kind + "(\"" + c.name + "\")";
  }
  if (c.nullable) out += ".nullable()";
  if (c.unique) out += ".unique()";
  if (c.is_unsigned) out += ".unsigned()";
  if (c.default_value) {
    const std::string& d = *c.default_value;
    if (d.starts_with('"') || parses_as_float(d) || d == "true" || d == "false") {
      out += ".default_to(" + d + ")";
    } else {
      std::string_view bare = d;
      while (!bare.empty() && bare.front() == '"') bare.remove_prefix(1);
      while (!bare.empty() && bare.back() == '"') bare.remove_suffix(1);
      out += ".default_raw(\"" + std::string(bare) + "\")";
    }
  }
  if (c.foreign) {
    // "id" is what the reader assumes for a missing third argument, so ("users", "id") on user_id
    // becomes .foreign("user_id", "users").
    out += c.foreign->second == "id"
               ? ".foreign(\"" + c.name + "\", \"" + c.foreign->first + "\")"
               : ".foreign(\"" + c.name + "\", \"" + c.foreign->first + "\", \"" + c.foreign->second + "\")";
  }
  return out;
}

TableSchema default_schema(std::string_view table) {
  TableSchema schema;
  schema.table = table;
  schema.columns.push_back(SchemaColumn::make("id", "id"));
  schema.columns.push_back(SchemaColumn::make("name", "varchar"));
  // Set explicitly because make leaves the length empty; it equals what the reader gives
  // t.varchar("name").
  schema.columns.back().length = 255;
  schema.timestamps = true;
  return schema;
}

// Left out are the id and increments keys, float, real, boolean, blob and json.
bool is_list_column(const SchemaColumn& column) {
  static constexpr std::string_view kListed[] = {"varchar", "char",    "text",     "enum",   "date",   "datetime",
                                                 "uuid",    "integer", "smallint", "bigint", "double", "decimal"};
  return !column.nullable && std::find(std::begin(kListed), std::end(kListed), column.kind) != std::end(kListed);
}

std::string migration_name_of(std::string_view stem) {
  std::string_view rest = stem;
  // Each round removes one digit group and its underscore: 2024_01_02_030405_create_users leaves
  // create_users. Group lengths are not checked, and a stem such as 2024_01_users comes back whole
  // because its third piece has no underscore after it.
  for (int piece = 0; piece < 4; ++piece) {
    size_t underscore = rest.find('_');
    if (underscore == std::string_view::npos || underscore == 0) return std::string(stem);
    for (char c : rest.substr(0, underscore)) {
      if (c < '0' || c > '9') return std::string(stem);
    }
    rest.remove_prefix(underscore + 1);
  }
  return std::string(rest);
}

}  // namespace vevez::app
