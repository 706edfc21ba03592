/*
 * Checks the way from a model's source text to a table schema. parse_model_decl reads the
 * annotations and the first struct into a ModelDecl, using read_annotation's form of name,
 * arguments and remaining text. model_schema then picks a column kind from each field's type,
 * column name and annotations, and turns some fields into table flags instead of columns. The
 * tests share no state; each feeds short source text through decl.
 */
#include "cli/app/model.h"

#include <gtest/gtest.h>

namespace vevez::app {
namespace {

// Uses EXPECT because ASSERT can't be used in a function that returns a value. On failure the
// caller gets an empty ModelDecl, so no empty optional is dereferenced.
ModelDecl decl(std::string_view text) {
  auto model = parse_model_decl(text);
  EXPECT_TRUE(model.has_value()) << text;
  return model.value_or(ModelDecl{});
}

std::vector<std::string> field_names(const ModelDecl& model) {
  std::vector<std::string> names;
  for (const auto& f : model.fields) names.push_back(f.name);
  return names;
}

TEST(ReadAnnotation, NameArgumentsAndRest) {
  // Commas inside quotes or nested parentheses don't split, so three arguments come out. The
  // quotes of a string are dropped, and the remaining text keeps its leading blank.
  auto [a, rest] = read_annotation(R"(max_len(80, "x,y", f(1, 2)) string name)");
  EXPECT_EQ(a.name, "max_len");
  EXPECT_EQ(a.args, (std::vector<std::string>{"80", "x,y", "f(1, 2)"}));
  EXPECT_EQ(rest, " string name");
  auto [bare, after] = read_annotation("unique string email");
  EXPECT_EQ(bare.name, "unique");
  EXPECT_TRUE(bare.args.empty());
  EXPECT_EQ(after, " string email");
  // Without a closing parenthesis there are no arguments, and the remaining text starts at the
  // parenthesis itself.
  auto [open, left] = read_annotation("min(0 long n");
  EXPECT_TRUE(open.args.empty());
  EXPECT_EQ(left, "(0 long n");
  // The parenthesis must touch the name to count as its argument list.
  auto [spaced, tail] = read_annotation("min (0)");
  EXPECT_TRUE(spaced.args.empty());
  EXPECT_EQ(tail, " (0)");
}

TEST(ParseModelDecl, TableAndSoftDeletes) {
  EXPECT_EQ(decl("@table(\"people\")\nexport struct Person {\n}\n").table, "people");
  // The default table is the lower-cased struct name plus an s, without irregular plurals.
  EXPECT_EQ(decl("export struct Person {\n}\n").table, "persons");
  // An annotation without an argument leaves the default in place; when it is repeated, as in the
  // next check, the last one wins.
  EXPECT_EQ(decl("@table\nstruct Person {\n}\n").table, "persons");
  EXPECT_EQ(decl("@table(\"a\") @table(\"b\")\nstruct Person {\n}\n").table, "b");
  // Blank lines and comments don't separate an annotation from its struct, but another statement
  // such as an import does.
  EXPECT_TRUE(decl("@soft_deletes\n\n// note\nstruct Post {\n}\n").soft_deletes);
  EXPECT_FALSE(decl("@soft_deletes\nimport { x } from \"y\"\nstruct Post {\n}\n").soft_deletes);
  EXPECT_EQ(parse_model_decl("fun main() {}\n"), std::nullopt);
  EXPECT_EQ(parse_model_decl("struct {\n int x\n}\n"), std::nullopt);
}

TEST(ParseModelDecl, Fields) {
  // The text mixes fields with lines that must not become fields: a name starting with a digit, a
  // lone word, function bodies and a second struct. A trailing comma, an initial value and a
  // trailing comment are cut from the fields that stay.
  ModelDecl m = decl(R"(export struct User {
    @column("mail") @unique string email,
    string? nickname
    @hidden
    string secret
    long id = 0
    int 2fast
    lonely
    fun greet() : string {
        string not_a_field
        return "hi"
    }
    fun one() : int { return 1 }
    bool active // trailing comment
}
struct Second {
    int never
}
)");
  EXPECT_EQ(m.name, "User");
  EXPECT_EQ(m.table, "users");
  ASSERT_EQ(field_names(m), (std::vector<std::string>{"email", "nickname", "secret", "id", "active"}));
  EXPECT_EQ(m.fields[0].type_text, "string");
  // The annotation changes the column but not the field's own name, and it stays in the annotation
  // list beside unique.
  EXPECT_EQ(m.fields[0].column, "mail");
  ASSERT_EQ(m.fields[0].annotations.size(), 2u);
  EXPECT_EQ(m.fields[0].annotations[1].name, "unique");
  EXPECT_EQ(m.fields[1].type_text, "string?");
  EXPECT_EQ(m.fields[1].column, "nickname");
  // An annotation alone on its line is dropped.
  EXPECT_TRUE(m.fields[2].annotations.empty());
}

TEST(ParseModelDecl, BracesOnTheStructLine) {
  // The struct closes on its first line, so int x is outside it. In the next check the opening
  // brace is not on the struct line, and no fields are read.
  EXPECT_TRUE(decl("struct A { }\nint x\n").fields.empty());
  EXPECT_TRUE(decl("struct A\n{\n    int x\n}\n").fields.empty());
  // Without its closing brace the struct keeps the fields read so far.
  EXPECT_EQ(field_names(decl("struct A {\r\n    int x\r\n")), (std::vector<std::string>{"x"}));
}

// One line of a model and the column expected from it. The defaults describe a plain column, so a
// row spells out just what differs.
struct FieldCase {
  const char* line;
  const char* kind;  // "" for no column
  std::optional<int64_t> length = std::nullopt;
  bool nullable = false;
  bool is_unsigned = false;
  bool unique = false;
  std::optional<std::pair<std::string, std::string>> foreign = std::nullopt;
};

TEST(ModelSchema, KindsByTypeAndName) {
  using P = std::pair<std::string, std::string>;
  // A long or any field ending in _id refers to the pluralised table, so category_id gives
  // categories, while an int one does not. The type any also makes the column nullable. Repeated
  // annotations count by the first: 10 then 20 gives length 10, and min 1 then 0 does not give
  // unsigned. A max_len that is no number falls back to 255, and one on a text column is ignored.
  FieldCase cases[] = {
      {"long user_id", "bigint", {}, false, false, false, P{"users", "id"}},
      {"int user_id", "integer"},
      {"any author_id", "bigint", {}, true, false, false, P{"authors", "id"}},
      {"any score", "integer", {}, true},
      {"long category_id", "bigint", {}, false, false, false, P{"categories", "id"}},
      {"string? published_at", "datetime", {}, true},
      {"string birth_on", "date"},
      {"string start_date", "date"},
      {"string body", "text"},
      {"string meta", "json"},
      {"string ref_uuid", "uuid"},
      {"string title", "varchar", 255},
      {"@max_len(80) string title", "varchar", 80},
      {"@max_len(\"many\") string title", "varchar", 255},
      {"@max_len(10) @max_len(20) string title", "varchar", 10},
      {"@max_len(10) string body", "text"},
      {"@min(0) int views", "integer", {}, false, true},
      {"@min(1) int views", "integer"},
      {"@min(0) string title", "varchar", 255},
      {"@min(1) @min(0) long n", "bigint"},
      {"@unique bool flag", "boolean", {}, false, false, true},
      {"double ratio", "double"},
      {"float ratio", "double"},
      {"byte[] data", "blob"},
      {"char letter", ""},
      {"decimal price", ""},
      {"map<string, int> counts", ""},
      {"@ignore string cache", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TableSchema t = model_schema(decl("struct M {\n    " + std::string(c.line) + "\n}\n"));
    if (*c.kind == '\0') {
      EXPECT_TRUE(t.columns.empty());
      continue;
    }
    // Stops the test on a mismatch, because the next line indexes the first column.
    ASSERT_EQ(t.columns.size(), 1u);
    const SchemaColumn& col = t.columns[0];
    EXPECT_EQ(col.kind, c.kind);
    EXPECT_EQ(col.length, c.length);
    EXPECT_EQ(col.nullable, c.nullable);
    EXPECT_EQ(col.is_unsigned, c.is_unsigned);
    EXPECT_EQ(col.unique, c.unique);
    EXPECT_EQ(col.foreign, c.foreign);
  }
}

TEST(ModelSchema, IdsTimestampsAndSoftDeletes) {
  // The model the generator writes for the default stub gives the default schema.
  TableSchema stub = model_schema(decl(R"(@table("posts")
export struct Post {
    @id long id
    @max_len(255) string name
    string created_at
    string updated_at
}
)"));
  // created_at and updated_at become the timestamps flag and 255 is the default length, so the two
  // schemas are equal in all compared parts.
  EXPECT_EQ(stub, default_schema("posts"));
  TableSchema ids = model_schema(decl("struct M {\n    @id long key\n    @id int? n\n    int id\n    string id\n}\n"));
  // A long id gives kind id and an int id gives increments, whether marked by annotation or by
  // name; the question mark on n leaves no trace. A string named id is an ordinary varchar.
  ASSERT_EQ(ids.columns.size(), 4u);
  EXPECT_EQ(ids.columns[0], SchemaColumn::make("key", "id"));
  EXPECT_EQ(ids.columns[1], SchemaColumn::make("n", "increments"));
  EXPECT_EQ(ids.columns[2], SchemaColumn::make("id", "increments"));
  EXPECT_EQ(ids.columns[3].kind, "varchar");
  EXPECT_TRUE(model_schema(decl("@soft_deletes\nstruct M {\n}\n")).soft_deletes);
  // A deleted_at field switches on soft deletes and adds no column of its own.
  TableSchema deleted = model_schema(decl("struct M {\n    string? deleted_at\n}\n"));
  EXPECT_TRUE(deleted.soft_deletes);
  EXPECT_TRUE(deleted.columns.empty());
  // The column name decides, not the field name.
  TableSchema renamed = model_schema(decl("struct M {\n    @column(\"created_at\") string made\n}\n"));
  // One of the two timestamp columns is enough to set the flag.
  EXPECT_TRUE(renamed.timestamps);
}

}  // namespace
}  // namespace vevez::app
