/*
 * Checks how SQL type names and the printed description of a table become schema columns. Type
 * names are first tried alone through column_from_sql_type, then as one field of the tab-separated
 * lines given to read_describe_output, which also turns messages found among those lines into
 * errors. The output is supplied as strings, so these tests need no database. The last test alone
 * enters a scratch project, to show that a bad table name is refused before files appear.
 */
#include "cli/app/describe.h"

#include <gtest/gtest.h>

#include "app_test.h"

namespace vevez::app {
namespace {

// The defaults are what a column has when its type says nothing more, so most rows stop after the
// kind. Rows that set is_unsigned write {} for length and scale, because the fields are filled by
// position.
struct TypeCase {
  const char* type;
  bool key;
  const char* kind;
  std::optional<int64_t> length = std::nullopt;
  std::optional<int64_t> scale = std::nullopt;
  bool is_unsigned = false;
};

// The key flag can change the kind: `int` gives increments as a key and integer otherwise, and
// `serial` is recognised as a key but gives text without the flag. Text is also the result for an
// unfamiliar type such as `money`.
TEST(SqlTypes, KindsLengthsAndFlags) {
  // Missing sizes are filled in for some kinds: varchar gets 255, numeric gets 10 and 2, and
  // numeric(12) keeps its 12 and gets scale 2. In other rows the size picks the kind and is then
  // dropped: tinyint(1) is boolean, tinyint(4) smallint, and char(36) uuid with no length.
  TypeCase cases[] = {
      {"int", true, "increments"},
      {"integer", true, "id"},
      {"bigint", true, "id"},
      {"int", false, "integer"},
      {"INTEGER", false, "integer"},
      {"bigint", false, "bigint"},
      {"serial", true, "increments"},
      {"serial", false, "text"},
      {"bigserial", true, "id"},
      {"smallint", false, "smallint"},
      {"mediumint", false, "integer"},
      {"tinyint(1)", false, "boolean"},
      {"tinyint(4)", false, "smallint"},
      {"tinyint", false, "smallint"},
      {"char(36)", false, "uuid"},
      {"char(2)", false, "char", 2},
      {"bpchar", false, "char"},
      {"character varying(80)", false, "varchar", 80},
      {"VARCHAR(255)", false, "varchar", 255},
      {"varchar", false, "varchar", 255},
      {"decimal(8,2)", false, "decimal", 8, 2},
      {"numeric(12)", false, "decimal", 12, 2},
      {"numeric", false, "decimal", 10, 2},
      {"int unsigned", false, "integer", {}, {}, true},
      {"int(10) unsigned", false, "integer", {}, {}, true},
      {"double precision", false, "double"},
      {"timestamp with time zone", false, "datetime"},
      {"jsonb", false, "json"},
      {"bytea", false, "blob"},
      {"longtext", false, "text"},
      {"nvarchar(20)", false, "varchar"},
      {"tinytext", false, "varchar"},
      {"point", false, "integer"},
      {"money", false, "text"},
      {"\u00c9NUM('a')", false, "text"},  // lower-cased in full, then compared whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    SchemaColumn col = column_from_sql_type("c", c.type, c.key);
    // All four properties are compared for each row, so a length or scale that appears where the
    // row names none fails as well.
    EXPECT_EQ(col.kind, c.kind);
    EXPECT_EQ(col.length, c.length);
    EXPECT_EQ(col.scale, c.scale);
    EXPECT_EQ(col.is_unsigned, c.is_unsigned);
  }
  // The values come back in lower case, the unquoted x is left out, and the doubled quote stays
  // doubled.
  SchemaColumn state = column_from_sql_type("state", "ENUM('Open','Closed', x, 'it''s')", false);
  EXPECT_EQ(state.kind, "enum");
  EXPECT_EQ(state.enum_values, (std::vector<std::string>{"open", "closed", "it''s"}));
}

TEST(DescribeOutput, LinesBecomeColumns) {
  // The fields are name, type, nullable, default and key. Of the eleven lines, created_at and
  // updated_at become the timestamps flag and deleted_at the soft_deletes flag; the line without
  // tabs and the one with six fields are passed over. That leaves six columns, indexed below in
  // their order of appearance.
  auto t = read_describe_output("users",
                                "id\tINTEGER\ttrue\t<none>\ttrue\n"
                                "name\tVARCHAR(255)\tfalse\t<none>\tfalse\r\n"
                                "nick\tvarchar(20)\t1\tNULL\t1\n"
                                "note\ttext\ttrue\tnull\tfalse\n"
                                "state\ttext\tfalse\t'open'::text\tfalse\n"
                                "flag\tboolean\tfalse\t\tfalse\n"
                                "created_at\tdatetime\tfalse\t<none>\tfalse\n"
                                "updated_at\tdatetime\tfalse\t<none>\tfalse\n"
                                "deleted_at\tdatetime\ttrue\t<none>\tfalse\n"
                                "a warning line\n"
                                "tab\tin\tname\tx\tfalse\textra\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->table, "users");
  EXPECT_TRUE(t->timestamps);
  EXPECT_TRUE(t->soft_deletes);
  ASSERT_EQ(t->columns.size(), 6u);
  EXPECT_EQ(t->columns[0].kind, "id");
  EXPECT_FALSE(t->columns[0].nullable);  // a key column is never nullable
  EXPECT_EQ(t->columns[1].kind, "varchar");
  EXPECT_EQ(t->columns[1].length, 255);
  EXPECT_TRUE(t->columns[2].nullable);  // nullable whether or not it is a key
  EXPECT_EQ(t->columns[2].kind, "varchar");
  // NULL, null and an empty field all mean that there is no default. Other text, such as
  // 'open'::text, is kept as it came, with quotes and cast.
  EXPECT_EQ(t->columns[2].default_value, std::nullopt);
  EXPECT_EQ(t->columns[3].default_value, std::nullopt);
  EXPECT_EQ(t->columns[4].default_value, "'open'::text");
  EXPECT_EQ(t->columns[5].default_value, std::nullopt);
  // The five fields say nothing about unique or foreign keys, so both flags stay false.
  for (const auto& c : t->columns) EXPECT_FALSE(c.unique || c.foreign);
}

TEST(DescribeOutput, ProgramMessagesAreErrors) {
  auto no_table = read_describe_output("ghosts", "no table: ghosts\n");
  ASSERT_FALSE(no_table);
  EXPECT_EQ(no_table.error(), "no table: ghosts");
  // A message counts wherever it stands: the good id line before it does not rescue the result.
  // The carriage return is cut from the error text.
  auto no_db = read_describe_output("t", "id\tint\tfalse\t<none>\ttrue\ncannot connect: refused\r\n");
  ASSERT_FALSE(no_db);
  EXPECT_EQ(no_db.error(), "cannot connect: refused");
  // Empty output is a success with no columns, so success alone does not promise that there is a
  // column to use.
  auto empty = read_describe_output("t", "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->columns.empty());
}

// Blanks outside the quotes are trimmed and those inside kept. A lone quote is refused because the
// opening and closing quote must be two different characters.
TEST(DescribeOutput, UnquoteSingle) {
  EXPECT_EQ(unquote_single(" 'a b' "), "a b");
  EXPECT_EQ(unquote_single("''"), "");
  EXPECT_EQ(unquote_single("'"), std::nullopt);
  EXPECT_EQ(unquote_single("\"a\""), std::nullopt);
}

TEST(SqlTypeToKind, RefusesATableNameThatIsNotAnIdentifier) {
  testing::InScratch project;
  for (const char* table : {"a\"b", "${x}", "", "2x", "users; drop"}) {
    auto described = sql_type_to_kind(project.root(), table);
    // ASSERT is used because the error can be read only when the call has failed.
    ASSERT_FALSE(described) << table;
    EXPECT_NE(described.error().find("is not a table name"), std::string::npos);
  }
  // Refused before anything is written.
  EXPECT_FALSE(fs::exists(project.root() / ".vesk"));
}

}  // namespace
}  // namespace vevez::app
