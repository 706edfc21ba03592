/*
 * Covers the helpers for filling templates, reading command arguments, forming names, finding the
 * project root and creating files. The first groups are plain string cases, where the expected
 * value beside each input is the rule. The later ones enter a scratch project, because
 * current_project_root starts from the working directory and write_new_file touches the disk.
 * write_new_file is also handed the root, which it uses to shorten the path it prints.
 */
#include "cli/app/kit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_test.h"
#include "cli/app/template.h"

namespace vevez::app {
namespace {

using testing::InScratch;
using testing::stdout_of;

TEST(Template, BracesNumbersAndBarePlaceholders) {
  // A bare {} goes on from the placeholder before it, so after {0} it takes b. In {1}{}{0} below,
  // {1} gives b, {} moves on to c, and {0} goes back to a.
  EXPECT_EQ(fill("{0}{}", {"a", "b"}), "ab");
  EXPECT_EQ(fill("{}-{}", {"a", "b"}), "a-b");
  EXPECT_EQ(fill("{1}{}{0}", {"a", "b", "c"}), "bca");
  // Doubled braces give one literal brace, which lets a template hold code blocks. A number can be
  // repeated to use the same argument again, as the function name in the next case.
  EXPECT_EQ(fill("{{ {} }}", {"x"}), "{ x }");
  EXPECT_EQ(fill("fun {0}() {{ {0}() }}", {"f"}), "fun f() { f() }");
  EXPECT_EQ(fill("}} {{", {}), "} {");
}

TEST(Args, FirstPositionalFlagValueAndShortFlags) {
  // A short flag takes no value, so the word after -m is the positional. --from does take one, and
  // in the next case its value db is not mistaken for a positional.
  EXPECT_EQ(first_positional({"-m", "User"}), "User");
  EXPECT_EQ(first_positional({"--from", "db"}), std::nullopt);
  // An empty word still counts as the first positional; it is not the same as having none.
  EXPECT_EQ(first_positional({"", "User"}), "");
  EXPECT_EQ(first_positional({"--model", "Post", "Comment"}), "Comment");
  // The value is already joined by the equals sign, so the following word is not used up.
  EXPECT_EQ(first_positional({"--from=db", "User"}), "User");
  EXPECT_EQ(first_positional({"x", "--count"}), "x");
  EXPECT_EQ(first_positional({"--count"}), std::nullopt);
  // --only is not among the options with values: its value counts.
  EXPECT_EQ(first_positional({"--only", "A"}), "A");

  EXPECT_EQ(flag_value({"--from", "db"}, "--from"), "db");
  EXPECT_EQ(flag_value({"--from=db"}, "--from"), "db");
  // An empty value after the equals sign is a value, while a flag that ends the list has none and
  // gives nullopt.
  EXPECT_EQ(flag_value({"--from="}, "--from"), "");
  EXPECT_EQ(flag_value({"x", "--from"}, "--from"), std::nullopt);
  EXPECT_EQ(flag_value({"--from", "a", "--from", "b"}, "--from"), "a");
  // The next word is taken as the value even when it looks like a flag itself.
  EXPECT_EQ(flag_value({"--from", "--page"}, "--from"), "--page");
  // The name must match in full, so a longer flag that begins with --from is not taken for it.
  EXPECT_EQ(flag_value({"--fromage=1"}, "--from"), std::nullopt);

  // Letters are gathered in the order given, from words with a single dash only. A lone dash adds
  // nothing, and a digit is taken like a letter.
  EXPECT_EQ(short_flags({"User", "-mc", "-p", "--seeder"}), "mcp");
  EXPECT_EQ(short_flags({"User"}), "");
  EXPECT_EQ(short_flags({"-", "--page", "-5"}), "5");
  EXPECT_TRUE(list_contains({"a", "--seed"}, "--seed"));
  EXPECT_FALSE(list_contains({"--Seed"}, "--seed"));
}

TEST(Args, SplitArgs) {
  using V = std::vector<std::string>;
  // A comma splits only outside quotes and brackets, so the three arguments stay whole although
  // each one holds a comma or a colon.
  EXPECT_EQ(split_args(R"("a, b", [1, 2], {x: 1})"), (V{R"("a, b")", "[1, 2]", "{x: 1}"}));
  // An empty argument in the middle is kept, but in the next case a trailing comma adds no empty
  // one at the end.
  EXPECT_EQ(split_args("a,,b"), (V{"a", "", "b"}));
  EXPECT_EQ(split_args("a, b,"), (V{"a", "b"}));
  EXPECT_EQ(split_args(""), V{});
  // The bracket is never closed, so the comma stays inside it and the rest is one argument.
  EXPECT_EQ(split_args("f(a, b"), (V{"f(a, b"}));
  // The escaped quote does not end the string, so the comma after it belongs to the first
  // argument.
  EXPECT_EQ(split_args(R"("a\", b", c)"), (V{R"("a\", b")", "c"}));
  EXPECT_EQ(split_args("\u00a0a\u00a0, b"), (V{"a", "b"}));  // Unicode white space trimmed
  EXPECT_EQ(split_args("\"a\\"), (V{"\"a\\"}));              // a backslash at the very end
  EXPECT_EQ(split_args(") , ("), (V{") , ("}));              // below depth zero a comma does not split
}

TEST(Names, IdentifiersPluralsAndTables) {
  for (const char* yes : {"User", "_tmp", "user2", "_"}) EXPECT_TRUE(is_identifier(yes)) << yes;
  for (const char* no : {"2user", "user-name", "caf\u00e9", "", "a b"}) EXPECT_FALSE(is_identifier(no)) << no;

  // Endings in x, ss, ch and sh take es. A final y takes s after a, e or o, and otherwise becomes
  // ies, even when it is the whole word.
  struct Case {
    const char *word, *plural;
  } plurals[] = {{"box", "boxes"},
                 {"address", "addresses"},
                 {"match", "matches"},
                 {"wish", "wishes"},
                 {"category", "categories"},
                 {"day", "days"},
                 {"key", "keys"},
                 {"toy", "toys"},
                 {"guy", "guies"},
                 {"person", "persons"},
                 {"quiz", "quizs"},
                 {"y", "ies"},
                 {"", "s"}};
  for (const auto& c : plurals) EXPECT_EQ(plural_table(c.word), c.plural) << c.word;

  // A capital after the first character gets an underscore before it and is lowered, then the
  // plural rule is applied. APIKey therefore splits at each letter, and Blog_Post ends up with two
  // underscores, its own and the added one.
  struct Table {
    const char *model, *table;
  } tables[] = {{"User", "users"},
                {"BlogPost", "blog_posts"},
                {"Category", "categories"},
                {"Address", "addresses"},
                {"APIKey", "a_p_i_keys"},
                {"user_profile", "user_profiles"},
                {"Blog_Post", "blog__posts"},
                {"\u00c9cole", "\u00e9coles"},     // a non-ASCII capital first
                {"Stra\u1e9ee", "stra_\u00dfes"},  // capital sharp s lowers to one letter
                {"Caf\u00e9", "caf\u00e9s"},       // lower-case non-ASCII copied
                {"X\xff", "x\xffs"}};              // a stray byte is copied
  for (const auto& c : tables) EXPECT_EQ(table_name_for(c.model), c.table) << c.model;
}

TEST(Literals, UnquoteLiteral) {
  EXPECT_EQ(unquote_literal("  \"a b\"  "), "a b");
  EXPECT_EQ(unquote_literal("\"\""), "");
  EXPECT_EQ(unquote_literal("\""), std::nullopt);
  EXPECT_EQ(unquote_literal("word"), std::nullopt);
  EXPECT_EQ(unquote_literal("\"open"), std::nullopt);
  // Only the outer quotes are removed; the backslash before the inner quote stays, as escapes are
  // not decoded.
  EXPECT_EQ(unquote_literal(R"("a\"b")"), R"(a\"b)");
}

TEST(Paths, RelativeToRootAndSorting) {
  EXPECT_EQ(relative_to_root("/p/models/User.vesk", "/p"), "models/User.vesk");
  EXPECT_EQ(relative_to_root("/p/models/User.vesk", "/p/"), "models/User.vesk");
  // /px begins with the same letters as /p but is another directory, so the path is returned
  // whole.
  EXPECT_EQ(relative_to_root("/px/User.vesk", "/p"), "/px/User.vesk");
  EXPECT_EQ(relative_to_root("/q/User.vesk", "/p"), "/q/User.vesk");
  std::vector<fs::path> paths{"d/b_2", "d/B", "d/a", "d/\xc3\xa9", "d/a_1"};
  sort_paths(paths);
  // The order is by bytes: capital B comes before small a, and the two-byte accented letter comes
  // after the ASCII ones.
  EXPECT_EQ(paths, (std::vector<fs::path>{"d/B", "d/a", "d/a_1", "d/b_2", "d/\xc3\xa9"}));
}

TEST(ProjectRoot, NearestManifestElseCurrentDirectory) {
  InScratch project;
  project.write("vesk.toml", "[package]\nname = \"p\"\n");
  fs::create_directories("src/deep");
  fs::current_path("src/deep");
  // The comparison holds because InScratch keeps the resolved name of its directory, as the
  // working directory is reported.
  EXPECT_EQ(current_project_root().value(), project.root());
  fs::current_path(project.root());
  fs::remove("vesk.toml");
  fs::current_path("src");
  // Without a manifest the answer is src itself, not its parent. This relies on there being no
  // vesk.toml in the directories above the scratch one.
  EXPECT_EQ(current_project_root().value(), project.root() / "src");
}

TEST(WriteNewFile, CreatesDirectoriesAndReportsTheRelativePath) {
  // The printed line is compared exactly, so colour codes in it would fail the test.
  testing::ColorOff color;
  InScratch project;
  const fs::path path = project.root() / "app/controllers/UserController.vesk";
  std::string out = stdout_of([&] { ASSERT_TRUE(write_new_file(path, "text\n", "make:controller", project.root())); });
  EXPECT_EQ(out, "make:controller wrote app/controllers/UserController.vesk\n");
  EXPECT_EQ(project.read("app/controllers/UserController.vesk"), "text\n");
}

TEST(WriteNewFile, NeverReplacesAFileADirectoryOrALink) {
  InScratch project;
  project.write("models/User.vesk", "mine\n");
  fs::create_directories("models/Dir.vesk");
  // The link's target does not exist, so a check that follows links would report the name as free.
  // The link itself must count as taken.
  fs::create_symlink(project.root() / "elsewhere.txt", "models/Link.vesk");
  for (const char* name : {"models/User.vesk", "models/Dir.vesk", "models/Link.vesk"}) {
    const fs::path path = project.root() / name;
    std::string out = stdout_of([&] {
      auto written = write_new_file(path, "new\n", "make:model", project.root());
      ASSERT_FALSE(written);
      // The error gives the full path, unlike the success message, which is relative to the root.
      EXPECT_EQ(written.error(), "already exists: " + path.string());
    });
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(project.read("models/User.vesk"), "mine\n");
  // The dangling link's target was not created through it.
  EXPECT_FALSE(fs::exists(project.root() / "elsewhere.txt"));
}

TEST(WriteNewFile, ADirectoryThatCannotBeMadeGivesTheSystemText) {
  InScratch project;
  // A plain file named models stands where the parent directory is needed, so creating that
  // directory fails before User.vesk can be written.
  project.write("models", "a file where a directory should be\n");
  auto written = write_new_file(project.root() / "models/User.vesk", "x", "make:model", project.root());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Not a directory");
}

}  // namespace
}  // namespace vevez::app
