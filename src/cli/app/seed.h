#pragma once
// `db:seed` runs the seed functions of database/seeders through a generated
// program; `db:wipe` drops every table through a fixed one.

#include <string>
#include <string_view>
#include <vector>

#include "cli/app/kit.h"
#include "support/result.h"

namespace vevez::app {

struct Seeder {
  fs::path path;
  std::vector<std::string> functions;  // "seed_..." in file order
};

// The seed functions a seeder file declares ("export fun seed_<name>(").
std::vector<std::string> seed_functions(std::string_view text);
// The program importing every seeder and calling the selected functions.
std::string seed_program(const fs::path& root, const std::vector<Seeder>& seeders,
                         const std::vector<std::string>& selected);
// The fixed program that drops every table.
std::string wipe_program();

// `db:seed [--only X]`.
Status db_seed(const Args& args);
// `db:wipe [--force]`.
Status db_wipe(const Args& args);
// After `migrate:fresh --seed` succeeded, every seeder runs.
Status seed_after_fresh(std::string_view word, const Args& args);

}  // namespace vevez::app
