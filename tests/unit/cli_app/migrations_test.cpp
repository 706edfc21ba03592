/*
 * Checks how migrations are named, written, refused and found again, and how a model's schema is
 * loaded from them. Most tests hold an InScratch project, which makes the current directory a
 * throwaway project root, so the relative paths used here resolve inside it. Text is compared with
 * golden files from the source tree, while stamps taken from the clock are matched by pattern. The
 * refusal tests also look at the disk afterwards, because a refused call must leave nothing
 * behind.
 */
#include "cli/app/migrations.h"

#include <gtest/gtest.h>

#include <regex>

#include "app_test.h"
#include "support/file.h"

namespace vevez::app {
namespace {

using testing::InScratch;
using testing::stdout_of;

// Goes through VEVEZ_SOURCE_DIR because the current directory may already be a scratch project
// when this is called.
std::string golden(std::string_view name) {
  return testing::slurp(std::string(VEVEZ_SOURCE_DIR) + "/tests/cases/app/project/" + std::string(name));
}

// Reads the current directory's project and throws if database/migrations does not exist.
// Directory iteration has no fixed order, so the names are sorted before tests index them.
std::vector<std::string> migration_files() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("database/migrations")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Timestamp, CivilDates) {
  EXPECT_EQ(timestamp_of(0), "1970_01_01_000000");
  // Times before the epoch are clamped to it instead of giving a date in 1969.
  EXPECT_EQ(timestamp_of(-5), "1970_01_01_000000");
  EXPECT_EQ(timestamp_of(1767225600), "2026_01_01_000000");
  // This is the last second of a leap day, so one second more, 1709251200, must give the first of
  // March.
  EXPECT_EQ(timestamp_of(1709251199), "2024_02_29_235959");
  EXPECT_EQ(timestamp_of(1709251200), "2024_03_01_000000");
  // 2000 is divisible by 400 and keeps its leap day; 2100 below is divisible by 100 but not by
  // 400, so its 28 February is followed directly by 1 March.
  EXPECT_EQ(timestamp_of(951868799), "2000_02_29_235959");
  EXPECT_EQ(timestamp_of(4107542399), "2100_02_28_235959");
  EXPECT_EQ(timestamp_of(4107542400), "2100_03_01_000000");
  // The current time can't be compared with a fixed text, so its shape is matched, for years 2000
  // to 2099.
  EXPECT_TRUE(std::regex_match(migration_timestamp(), std::regex("20[0-9]{2}_[01][0-9]_[0-3][0-9]_[0-9]{6}")));
}

TEST(Templates, Golden) {
  // The stamps in the golden names merely pick the file; neither function is given a time, so the
  // text can't depend on one.
  EXPECT_EQ(create_template("create_users", "users"),
            golden("database/migrations/2026_01_01_000000_create_users.vesk"));
  EXPECT_EQ(alter_stub("add_flag_to_users"), golden("database/migrations/2026_01_02_000000_add_flag_to_users.vesk"));
}

TEST(WriteMigration, GoldenTextAndNeverOver) {
  testing::ColorOff color;
  InScratch project;
  TableSchema t;
  t.table = "posts";
  t.columns.push_back(SchemaColumn::make("id", "id"));
  t.columns.push_back(SchemaColumn::make("title", "varchar"));
  // The length is set through back(), so it must follow the push of title and come before the push
  // of user_id.
  t.columns.back().length = 80;
  t.columns.push_back(SchemaColumn::make("user_id", "bigint"));
  // The outer braces fill the optional and the inner ones the pair of referenced table and column.
  t.columns.back().foreign = {{"users", "id"}};
  t.timestamps = t.soft_deletes = true;
  EXPECT_EQ(create_migration_text(t, "models/Post.vesk"),
            golden("database/migrations/2026_01_03_000000_create_posts.vesk"));
  std::string out = stdout_of([&] {
    auto path = write_migration(project.root(), t, "models/Post.vesk");
    // ASSERT_TRUE returns from the lambda alone, so the test goes on after a failure here, but
    // path is not dereferenced.
    ASSERT_TRUE(path);
    EXPECT_EQ(testing::slurp(path->string()), golden("database/migrations/2026_01_03_000000_create_posts.vesk"));
  });
  // The 17 characters are the stamp: 2026_01_01_000000 is 10 for the date, an underscore and 6 for
  // the time.
  EXPECT_TRUE(
      std::regex_match(out, std::regex("make:migration wrote database/migrations/[0-9_]{17}_create_posts\\.vesk\n")));
  // A second file would derive the same migration name.
  auto again = write_migration(project.root(), t, "models/Post.vesk");
  // The clash is judged on create_posts without the stamp, so it is found even when the second
  // call falls in a later second.
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("a migration named create_posts exists already: database/migrations/"));
  // A hyphen is not accepted in a table name here, and the count below shows that neither refused
  // call added a file.
  t.table = "my-posts";
  auto bad = write_migration(project.root(), t, "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(migration_files().size(), 1u);
}

TEST(MakeMigration, NamesTemplatesAndStamps) {
  InScratch project;
  project.write("vesk.toml", "[package]\nname = \"p\"\n");
  fs::create_directories("src");
  fs::current_path("src");  // the project root is found from below
  // Blanks around the name and a .vesk ending are dropped, further arguments are ignored, and
  // hyphens become underscores, so the second file is named add_flag_to_users.
  std::string out = stdout_of([] {
    ASSERT_TRUE(make_migration({" create_posts.vesk ", "ignored"}));
    ASSERT_TRUE(make_migration({"add-flag-to-users"}));
  });
  fs::current_path(project.root());
  std::vector<std::string> files = migration_files();
  ASSERT_EQ(files.size(), 2u);
  for (const auto& f : files)
    EXPECT_TRUE(std::regex_match(f, std::regex("[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{6}_.*"))) << f;
  // With equal stamps add_flag_to_users sorts first, but if the clock ticks between the two calls
  // create_posts does. The files are therefore told apart by their endings and not by position.
  const std::string& posts = files[0].ends_with("_create_posts.vesk") ? files[0] : files[1];
  const std::string& flag = files[0].ends_with("_create_posts.vesk") ? files[1] : files[0];
  EXPECT_TRUE(flag.ends_with("_add_flag_to_users.vesk"));
  EXPECT_EQ(out, "created database/migrations/" + posts + "\ncreated database/migrations/" + flag + "\n");
  // A name starting with create_ gets the create template for the table after the prefix, here
  // posts; the other name gets the alter stub.
  for (const auto& f : files) {
    std::string text = project.read("database/migrations/" + f);
    EXPECT_EQ(text, f.ends_with("create_posts.vesk") ? create_template("create_posts", "posts")
                                                     : alter_stub("add_flag_to_users"));
  }
  // The call was made from src, yet the files belong under the project root.
  EXPECT_FALSE(fs::exists("src/database"));
}

TEST(MakeMigration, Refusals) {
  InScratch project;
  auto usage = make_migration({});
  ASSERT_FALSE(usage);
  EXPECT_EQ(usage.error(), "usage: vevez make:migration <name>   (e.g. create_users)");
  // One name for each way to fail: a leading digit, a dot, nothing at all, nothing after trimming,
  // and a letter outside ASCII.
  for (const char* bad : {"2fast", "add.index", "", "  ", "caf\u00e9"}) {
    auto refused = make_migration({bad});
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), "a migration name is letters, digits and _ , not starting with a digit");
  }
  // The name passes the letter rule, but nothing is left for the table once the prefix is taken
  // off.
  auto empty_table = make_migration({"create_"});
  ASSERT_FALSE(empty_table);
  EXPECT_EQ(empty_table.error(), "create_ needs a table name: create_<table>");
  // The checks come before the directory is created, so a refused name leaves no empty database
  // folder.
  EXPECT_FALSE(fs::exists("database"));

  // A name an existing file derives is refused, whatever its stamp.
  project.write("database/migrations/2020_01_01_000000_create_users.vesk", "");
  auto twice = make_migration({"create_users"});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(),
            "a migration named create_users exists already: database/migrations/2020_01_01_000000_create_users.vesk");
  // A file without a stamp counts under its whole stem, so add_index is taken too.
  project.write("database/migrations/add_index.vesk", "");
  EXPECT_FALSE(make_migration({"add_index"}));
  EXPECT_EQ(migration_files().size(), 2u);
}

