/*
 * Collects what the modules a program imports tell its auto-drop pass, by parsing, checking and
 * lowering each of them again from its file. The walk is depth first and one facts table is shared
 * by all modules: a module's imports are summarised before the module itself, whose own auto-drop
 * reads the table and then adds to it. The source must be marked before the walk starts, so that
 * an import leading back to it stops there.
 */
#include "cli/import_facts.h"

#include <algorithm>
#include <vector>

#include "cli/compile.h"
#include "ir/lower/lower.h"
#include "ir/passes/auto_drop.h"
#include "ir/passes/drop_globals.h"
#include "parser/front_end.h"
#include "project/imports.h"
#include "semantic/checker.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

class Summary {
 public:
  explicit Summary(const std::string& platform) : platform_(platform) {}

  void mark(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    // The canonical path makes links and different spellings of one file compare equal; when it
    // cannot be had, the path as written stands in.
    seen_.push_back(ec ? path.string() : canonical.string());
  }

  void visit(const Program& program, const fs::path& dir) {
    for (const Item& item : program.items) {
      // An import may sit under one or more export wrappers, so they are peeled off first.
      const ItemData* d = &item.data;
      while (const ExportDecl* e = d->get_if<ExportDecl>()) d = e->item.get();
      if (const ImportDecl* import = d->get_if<ImportDecl>()) visit_import(*import, dir);
    }
  }

  // Moves the table out, so it is called once, after the walk.
  ImportedFacts take() { return ImportedFacts{std::move(facts_), threads_}; }

 private:
  void visit_import(const ImportDecl& import, const fs::path& dir) {
    const std::string& specifier = import.form == ImportForm::Name ? import.name : import.path;
    if (import_refused(specifier)) return;
    fs::path path = resolve_import(specifier, dir);
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    std::string key = ec ? path.string() : canonical.string();
    // Marked before its imports are visited: a cycle ends here.
    if (std::find(seen_.begin(), seen_.end(), key) != seen_.end()) return;
    seen_.push_back(std::move(key));
    auto parsed = parse_file(path);
    if (!parsed || !parsed->lex_errors.empty() || !parsed->parse_errors.empty()) return;
    const fs::path module_dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    CheckResult checked = check_program(CheckContext{}, parsed->program, module_dir);
    if (!checked.errors.empty()) return;
    // Must come before the auto-drop below, which looks up the functions of these imports in
    // facts_.
    visit(parsed->program, module_dir);
    ir::LowerOptions options;
    options.module_name = module_name_of(path.string());
    options.base_dir = module_dir.string();
    options.platform = platform_;
    auto lowered = ir::lower_program(parsed->program, checked.facts, options);
    if (!lowered) return;
    // Recorded before the auto-drop, so a module whose auto-drop fails still counts as starting
    // threads.
    threads_ = threads_ || ir::passes::starts_threads(*lowered);
    auto own = ir::passes::auto_drop_module(*lowered, false, facts_);
    if (!own) return;
    // The table is keyed by function name alone: on an equal name, the module summarised later
    // replaces the entry.
    for (auto& [name, f] : *own) facts_[name] = std::move(f);
  }

  // Held by reference, so the string must outlive the Summary; the one use below keeps it within a
  // single call.
  const std::string& platform_;
  std::vector<std::string> seen_;
  ir::passes::ModuleFacts facts_;
  bool threads_ = false;
};

}  // namespace

ImportedFacts imported_function_facts(const Program& program, const fs::path& source, const std::string& platform) {
  Summary summary(platform);
  summary.mark(source);
  summary.visit(program, source.has_parent_path() ? source.parent_path() : fs::path("."));
  return summary.take();
}

}  // namespace vevez
