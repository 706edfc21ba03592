// The generated programs against their golden copies, which the e2e cases
// app/generated_* check against a stand-in of std:vdo.
#include <gtest/gtest.h>

#include "app_test.h"
#include "cli/app/describe.h"
#include "cli/app/migrate.h"
#include "cli/app/seed.h"

namespace vevez::app {
namespace {

// Supplies both sides of the comparison: the migrations and seeders used as input and the expected
// programs under gen/build.
const fs::path kProject = fs::path(VEVEZ_SOURCE_DIR) / "tests/cases/app/project";

std::string golden(std::string_view name) { return testing::slurp((kProject / "gen/build" / name).string()); }

// If listing fails, the failure is recorded and an empty list returned, which the caller's size
// check then catches.
std::vector<MigrationFile> golden_migrations() {
  auto files = list_migrations(kProject);
  EXPECT_TRUE(files);
  return files ? *files : std::vector<MigrationFile>{};
}

TEST(GeneratedPrograms, MigrateInEveryMode) {
  std::vector<MigrationFile> files = golden_migrations();
  ASSERT_EQ(files.size(), 3u);
  struct Case {
    MigrateMode mode;
    const char* golden;
  } cases[] = {{MigrateMode::Up, "migrate_up.vesk"},
               {MigrateMode::Status, "migrate_status.vesk"},
               {MigrateMode::Rollback, "migrate_rollback.vesk"},
               {MigrateMode::Reset, "migrate_reset.vesk"},
               {MigrateMode::Fresh, "migrate_fresh.vesk"}};
  // The programs are compared as text and not run, so no database is needed.
  for (const auto& c : cases) EXPECT_EQ(migrate_program(kProject, files, c.mode), golden(c.golden)) << c.golden;
  // Without migrations, status still generates a whole program, with its own golden copy.
  EXPECT_EQ(migrate_program(kProject, {}, MigrateMode::Status), golden("migrate_status_empty.vesk"));
}

TEST(GeneratedPrograms, DescribeSeedAndWipe) {
  EXPECT_EQ(describe_program("users"), golden("describe.vesk"));
  // A seeder pairs a file with its seed functions; the second file has two, so picking one
  // function out of a file can be tested.
  std::vector<Seeder> seeders{{kProject / "database/seeders/PostSeeder.vesk", {"seed_posts"}},
                              {kProject / "database/seeders/UserSeeder.vesk", {"seed_users", "seed_admins"}}};
  EXPECT_EQ(seed_program(kProject, seeders, {"seed_posts", "seed_users", "seed_admins"}), golden("seed.vesk"));
  // The last argument selects the functions, so here one of the three listed above is named.
  EXPECT_EQ(seed_program(kProject, seeders, {"seed_admins"}), golden("seed_only.vesk"));
  EXPECT_EQ(wipe_program(), golden("wipe.vesk"));
}

}  // namespace
}  // namespace vevez::app
