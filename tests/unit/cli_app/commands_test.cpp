// The migrate, seed and wipe commands up to the point where their program
// would run: listing, refusals and the messages for an empty project.
#include <gtest/gtest.h>

#include "app_test.h"
#include "cli/app/migrate.h"
#include "cli/app/seed.h"

namespace vevez::app {
namespace {

using testing::InScratch;
using testing::ScopedEnv;
using testing::stdout_of;

// All four words find nothing to run and count that as success with the same one-line message. The
// ASSERT inside the lambda leaves only the lambda, so the captured output is still fetched and
// compared.
TEST(Migrate, WithoutMigrationsEveryFormButStatusSucceeds) {
  InScratch project;
  for (const char* word : {"migrate", "migrate:rollback", "migrate:reset", "migrate:fresh"}) {
    std::string out = stdout_of([&] { ASSERT_TRUE(migrate(word, {})); });
    EXPECT_EQ(out, "no migrations in database/migrations/ -- vevez make:migration create_users\n") << word;
  }
  // A file without the .vesk ending does not count as a migration, so the directory is still
  // treated as empty.
  project.write("database/migrations/README.md", "not a migration\n");
  std::string out = stdout_of([] { ASSERT_TRUE(migrate("migrate", {})); });
  EXPECT_TRUE(out.starts_with("no migrations in"));
  // The command word is judged even with nothing to migrate: a wrong word fails instead of giving
  // the empty-project message.
  auto unknown = migrate("migrate:sideways", {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown command: migrate:sideways");
  // Neither the successful calls nor the refused one may leave a .vesk directory behind.
  EXPECT_FALSE(fs::exists(".vesk"));
}

// The migration name is what follows the timestamp, so 2026_01_01_000000_create-users yields
// `create-users`. One bad file fails the whole directory, which is why each is removed before the
// next case is set up.
TEST(Migrate, NamesThatCannotBeSpelledOrThatRepeatAreRefused) {
  InScratch project;
  project.write("database/migrations/2026_01_01_000000_create-users.vesk", "");
  auto bad = checked_migrations(project.root());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "database/migrations/2026_01_01_000000_create-users.vesk: the migration name `create-users` is not "
            "letters, digits and _ , not starting with a digit");
  fs::remove("database/migrations/2026_01_01_000000_create-users.vesk");
  project.write("database/migrations/2026_01_01_000000_x\"y.vesk", "");
  EXPECT_FALSE(checked_migrations(project.root()));
  fs::remove("database/migrations/2026_01_01_000000_x\"y.vesk");
  // The timestamps differ but both files yield create_users, and that alone is a clash. Going
  // through migrate shows that the command passes this error on and lists the earlier file first.
  project.write("database/migrations/2026_01_01_000000_create_users.vesk", "");
  project.write("database/migrations/2026_02_01_000000_create_users.vesk", "");
  auto twice = migrate("migrate", {});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(),
            "two migrations are named create_users: database/migrations/2026_01_01_000000_create_users.vesk and "
            "database/migrations/2026_02_01_000000_create_users.vesk");
  EXPECT_FALSE(fs::exists(".vesk"));
}

// The badly spelled name serves as a probe: its error proves that the file was found from two
// levels below vesk.toml, and the call stops there. The path in the message is relative to the
// project root, not to src/deep.
TEST(Migrate, FromASubdirectoryTheProjectRootCounts) {
  InScratch project;
  project.write("vesk.toml", "[package]\nname = \"p\"\n");
  project.write("database/migrations/2026_01_01_000000_create-users.vesk", "");
  fs::create_directories("src/deep");
  fs::current_path("src/deep");
  auto refused = migrate("migrate", {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("database/migrations/2026_01_01_000000_create-users.vesk:"));
}

TEST(Production, DestructiveFormsNeedForce) {
  InScratch project;
  ScopedEnv env;
  // A value inherited from the shell would decide the cases below before .env had a say.
  env.unset("APP_ENV");
  // With APP_ENV neither in the environment nor in a file, the project does not count as
  // production.
  EXPECT_TRUE(refuse_in_production(project.root(), "db:wipe", {}));
  project.write(".env", "APP_ENV=production\n");
  // Other arguments do not stand in for --force; the same call passes below once --force is added.
  auto refused = refuse_in_production(project.root(), "migrate:fresh", {"--seed"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "APP_ENV is production and `vevez migrate:fresh` destroys the database's tables: add --force to run it "
            "anyway");
  EXPECT_TRUE(refuse_in_production(project.root(), "migrate:fresh", {"--seed", "--force"}));
  env.set("APP_ENV", "local");  // the environment wins over .env
  EXPECT_TRUE(refuse_in_production(project.root(), "db:wipe", {}));
  // The reverse of the case above: the environment alone is enough to refuse, with nothing in
  // .env. The value stays set for the command calls that follow.
  env.set("APP_ENV", "production");
  project.write(".env", "");
  EXPECT_FALSE(refuse_in_production(project.root(), "db:wipe", {}));

  // Refused before any program is written.
  project.write("database/migrations/2026_01_01_000000_create_users.vesk", "");
  // The migration just written matters: with an empty directory these forms would succeed with the
  // "no migrations" message and the refusal would not be seen.
  for (const char* word : {"migrate:reset", "migrate:fresh"}) EXPECT_FALSE(migrate(word, {})) << word;
  EXPECT_FALSE(db_wipe({}));
  EXPECT_FALSE(fs::exists(".vesk"));
}

// A line counts when it has `export fun`, a name with something after `seed_`, and an opening
// parenthesis. Indentation, a blank or tab before the parenthesis and a carriage return at the end
// do no harm. Dropped are the bare `seed_`, the line without a parenthesis, the one without
// export, the name with a hyphen, and `seeds`, which lacks the underscore.
TEST(Seed, DeclarationLines) {
  EXPECT_EQ(seed_functions("export fun seed_users() : void {\n"
                           "    export fun seed_admins (int n) {\n"
                           "export fun seed_() {}\n"
                           "export fun seed_x : void\n"
                           "fun seed_private() {}\n"
                           "export fun seed_a-b() {}\n"
                           "export fun seeds() {}\r\n"
                           "export fun seed_last\t(\r\n"),
            (std::vector<std::string>{"seed_users", "seed_admins", "seed_last"}));
}

TEST(Seed, WithoutSeedersOrWithoutAMatch) {
  InScratch project;
  std::string out = stdout_of([] { ASSERT_TRUE(db_seed({})); });
  EXPECT_EQ(out, "no seeders in database/seeders/ -- vevez make:seeder UserSeeder --model User\n");
  // The text file holds a valid declaration but has the wrong ending, and Empty.vesk has the right
  // ending but no seeder. Together they still count as no seeders, which is a success even when
  // --only asks for one.
  project.write("database/seeders/notes.txt", "export fun seed_x() {}\n");
  project.write("database/seeders/Empty.vesk", "fun helper() {}\n");
  out = stdout_of([] { ASSERT_TRUE(db_seed({"--only", "x"})); });
  EXPECT_TRUE(out.starts_with("no seeders in"));
  project.write("database/seeders/UserSeeder.vesk", "export fun seed_users() {}\n");
  // Once a seeder exists, an --only that matches nothing is an error. The message repeats the
  // value as typed, prefix included.
  auto none = db_seed({"--only=seed_seed_posts"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no seeder matches --only seed_seed_posts");
  // One badly named file stops the run although UserSeeder.vesk beside it is fine.
  project.write("database/seeders/Bad-Name.vesk", "export fun seed_bad() {}\n");
  auto bad = db_seed({});
  ASSERT_FALSE(bad);
  EXPECT_EQ(
      bad.error(),
      "database/seeders/Bad-Name.vesk: a seeder's file name is letters, digits and _ , not starting with a digit");
  fs::remove("database/seeders/Bad-Name.vesk");
  // The byte 0xff cannot occur in UTF-8, so reading this file fails and the run ends, even though
  // its first line is a good declaration.
  project.write("database/seeders/Broken.vesk", "export fun seed_b() {}\n\xff\n");
  auto broken = db_seed({});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "stream did not contain valid UTF-8");
  EXPECT_FALSE(fs::exists(".vesk"));
}

// With no seeders in the project, seeding would print a message, so empty output proves that it
// was not started. Both the word migrate:fresh and the exact flag --seed are needed; --seeds does
// not pass for it.
TEST(Seed, AfterFreshOnlyWithSeed) {
  InScratch project;
  for (auto [word, args] : std::vector<std::pair<std::string, Args>>{
           {"migrate:fresh", {}}, {"migrate", {"--seed"}}, {"migrate:fresh", {"--seeds"}}}) {
    std::string out = stdout_of([&] { ASSERT_TRUE(seed_after_fresh(word, args)); });
    EXPECT_EQ(out, "") << word;
  }
  std::string out = stdout_of([] { ASSERT_TRUE(seed_after_fresh("migrate:fresh", {"--force", "--seed"})); });
  EXPECT_TRUE(out.starts_with("no seeders in"));
}

}  // namespace
}  // namespace vevez::app
