/*
 * Seeds or empties the project's database by generating a program and running it through
 * run_generated. db_seed collects the seeders from disk, narrows their functions with
 * select_seed_functions, has seed_program write the text and prints the child's output once it has
 * ended. db_wipe runs a fixed program instead, and only after the production check has let it
 * through. seed_after_fresh ties seeding to the migrate command by calling db_seed.
 */
#include "cli/app/seed.h"

#include <algorithm>

#include "cli/app/migrate.h"
#include "cli/app/runner.h"
#include "cli/app/template.h"
#include "support/file.h"
#include "support/white_space.h"

namespace vevez::app {

namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view without_seed_prefixes(std::string_view name) {
  while (name.starts_with("seed_")) name.remove_prefix(5);
  return name;
}

// The seeders of <root>/database/seeders in file-name order.
Result<std::vector<Seeder>> find_seeders(const fs::path& root) {
  auto paths = list_vesk_files(root / "database" / "seeders");
  if (!paths) return err(std::move(paths).error());
  std::vector<Seeder> seeders;
  for (fs::path& path : *paths) {
    auto text = file::read_text(path);
    if (!text) return err(os_text(text.error()));
    std::vector<std::string> functions = seed_functions(*text);
    // Skipped before the name check, so a helper file without seed functions may have any file
    // name.
    if (functions.empty()) continue;
    // The stem is spelled into the program's import path.
    if (!is_identifier(stem_text(path))) {
      return err(relative_to_root(path, root).string() +
                 ": a seeder's file name is letters, digits and _ , not starting with a digit");
    }
    seeders.push_back({std::move(path), std::move(functions)});
  }
  return seeders;
}

}  // namespace

std::vector<std::string> seed_functions(std::string_view text) {
  std::vector<std::string> functions;
  constexpr std::string_view kPrefix = "export fun seed_";
  while (!text.empty()) {
    size_t nl = text.find('\n');
    // Each line is matched on its own from its first non-blank character, so a commented-out
    // declaration is not found. With no line break left, nl is npos and substr takes the rest.
    std::string_view line = trim_white_space(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.starts_with(kPrefix)) continue;
    line.remove_prefix(kPrefix.size());
    size_t end = 0;
    while (end < line.size() && is_word_char(line[end])) ++end;
    if (end == 0) continue;
    // Blanks may stand between the name and the parenthesis: "export fun seed_users ()" gives
    // seed_users. Anything else after the name rejects the line.
    std::string_view rest = line.substr(skip_white_space(line, end));
    if (!rest.starts_with('(')) continue;
    functions.push_back("seed_" + std::string(line.substr(0, end)));
  }
  return functions;
}

std::vector<std::string> select_seed_functions(const std::vector<Seeder>& seeders,
                                               const std::optional<std::string>& only) {
  std::vector<std::string> selected;
  for (const Seeder& seeder : seeders) {
    for (const std::string& f : seeder.functions) {
      if (only) {
        // A match on the function's short name picks that function; a match on the file's stem
        // picks all of the file's functions. So users and seed_users both pick seed_users, while
        // UserSeeder picks everything in UserSeeder.vesk.
        std::string_view key = without_seed_prefixes(*only);
        if (key != without_seed_prefixes(f) && key != stem_text(seeder.path)) continue;
      }
      selected.push_back(f);
    }
  }
  return selected;
}

std::string seed_program(const fs::path& root, const std::vector<Seeder>& seeders,
                         const std::vector<std::string>& selected) {
  std::string out = "import { db } from \"std:vdo\"\n";
  for (const Seeder& seeder : seeders) {
    std::string names;
    for (const std::string& f : seeder.functions) names += (names.empty() ? "" : ", ") + f;
    // All functions are imported, even those not selected. Doubled braces come out of fill as
    // single ones, giving import { seed_a, seed_b } from the seeder's path.
    out += fill("import {{ {} }} from \"{}\"\n", {names, build_import_path(root, seeder.path)});
  }
  out += "\nfun main() : int {\n";
  // Appended without fill, so its braces are single.
  out += "    if (!db().ok) { println(\"cannot connect: \" + db().error()) return 1 }\n";
  for (const std::string& f : selected) {
    // The bare placeholder and {0} both take the function's name. The error test after each call
    // stops at the first failing seeder with status 1, which run_generated turns into an error.
    out += fill(
        "    println(\"seeding {}\")\n    {0}()\n"
        "    if (db().error() != \"\") {{ println(\"  error: \" + db().error()) return 1 }}\n",
        {f});
  }
  out += "    return 0\n";
  out += "}\n";
  return out;
}

std::string wipe_program() {
  // Tables can reference each other, so a plain drop could fail depending on the order. MySQL and
  // MariaDB get their foreign key checks switched off around the loop, PostgreSQL drops with
  // CASCADE, and other drivers use schema().drop.
  return "import { db, schema } from \"std:vdo\"\n"
         "fun main() : int {\n"
         "    if (!db().ok) { println(\"cannot connect: \" + db().error()) return 1 }\n"
         "    string[] names = schema().tables()\n"
         "    if (db().driver == \"mysql\" || db().driver == \"mariadb\") { db().statement(\"SET FOREIGN_KEY_CHECKS = "
         "0\", []) }\n"
         "    for (string t in names) {\n"
         "        if (db().driver == \"pgsql\" || db().driver == \"postgres\" || db().driver == \"postgresql\") { "
         "db().statement(\"DROP TABLE IF EXISTS \" + db().quote(t) + \" CASCADE\", []) }\n"
         "        else { schema().drop(t) }\n"
         "        if (db().error() != \"\") { println(\"  error: \" + db().error()) return 1 }\n"
         "        println(\"dropped \" + t)\n"
         "    }\n"
         "    if (db().driver == \"mysql\" || db().driver == \"mariadb\") { db().statement(\"SET FOREIGN_KEY_CHECKS = "
         "1\", []) }\n"
         "    if (len(names) == 0) { println(\"nothing to drop\") }\n"
         "    return 0\n"
         "}\n";
}

Status db_seed(const Args& args) {
  auto root = current_project_root();
  if (!root) return err(std::move(root).error());
  const auto only = flag_value(args, "--only");
  auto seeders = find_seeders(*root);
  if (!seeders) return err(std::move(seeders).error());
  if (seeders->empty()) {
    print_out("no seeders in database/seeders/ -- vevez make:seeder UserSeeder --model User\n");
    return ok_status();
  }
  std::vector<std::string> selected = select_seed_functions(*seeders, only);
  // Without --only every function is selected, and find_seeders keeps no seeder without functions.
  // An empty selection therefore means that only holds a value.
  if (selected.empty()) return err("no seeder matches --only " + *only);
  auto output = run_generated(*root, "__seed", seed_program(*root, *seeders, selected));
  if (!output) return err(std::move(output).error());
  print_out(*output);
  return ok_status();
}

Status db_wipe(const Args& args) {
  auto root = current_project_root();
  if (!root) return err(std::move(root).error());
  // Must come before the run, since the program drops tables without asking.
  if (auto allowed = refuse_in_production(*root, "db:wipe", args); !allowed) return allowed;
  auto output = run_generated(*root, "__wipe", wipe_program());
  if (!output) return err(std::move(output).error());
  print_out(*output);
  return ok_status();
}

Status seed_after_fresh(std::string_view word, const Args& args) {
  if (word != "migrate:fresh" || !list_contains(args, "--seed")) return ok_status();
  // The flags are not passed on, so an --only given to migrate:fresh does not narrow the seeding.
  return db_seed({});
}

}  // namespace vevez::app
