#pragma once
// Writing migration files: `make:migration` from its two templates or, with
// `--from`, from a model struct or a live table; the shared writer of a
// create migration, the finder of a table's newest create migration, and the
// schema a model stands for in the other generators.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app/kit.h"
#include "cli/app/schema.h"
#include "support/result.h"

namespace vevez::app {

// A migration file and the name its file stem derives.
struct MigrationFile {
  fs::path path;  // as listed: <root>/database/migrations/<file>
  std::string name;
};

// The .vesk files of <root>/database/migrations sorted by file name, each
// with its derived name; a missing directory holds none.
Result<std::vector<MigrationFile>> list_migrations(const fs::path& root);

// "{:04}_{:02}_{:02}_{:02}{:02}{:02}" of a moment in seconds since 1970 (UTC);
// a moment before 1970 counts as 1970.
std::string timestamp_of(int64_t seconds);
// timestamp_of the system clock.
std::string migration_timestamp();

// The template texts, placeholders filled.
std::string create_template(std::string_view name, std::string_view table);
std::string alter_stub(std::string_view name);
// The text write_migration stores.
std::string create_migration_text(const TableSchema& schema, std::string_view source);

// `make:migration <name>`.
Status make_migration(const Args& args);
// `make:migration ... --from <Model>|db`; none when there is no --from value.
std::optional<Status> make_migration_from(const Args& args);

// Writes <root>/database/migrations/<stamp>_create_<table>.vesk, never over
// a file; the path written.
Result<fs::path> write_migration(const fs::path& root, const TableSchema& schema, std::string_view source);
// The newest create migration of a table.
std::optional<fs::path> find_create_migration(const fs::path& root, std::string_view table);
// A model's table: its create migration when it has one, else its struct.
std::optional<TableSchema> load_model_schema(const fs::path& root, std::string_view model);

}  // namespace vevez::app
