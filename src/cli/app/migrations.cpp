/*
 * Creates, lists and finds a project's migration files, and picks the schema that stands for a
 * model. A new file comes about in two ways: make_migration fills one of two templates chosen by
 * the name's prefix, while make_migration_from gets a TableSchema from a live table or a model's
 * struct and gives it to write_migration. Both ways make the directory, refuse a name that a
 * listed file already derives, and then write under a name that starts with the current time.
 * load_model_schema goes the opposite way and reads a create migration back into a schema.
 */
#include "cli/app/migrations.h"

#include <chrono>

#include "cli/app/describe.h"
#include "cli/app/model.h"
#include "cli/app/template.h"
#include "support/file.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::app {

namespace {

constexpr std::string_view kMigrationsDir = "database/migrations";
constexpr std::string_view kNameRule = "a migration name is letters, digits and _ , not starting with a digit";

// Two files deriving one name would import and run one migration twice.
Status refuse_taken_name(const fs::path& root, std::string_view name) {
  // Comparing paths would not find the clash: the stamp in the file name changes every second, so
  // a second create_users would get a path of its own.
  auto existing = list_migrations(root);
  if (!existing) return err(std::move(existing).error());
  for (const MigrationFile& file : *existing) {
    if (file.name == name) {
      return err("a migration named " + std::string(name) +
                 " exists already: " + relative_to_root(file.path, root).string());
    }
  }
  return ok_status();
}

// The table of a create migration's name; an empty table is refused.
Result<std::string> table_of_create(std::string_view name) {
  // The caller must have checked the prefix, because substr throws on a name shorter than
  // "create_". create_users gives users.
  std::string table(name.substr(std::string_view("create_").size()));
  if (table.empty()) return err("create_ needs a table name: create_<table>");
  return table;
}

}  // namespace

Result<std::vector<MigrationFile>> list_migrations(const fs::path& root) {
  auto paths = list_vesk_files(root / kMigrationsDir);
  if (!paths) return err(std::move(paths).error());
  std::vector<MigrationFile> files;
  for (fs::path& path : *paths) {
    // The name has to be derived first, as the next line moves the path away.
    std::string name = migration_name_of(stem_text(path));
    files.push_back({std::move(path), std::move(name)});
  }
  return files;
}

std::string timestamp_of(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const int64_t day_number = seconds / 86400;
  const int64_t second_of_day = seconds % 86400;
  // Days to the proleptic Gregorian calendar, with eras of 400 years that
  // begin on 1 March of year 0.
  const int64_t z = day_number + 719468;
  // 400 Gregorian years have 146097 days. Traced for 951782400 seconds: day_number 11016, z
  // 730484, era 4, day_of_era 146096, year_of_era 399, day_of_year 365, month_index 11, day 29,
  // month 2, year 2000, so the text is 2000_02_29_000000.
  const int64_t era = z / 146097;
  const int64_t day_of_era = z - era * 146097;
  // The three corrections take out the leap days passed so far, so that dividing by 365 does not
  // reach the next year too early. Without the last one, day 146096 of an era would count as year
  // 400 instead of 399.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0, which puts the leap day at the very end of the year. Five months
  // in a row from March have 153 days, hence the 153 and 5 here and in the next line.
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  // January and February close a year that began in March, so they belong to the following
  // calendar year.
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  // Zero-padded fields with the largest unit first make the byte order of file names the order in
  // time, which find_create_migration relies on to pick the newest.
  std::snprintf(text, sizeof text, "%04lld_%02lld_%02lld_%02lld%02lld%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(second_of_day / 3600), static_cast<long long>(second_of_day / 60 % 60),
                static_cast<long long>(second_of_day % 60));
  return text;
}