TEST(MakeMigrationFrom, ModelsAndItsErrors) {
  testing::ColorOff color;
  InScratch project;
  // The result has two layers: nullopt means --from was not given, and otherwise the inner result
  // holds success or an error. The checks below therefore test the outer layer before
  // dereferencing it.
  EXPECT_EQ(make_migration_from({"create_posts"}), std::nullopt);
  auto no_model = make_migration_from({"--from", "User"});
  ASSERT_TRUE(no_model && !*no_model);
  EXPECT_EQ(no_model->error(), "no model at models/User.vesk");
  project.write("models/User.vesk", "// no struct here\n");
  // The model may follow --from as its own argument or be joined to it with an equals sign.
  auto no_struct = make_migration_from({"--from=User"});
  ASSERT_TRUE(no_struct && !*no_struct);
  EXPECT_EQ(no_struct->error(), "no struct in models/User.vesk");
  project.write("models/User.vesk", "export struct User {\n    long id\n    string email\n    string created_at\n}\n");
  std::string out = stdout_of([] {
    // With a model given, the name argument has no effect: the file is create_users, after the
    // model's table.
    auto done = make_migration_from({"whatever", "--from", "User"});
    ASSERT_TRUE(done && *done);
  });
  ASSERT_EQ(migration_files().size(), 1u);
  const std::string file = migration_files()[0];
  EXPECT_TRUE(file.ends_with("_create_users.vesk"));
  EXPECT_EQ(out, "make:migration wrote database/migrations/" + file + "\n");
  std::string text = project.read("database/migrations/" + file);
  EXPECT_TRUE(text.starts_with("// Written from models/User.vesk.\n"));
  // The email column shows no length because 255 is the default, and the lone created_at field
  // turns into t.timestamps() instead of a column.
  EXPECT_NE(text.find("        t.varchar(\"email\")\n        t.timestamps()\n    })"), std::string::npos);
  auto again = make_migration_from({"--from", "User"});
  ASSERT_TRUE(again && !*again);
  EXPECT_TRUE(again->error().starts_with("a migration named create_users exists already"));
}

