/*
 * Checks both directions between migration text and a TableSchema: parse_schema_create reads a
 * create call into columns and flags, and render_column writes a column back as a call on t. The
 * parser is lenient, skipping calls it does not know and filling in default lengths, so many tests
 * pin down what is left out. Column defaults are held as source text, quotes included, which
 * decides how they are written again. The smaller helpers for integers, migration names and list
 * columns are checked at the end.
 */
#include "cli/app/schema.h"

#include <gtest/gtest.h>

#include "cli/app/migrations.h"

namespace vevez::app {
namespace {

// Wraps the body in a complete create call, so a test can give just the calls on t. A failed parse
// is recorded and returned as an empty schema.
TableSchema read(std::string_view body, std::string_view table = "users") {
  std::string text =
      "schema().create(\"" + std::string(table) + "\", fun(Table t) : void {\n" + std::string(body) + "\n})\n";
  auto schema = parse_schema_create(text);
  EXPECT_TRUE(schema.has_value());
  return schema.value_or(TableSchema{});
}

SchemaColumn column(std::string_view name, std::string_view kind) { return SchemaColumn::make(name, kind); }

TEST(ParseSchemaCreate, TemplatesReadBack) {
  // The default create template is the default schema; the alter stub has no create call.
  EXPECT_EQ(parse_schema_create(create_template("create_posts", "posts")), default_schema("posts"));
  EXPECT_EQ(parse_schema_create(alter_stub("add_flag")), std::nullopt);
  TableSchema empty = read("");
  EXPECT_TRUE(empty.columns.empty());
  EXPECT_FALSE(empty.timestamps);
  EXPECT_FALSE(empty.soft_deletes);
}

TEST(ParseSchemaCreate, ColumnsAndChains) {
  // The rows cover calls with and without optional arguments, a chain that continues on the next
  // line, and arguments that are not literals.
  TableSchema t = read(R"(
        t.varchar("email")
            .unique()
        t.varchar("code", 8)
        t.varchar("slug", x)
        t.char("cc")
        t.char("iso", 2)
        t.decimal("price")
        t.decimal("tax", 8)
        t.decimal("rate", 12, 4)
        t.enum_of("state", ["open", closed, "done"])
        t.integer("user_id").foreign("user_id", "users")
        t.bigint("owner").foreign("owner", "people", "uuid").nullable().unsigned()
        t.boolean("on").default_raw("true")
        t.text("bio"). nullable()
        t.soft_deletes()
        t.timestamps())");
  SchemaColumn email = column("email", "varchar");
  email.length = 255;
  email.unique = true;
  SchemaColumn code = column("code", "varchar");
  code.length = 8;
  SchemaColumn slug = column("slug", "varchar");
  // The length given is a name, not a number, so the default of 255 applies, as it does for email
  // without one.
  slug.length = 255;
  // Unlike varchar, a char without a length keeps it empty; the value 1 is filled in when the
  // column is rendered.
  SchemaColumn cc = column("cc", "char");
  SchemaColumn iso = column("iso", "char");
  iso.length = 2;
  SchemaColumn price = column("price", "decimal");
  // A decimal without numbers is read as 10 and 2. With one number, as in tax, just the length
  // changes and the scale stays 2.
  price.length = 10;
  price.scale = 2;
  SchemaColumn tax = column("tax", "decimal");
  tax.length = 8;
  tax.scale = 2;
  SchemaColumn rate = column("rate", "decimal");
  rate.length = 12;
  rate.scale = 4;
  SchemaColumn state = column("state", "enum");
  // The unquoted entry is skipped and the two strings around it are kept.
  state.enum_values = {"open", "done"};
  SchemaColumn user_id = column("user_id", "integer");
  // When foreign has two arguments the referenced column is id; owner below names uuid as a third.
  user_id.foreign = {{"users", "id"}};
  SchemaColumn owner = column("owner", "bigint");
  owner.foreign = {{"people", "uuid"}};
  owner.nullable = owner.is_unsigned = true;
  SchemaColumn on = column("on", "boolean");
  // The value keeps its quotes, so the string "true" can be told apart from the bare word true.
  on.default_value = "\"true\"";
  // A space after the dot ends the chain: bio stays not nullable.
  SchemaColumn bio = column("bio", "text");
  std::vector<SchemaColumn> expected{email, code, slug, cc, iso, price, tax, rate, state, user_id, owner, on, bio};
  // The sizes must agree before the loop indexes both lists by position. The timestamps and
  // soft_deletes calls set flags and so are not counted.
  ASSERT_EQ(t.columns.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t.columns[i], expected[i]) << expected[i].name;
  EXPECT_TRUE(t.timestamps);
  EXPECT_TRUE(t.soft_deletes);
}

TEST(ParseSchemaCreate, CallsThatChangeNothing) {
  // The first two calls come before there is a column to change. The argument of t.id is ignored,
  // xt is a different object, a comment is not code, and a column needs a quoted name. The kinds
  // bool, timestamp and string are not known here.
  TableSchema t = read(R"(
        t.nullable()
        t.foreign("missing_id", "users")
        t.id("uuid")
        xt.integer("no")
        // t.integer("commented")
        t.integer(unquoted)
        t.bool("b")
        t.timestamp("ts")
        t.string("s")
        t.whatever("w").unique()
        t.integer("ok"))");
  ASSERT_EQ(t.columns.size(), 2u);
  // The unique chained after an unknown call lands on the last column there is.
  SchemaColumn id_unique = column("id", "id");
  id_unique.unique = true;
  EXPECT_EQ(t.columns[0], id_unique);
  EXPECT_EQ(t.columns[1], column("ok", "integer"));
}

TEST(ParseSchemaCreate, WhichCreateCallAndWhenThereIsNone) {
  std::string both =
      "schema().create_if_missing(\"early\", fun(Table t) : void { t.id() })\n"
      "schema().create(\"later\", fun(Table t) : void { })\n";
  // A create call is preferred even when create_if_missing comes earlier in the text; the latter
  // is used when it stands alone.
  EXPECT_EQ(parse_schema_create(both)->table, "later");
  EXPECT_EQ(parse_schema_create("schema().create_if_missing( \"x\", fun(Table t) : void { t.id() })")->table, "x");
  // Each text breaks off or deviates at a different point: no call, a table without quotes, an
  // unclosed string, no function, and a body without its closing brace.
  for (const char* text : {"", "schema().create(users, fun(Table t) : void {})", "schema().create(\"users",
                           "schema().create(\"users\")", "schema().create(\"users\", fun(Table t) : void { t.id()"}) {
    EXPECT_EQ(parse_schema_create(text), std::nullopt) << text;
  }
  // Braces inside a string do not end the body.
  TableSchema t = read(R"(t.varchar("a").default_to("}") t.integer("b"))");
  ASSERT_EQ(t.columns.size(), 2u);
  EXPECT_EQ(t.columns[0].default_value, "\"}\"");
  // An unmatched parenthesis gives no arguments and reading goes on after it.
  TableSchema open = read("t.integer( t.integer(\"n\")");
  ASSERT_EQ(open.columns.size(), 1u);
  EXPECT_EQ(open.columns[0].name, "n");
}

TEST(RenderColumn, EveryKindAndModifier) {
  SchemaColumn c = column("code", "char");
  // A char without a length is written with 1.
  EXPECT_EQ(render_column(c), R"(t.char("code", 1))");
  c = column("state", "enum");
  c.enum_values = {"open", "done"};
  EXPECT_EQ(render_column(c), R"(t.enum_of("state", ["open", "done"]))");
  c = column("name", "varchar");
  EXPECT_EQ(render_column(c), R"(t.varchar("name"))");
  c.length = 255;
  // 255 is the length the parser fills in, so it is left out, and reading the text back gives the
  // same column.
  EXPECT_EQ(render_column(c), R"(t.varchar("name"))");
  c.length = 80;
  EXPECT_EQ(render_column(c), R"(t.varchar("name", 80))");
  EXPECT_EQ(render_column(column("price", "decimal")), R"(t.decimal("price", 10, 2))");
  EXPECT_EQ(render_column(column("n", "increments")), R"(t.increments("n"))");
  // The id call takes no name, so the column's name is not written.
  EXPECT_EQ(render_column(column("whatever", "id")), "t.id()");
  // A kind without special handling becomes the method name as it stands.
  EXPECT_EQ(render_column(column("geo", "point")), R"(t.point("geo"))");
  c = column("user_id", "bigint");
  c.nullable = c.unique = c.is_unsigned = true;
  c.default_value = "-1";
  c.foreign = {{"users", "id"}};
  // Modifiers come out in this fixed order, whatever order the fields were set in. The referenced
  // column is left out because id is the default.
  EXPECT_EQ(render_column(c),
            R"(t.bigint("user_id").nullable().unique().unsigned().default_to(-1).foreign("user_id", "users"))");
  c = column("owner", "bigint");
  c.foreign = {{"people", "uuid"}};
  EXPECT_EQ(render_column(c), R"(t.bigint("owner").foreign("owner", "people", "uuid"))");
  c = column("d", "decimal");
  // Set values are written as they are, even negative or zero; 10 and 2 replace missing ones
  // alone.
  c.length = -3;
  c.scale = 0;
  EXPECT_EQ(render_column(c), R"(t.decimal("d", -3, 0))");
}

TEST(RenderColumn, Defaults) {
  struct Case {
    const char *text, *rendered;
  } cases[] = {
      {"\"x\"", ".default_to(\"x\")"},
      {"0", ".default_to(0)"},
      {"1.5", ".default_to(1.5)"},
      {"-2e3", ".default_to(-2e3)"},
      {"NaN", ".default_to(NaN)"},
      {"Infinity", ".default_to(Infinity)"},
      {"true", ".default_to(true)"},
      {"false", ".default_to(false)"},
      {"CURRENT_TIMESTAMP", ".default_raw(\"CURRENT_TIMESTAMP\")"},
      {"now()", ".default_raw(\"now()\")"},
      {"TRUE", ".default_raw(\"TRUE\")"},
      {"1e", ".default_raw(\"1e\")"},
      {"'open'::text", ".default_raw(\"'open'::text\")"},
      {"x\"", ".default_raw(\"x\")"},
  };
  for (const auto& c : cases) {
    SchemaColumn col = column("c", "text");
    col.default_value = c.text;
    EXPECT_EQ(render_column(col), std::string("t.text(\"c\")") + c.rendered) << c.text;
  }
  // A default read from default_raw with a string keeps its quotes.
  TableSchema t = read(R"(t.text("s").default_raw("hi"))");
  EXPECT_EQ(render_column(t.columns[0]), R"(t.text("s").default_to("hi"))");
}

TEST(ParseIntLiteral, SignsSpacesAndRange) {
  EXPECT_EQ(parse_int_literal(" 42 "), 42);
  EXPECT_EQ(parse_int_literal("-7"), -7);
  EXPECT_EQ(parse_int_literal("+7"), 7);
  EXPECT_EQ(parse_int_literal("9223372036854775807"), INT64_MAX);
  // The smallest value is one further from zero than the largest, so it can't be read as a
  // positive number and then negated.
  EXPECT_EQ(parse_int_literal("-9223372036854775808"), INT64_MIN);
  // These fail for a sign without digits, empty text, characters after the digits, a value one
  // above the maximum, a second sign, or a blank between digits.
  for (const char* bad : {"-", "+", "", "1e3", "4x", "9223372036854775808", "+-1", "--1", "1 2"}) {
    EXPECT_EQ(parse_int_literal(bad), std::nullopt) << bad;
  }
}

TEST(MigrationNames, FromFileStems) {
  struct Case {
    const char *stem, *name;
  } cases[] = {{"2026_01_01_000000_create_users", "create_users"},
               {"add_index", "add_index"},
               {"2026_01_x1_000000_create_users", "2026_01_x1_000000_create_users"},
               {"2026_01_01_000000", "2026_01_01_000000"},
               {"2026_01_01_000000_", ""},
               {"1_2_3_4_a_b", "a_b"},
               {"2026__01_01_x", "2026__01_01_x"}};
  for (const auto& c : cases) EXPECT_EQ(migration_name_of(c.stem), c.name) << c.stem;
}

TEST(Schema, DefaultSchemaAndListColumns) {
  TableSchema posts = default_schema("posts");
  EXPECT_EQ(posts.table, "posts");
  ASSERT_EQ(posts.columns.size(), 2u);
  EXPECT_EQ(posts.columns[0], column("id", "id"));
  EXPECT_EQ(posts.columns[1].kind, "varchar");
  EXPECT_EQ(posts.columns[1].length, 255);
  EXPECT_TRUE(posts.timestamps);
  EXPECT_FALSE(posts.soft_deletes);

  SchemaColumn name = column("name", "varchar");
  // A plain varchar is a list column, but being nullable rules it out, as do the kinds in the loop
  // below.
  EXPECT_TRUE(is_list_column(name));
  name.nullable = true;
  EXPECT_FALSE(is_list_column(name));
  for (const char* kind : {"boolean", "float", "id", "json", "blob"}) EXPECT_FALSE(is_list_column(column("x", kind)));
}

}  // namespace
}  // namespace vevez::app