std::string migration_timestamp() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return timestamp_of(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string create_template(std::string_view name, std::string_view table) {
  return fill(
      "import {{ schema, Table }} from \"std:vdo\"\n"
      "\n"
      "export fun up_{0}() : void {{\n"
      "    schema().create(\"{1}\", fun(Table t) : void {{\n"
      "        t.id()\n"
      "        t.varchar(\"name\")\n"
      "        t.timestamps()\n"
      "    }})\n"
      "}}\n"
      "\n"
      "export fun down_{0}() : void {{\n"
      "    schema().drop(\"{1}\")\n"
      "}}\n",
      {name, table});
}

// Both bodies hold only a commented example, so the migration does nothing until someone fills it
// in.
std::string alter_stub(std::string_view name) {
  return fill(
      "import {{ db, schema }} from \"std:vdo\"\n"
      "\n"
      "export fun up_{0}() : void {{\n"
      "    // db().statement(\"ALTER TABLE ...\", [])\n"
      "}}\n"
      "\n"
      "export fun down_{0}() : void {{\n"
      "    // db().statement(\"ALTER TABLE ...\", [])\n"
      "}}\n",
      {name});
}

std::string create_migration_text(const TableSchema& schema, std::string_view source) {
  const std::string name = "create_" + schema.table;
  std::string out = fill("// Written from {}.\n", {source});
  out += "import { schema, Table } from \"std:vdo\"\n\n";
  out += fill("export fun up_{}() : void {{\n", {name});
  out += fill("    schema().create(\"{}\", fun(Table t) : void {{\n", {schema.table});
  // Columns keep the order of the schema. In a schema from model_schema, created_at, updated_at
  // and deleted_at are not among them but come as the two flags written below.
  for (const SchemaColumn& column : schema.columns) out += "        " + render_column(column) + "\n";
  if (schema.timestamps) out += "        t.timestamps()\n";
  if (schema.soft_deletes) out += "        t.soft_deletes()\n";
  out += "    })\n}\n\n";
  out += fill("export fun down_{}() : void {{\n", {name});
  out += fill("    schema().drop(\"{}\")\n", {schema.table});
  out += "}\n";
  return out;
}

Status make_migration(const Args& args) {
  if (args.empty()) return err("usage: vevez make:migration <name>   (e.g. create_users)");
  // " create-users.vesk " becomes create_users: white space goes first, then each trailing .vesk,
  // then every "-" turns into "_".
  std::string name(trim_white_space(args[0]));
  while (name.ends_with(".vesk")) name.resize(name.size() - 5);
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  if (!is_identifier(name)) return err(std::string(kNameRule));
  std::string text;
  if (name.starts_with("create_")) {
    auto table = table_of_create(name);
    if (!table) return err(std::move(table).error());
    text = create_template(name, *table);
  } else {
    text = alter_stub(name);
  }
  // The name is settled and the text is built before this point, so a bad name fails without
  // creating a directory.
  auto root = current_project_root();
  if (!root) return err(std::move(root).error());
  if (auto made = make_dirs(*root / kMigrationsDir); !made) return made;
  if (auto free = refuse_taken_name(*root, name); !free) return free;
  const fs::path path = *root / kMigrationsDir / fill("{}_{}.vesk", {migration_timestamp(), name});
  if (auto written = file::create_new(path.string(), text, 0666); !written) return err(os_text(written.error()));
  print_out("created " + relative_to_root(path, *root).string() + "\n");
  return ok_status();
}

std::optional<Status> make_migration_from(const Args& args) {
  auto source = flag_value(args, "--from");
  if (!source) return std::nullopt;
  auto root = current_project_root();
  if (!root) return err(std::move(root).error());
  TableSchema schema;
  std::string label;
  // The exact word db selects the live table; any other value is taken as a model, so `--from
  // Post` reads models/Post.vesk. For a model the migration is named after the model's table, and
  // a name given on the command line is not looked at.
  if (*source == "db") {
    auto name = first_positional(args);
    if (!name) return err("usage: vevez make:migration create_<table> --from db");
    std::string table = *name;
    // `create_users --from db` and `users --from db` both describe the table users.
    if (table.starts_with("create_")) {
      auto bare = table_of_create(table);
      if (!bare) return err(std::move(bare).error());
      table = *bare;
    }
    // What comes back here is the schema of the whole table, not the kind of one column.
    auto described = sql_type_to_kind(*root, table);
    if (!described) return err(std::move(described).error());
    schema = std::move(*described);
    label = fill("the `{}` table in the database", {table});
  } else {
    const std::string model_path = fill("models/{}.vesk", {*source});
    auto text = file::read((*root / model_path).string());
    if (!text) return err("no model at " + model_path);
    auto model = parse_model_decl(*text);
    if (!model) return err("no struct in " + model_path);
    schema = model_schema(*model);
    label = model_path;
  }
  auto written = write_migration(*root, schema, label);
  if (!written) return err(std::move(written).error());
  return ok_status();
}

Result<fs::path> write_migration(const fs::path& root, const TableSchema& schema, std::string_view source) {
  // An empty table needs its own test below, since "create_" alone passes as an identifier.
  const std::string name = "create_" + schema.table;
  // The name becomes the up_ and down_ functions' names.
  if (!is_identifier(name) || schema.table.empty()) {
    return err(std::string(kNameRule) + ": " + utf8::lossy(name));
  }
  const fs::path dir = root / kMigrationsDir;
  if (auto made = make_dirs(dir); !made) return err(std::move(made).error());
  if (auto free = refuse_taken_name(root, name); !free) return err(std::move(free).error());
  const fs::path path = dir / fill("{}_{}.vesk", {migration_timestamp(), name});
  if (auto written = write_new_file(path, create_migration_text(schema, source), "make:migration", root); !written) {
    return err(std::move(written).error());
  }
  return path;
}

std::optional<fs::path> find_create_migration(const fs::path& root, std::string_view table) {
  // For users the suffix is _create_users.vesk, which does not match a file for admin_users,
  // because "_create_" must stand right before the table.
  const std::string suffix = fill("_create_{}.vesk", {table});
  std::error_code ec;
  fs::directory_iterator it(root / kMigrationsDir, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> kept;
  // A read error in the middle ends the scan, and the files gathered so far still count.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string file_name = it->path().filename().string();
    if (utf8::is_valid(file_name) && file_name.ends_with(suffix)) kept.push_back(it->path());
  }
  if (kept.empty()) return std::nullopt;
  sort_paths(kept);
  return kept.back();
}

std::optional<TableSchema> load_model_schema(const fs::path& root, std::string_view model) {
  auto text = file::read((root / "models" / fill("{}.vesk", {model})).string());
  if (!text) return std::nullopt;
  auto decl = parse_model_decl(*text);
  if (!decl) return std::nullopt;
  // The struct is needed even when a migration is used, as it supplies the table to search for. A
  // migration that cannot be read or parsed is passed over without an error, and the struct
  // decides.
  if (auto migration = find_create_migration(root, decl->table)) {
    if (auto migration_text = file::read(migration->string())) {
      if (auto schema = parse_schema_create(*migration_text)) return schema;
    }
  }
  return model_schema(*decl);
}

}  // namespace vevez::app