TEST(MakeMigrationFrom, DatabaseNamesAreCheckedFirst) {
  InScratch project;
  auto usage = make_migration_from({"--from", "db"});
  ASSERT_TRUE(usage && !*usage);
  EXPECT_EQ(usage->error(), "usage: vevez make:migration create_<table> --from db");
  auto empty = make_migration_from({"create_", "--from", "db"});
  ASSERT_TRUE(empty && !*empty);
  EXPECT_EQ(empty->error(), "create_ needs a table name: create_<table>");
  // A quote inside the table name is refused by the name check, before a database is involved.
  auto quoted = make_migration_from({"create_a\"b", "--from", "db"});
  ASSERT_TRUE(quoted && !*quoted);
  EXPECT_NE(quoted->error().find("is not a table name"), std::string::npos);
  // Generated programs are written under .vesk/build, so its absence shows that none was prepared.
  EXPECT_FALSE(fs::exists(".vesk"));
}

TEST(FindCreateMigration, NewestOfTheTable) {
  InScratch project;
  EXPECT_EQ(find_create_migration(project.root(), "posts"), std::nullopt);
  project.write("database/migrations/2026_01_02_000000_create_posts.vesk", "");
  project.write("database/migrations/2026_01_01_000000_create_posts.vesk", "");
  project.write("database/migrations/2026_01_03_000000_create_blog_posts.vesk", "");
  project.write("database/migrations/2026_01_04_000000_create_posts.vesk.bak", "");
  // Newest goes by the stamp in the name, since the older file was written last. The later
  // blog_posts file merely ends in _posts, and the .bak file has the wrong ending, so neither
  // counts for posts.
  EXPECT_EQ(find_create_migration(project.root(), "posts"),
            project.root() / "database/migrations/2026_01_02_000000_create_posts.vesk");
  EXPECT_EQ(find_create_migration(project.root(), "blog_posts"),
            project.root() / "database/migrations/2026_01_03_000000_create_blog_posts.vesk");
}

TEST(LoadModelSchema, TheMigrationWinsOverTheStruct) {
  InScratch project;
  EXPECT_EQ(load_model_schema(project.root(), "Post"), std::nullopt);
  project.write("models/Post.vesk", "export struct Post {\n    long id\n    string title\n}\n");
  TableSchema from_struct = *load_model_schema(project.root(), "Post");
  ASSERT_EQ(from_struct.columns.size(), 2u);
  EXPECT_EQ(from_struct.columns[1].name, "title");
  project.write("database/migrations/2026_01_01_000000_create_posts.vesk",
                "schema().create(\"posts\", fun(Table t) : void { t.id() t.text(\"body\") })\n");
  TableSchema from_migration = *load_model_schema(project.root(), "Post");
  ASSERT_EQ(from_migration.columns.size(), 2u);
  EXPECT_EQ(from_migration.columns[1].name, "body");
  // A migration without a readable create call falls back to the struct.
  project.write("database/migrations/2026_01_02_000000_create_posts.vesk", "// empty\n");
  // The newer, unreadable migration hides the older one with body: the search does not go back to
  // it, and title comes from the struct.
  EXPECT_EQ(load_model_schema(project.root(), "Post")->columns[1].name, "title");
}

TEST(ListMigrations, OnlyVeskFilesInNameOrder) {
  InScratch project;
  // A project without a migrations directory gives an empty list, not an error.
  EXPECT_TRUE(list_migrations(project.root())->empty());
  project.write("database/migrations/b.vesk", "");
  project.write("database/migrations/2026_01_01_000000_a.vesk", "");
  project.write("database/migrations/notes.txt", "");
  project.write("database/migrations/c.vesk.orig", "");
  auto files = list_migrations(project.root());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  // Files are ordered by file name, where digits sort before letters, so the stamped file precedes
  // b.vesk. The name field has the stamp removed.
  EXPECT_EQ((*files)[0].name, "a");
  EXPECT_EQ((*files)[1].name, "b");
}

}  // namespace
}  // namespace vevez::app
