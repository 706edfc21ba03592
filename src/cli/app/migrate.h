#pragma once
// The migrate forms: the driver lists the migration files, writes one
// program that imports every migration's up_ and down_ functions and the
// bookkeeping of std:vdo, and runs it through its own `run` mode with the
// terminal's streams. The records of what ran live in the database.

#include <string>
#include <string_view>
#include <vector>

#include "cli/app/kit.h"
#include "cli/app/migrations.h"
#include "support/result.h"

namespace vevez::app {

enum class MigrateMode { Up, Status, Rollback, Reset, Fresh };

// The generated program; each entry's path lies below `root`.
std::string migrate_program(const fs::path& root, const std::vector<MigrationFile>& entries, MigrateMode mode);

// The migration files, refused when a derived name is not an identifier or
// two files derive one name.
Result<std::vector<MigrationFile>> checked_migrations(const fs::path& root);

// Refuses a command that destroys every table when APP_ENV is "production"
// (environment, else .env) and `--force` is not among the arguments.
Status refuse_in_production(const fs::path& root, std::string_view word, const Args& args);

// `migrate`, `migrate:status`, `migrate:rollback`, `migrate:reset`,
// `migrate:fresh`, chosen by the command word.
Status migrate(std::string_view word, const Args& args);

}  // namespace vevez::app
