/*
 * Turns a migrate command word into the source text of one generated program and hands it to the
 * runner. migrate() maps the word to a mode, finds the project root, lets checked_migrations list
 * and vet the files, and passes them to migrate_program, which puts the source together piece by
 * piece. The loops over applied names, the stops on error and the record keeping run inside that
 * program; the code here only decides which statements it holds. File names are spelled unescaped
 * into the source, so checked_migrations has to come before migrate_program.
 */
#include "cli/app/migrate.h"

#include <algorithm>

#include "cli/app/env_file.h"
#include "cli/app/runner.h"
#include "cli/app/template.h"

namespace vevez::app {

namespace {

// Every recorded name must have its file: a down_ that cannot run would
// otherwise forget the record while its tables stay.
void require_files(std::string& out, std::string_view list) {
  // Text that goes through fill doubles its literal braces, while the plain appends below write
  // them once.
  out += fill("    for (string m in {}) {{\n", {list});
  out += "        if (!__has(all, m)) { println(\"  error: no migration file for \" + m) return 1 }\n";
  out += "    }\n";
}

// Walks the applied names from the last index down to 0, so done = [a, b, c] is undone as c, b, a.
// A record is forgotten only after its __down left no database error; on a stop, the failed
// migration and the ones not yet reached stay recorded, and a later run can take them up again.
void reset_lines(std::string& out) {
  out += "    string[] done = migrations_applied()\n";
  require_files(out, "done");
  out += "    long i = len(done) - 1\n";
  out += "    while (i >= 0) {\n";
  out += "        println(\"rolling back \" + done[i])\n";
  out += "        __down(done[i])\n";
  out += "        if (db().error() != \"\") { println(\"  error: \" + db().error()) return 1 }\n";
  out += "        migration_forget(done[i])\n";
  out += "        i = i - 1\n";
  out += "    }\n";
}

// Goes directly after the __up or __down call and before the record changes, so a failed migration
// ends the program with 1 and its record stays as it was.
constexpr std::string_view kStopOnError =
    "        if (db().error() != \"\") { println(\"  error: \" + db().error()) return 1 }\n";

}  // namespace

// An entry named create_users gives an import of up_create_users and down_create_users, one branch
// in __up, one in __down, and the string "create_users" in the list `all`. A name without a branch
// falls through __up and __down without any effect or error.
std::string migrate_program(const fs::path& root, const std::vector<MigrationFile>& entries, MigrateMode mode) {
  std::string out =
      "import { db, migrations_applied, migrations_next_batch, migrations_last_batch, migration_record, "
      "migration_forget, schema } from \"std:vdo\"\n";
  for (const MigrationFile& e : entries) {
    out += fill("import {{ up_{0}, down_{0} }} from \"{1}\"\n", {e.name, build_import_path(root, e.path)});
  }
  out += "\nfun __up(string name) : void {\n";
  for (const MigrationFile& e : entries) out += fill("    if (name == \"{0}\") {{ up_{0}() return }}\n", {e.name});
  out += "}\n\nfun __down(string name) : void {\n";
  for (const MigrationFile& e : entries) out += fill("    if (name == \"{0}\") {{ down_{0}() return }}\n", {e.name});
  out += "}\n\n";
  out += "fun __has(string[] xs, string x) : bool {\n";
  out += "    for (string s in xs) { if (s == x) { return true } }\n";
  out += "    return false\n";
  out += "}\n\n";
  out += "fun main() : int {\n";
  out += "    if (!db().ok) { println(\"cannot connect: \" + db().error()) return 1 }\n";
  std::string names;
  // `names` is still empty for the first entry only, so the comma goes between names: two entries
  // give "a", "b", and no entries leave the list as [].
  for (const MigrationFile& e : entries) names += (names.empty() ? "\"" : ", \"") + e.name + "\"";
  out += "    string[] all = [" + names + "]\n";
  switch (mode) {
    case MigrateMode::Up:
      out += "    string[] done = migrations_applied()\n";
      // The batch number is taken once before the loop, so all migrations of one run are recorded
      // under the same number.
      out += "    long batch_no = migrations_next_batch()\n";
      out += "    long ran = 0\n";
      out += "    for (string m in all) {\n";
      out += "        if (__has(done, m)) { continue }\n";
      out += "        println(\"migrating \" + m)\n";
      out += "        __up(m)\n";
      out += kStopOnError;
      out += "        migration_record(m, batch_no)\n";
      out += "        ran = ran + 1\n";
      out += "    }\n";
      out += "    if (ran == 0) { println(\"nothing to migrate\") }\n";
      break;
    case MigrateMode::Status:
      out += "    string[] done = migrations_applied()\n";
      out += "    for (string m in all) {\n";
      out += "        if (__has(done, m)) { println(\"  ran      \" + m) } else { println(\"  pending  \" + m) }\n";
      out += "    }\n";
      break;
    case MigrateMode::Rollback:
      out += "    string[] last = migrations_last_batch()\n";
      out += "    if (len(last) == 0) { println(\"nothing to roll back\") return 0 }\n";
      require_files(out, "last");
      out += "    for (string m in last) {\n";
      out += "        println(\"rolling back \" + m)\n";
      out += "        __down(m)\n";
      out += kStopOnError;
      out += "        migration_forget(m)\n";
      out += "    }\n";
      break;
    case MigrateMode::Reset: reset_lines(out); break;
    case MigrateMode::Fresh:
      // No __has test is needed in the loop below: the reset part has either forgotten each
      // applied migration or ended the program. The batch number is asked for after that, when
      // those records are gone.
      reset_lines(out);
      out += "    long batch_no = migrations_next_batch()\n";
      out += "    for (string m in all) {\n";
      out += "        println(\"migrating \" + m)\n";
      out += "        __up(m)\n";
      out += kStopOnError;
      out += "        migration_record(m, batch_no)\n";
      out += "    }\n";
      break;
  }
  out += "    return 0\n";
  out += "}\n";
  return out;
}

Result<std::vector<MigrationFile>> checked_migrations(const fs::path& root) {
  auto files = list_migrations(root);
  if (!files) return files;
  for (size_t i = 0; i < files->size(); ++i) {
    const MigrationFile& file = (*files)[i];
    const std::string shown = relative_to_root(file.path, root).string();
    // The name is spelled into imports, calls and string literals of the
    // program.
    if (!is_identifier(file.name)) {
      return err(shown + ": the migration name `" + file.name +
                 "` is not letters, digits and _ , not starting with a digit");
    }
    // Different files can derive the same name, since the stamp is what tells them apart. Each
    // name is compared with the ones before it, so the message shows the earlier file first.
    for (size_t j = 0; j < i; ++j) {
      if ((*files)[j].name == file.name) {
        return err("two migrations are named " + file.name + ": " + relative_to_root((*files)[j].path, root).string() +
                   " and " + shown);
      }
    }
  }
  return files;
}

Status refuse_in_production(const fs::path& root, std::string_view word, const Args& args) {
  if (setting(root, "APP_ENV") != "production" || list_contains(args, "--force")) return ok_status();
  return err(fill("APP_ENV is production and `vevez {}` destroys the database's tables: add --force to run it anyway",
                  {word}));
}

Status migrate(std::string_view word, const Args& args) {
  MigrateMode mode;
  if (word == "migrate") {
    mode = MigrateMode::Up;
  } else if (word == "migrate:status") {
    mode = MigrateMode::Status;
  } else if (word == "migrate:rollback") {
    mode = MigrateMode::Rollback;
  } else if (word == "migrate:reset") {
    mode = MigrateMode::Reset;
  } else if (word == "migrate:fresh") {
    mode = MigrateMode::Fresh;
  } else {
    return err(fill("unknown command: {}", {word}));
  }
  auto root = current_project_root();
  if (!root) return err(std::move(root).error());
  auto entries = checked_migrations(*root);
  if (!entries) return err(std::move(entries).error());
  // Without files the changing modes end here as a success and start no program, even if the
  // database still holds records. Status goes on with an empty list, so its program still tests
  // the connection.
  if (entries->empty() && mode != MigrateMode::Status) {
    print_out("no migrations in database/migrations/ -- vevez make:migration create_users\n");
    return ok_status();
  }
  // Asked before the program is built, so a refusal leaves nothing behind. The other three modes
  // are not held back by APP_ENV.
  if (mode == MigrateMode::Reset || mode == MigrateMode::Fresh) {
    if (auto allowed = refuse_in_production(*root, word, args); !allowed) return allowed;
  }
  return run_generated_inherited(*root, "__migrate", migrate_program(*root, *entries, mode), "migration failed");
}

}  // namespace vevez::app
