#include "cli/imported_modules.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "cli/diag.h"
#include "cli/import_facts.h"
#include "cli/link_inputs.h"
#include "cli/link_policy.h"
#include "cli/object_cache.h"
#include "ir/forms.h"
#include "ir/llvm/printer.h"
#include "ir/lower/lower.h"
#include "ir/passes/auto_drop.h"
#include "ir/verify.h"
#include "opt/optimize.h"
#include "parser/front_end.h"
#include "project/imports.h"
#include "semantic/checker.h"
#include "support/check.h"
#include "support/file.h"
#include "support/utf8.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

std::string canonical_or_keep(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path.string() : canonical.string();
}

fs::path dir_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

const ItemData& look_through(const ItemData& d) {
  const ItemData* cur = &d;
  while (const ExportDecl* e = cur->get_if<ExportDecl>()) cur = e->item.get();
  return *cur;
}

// Errors of an imported module are plain lines: its text is not the one the
// user is looking at.
template <typename E>
std::vector<std::string> plain_lines(const std::vector<E>& errors, std::string_view indent) {
  std::vector<std::string> lines;
  for (const E& e : errors) lines.push_back(std::string(indent) + e.format_with_code());
  return lines;
}

// Imported modules' initialisers run before the program's (65535), and one
// of a module before its importers' (lower priorities run first): a module
// sits above everything it imports.
int imported_init_priority(uint32_t import_height) {
  return 64535 + static_cast<int>(std::min<uint32_t>(import_height, 999));
}

struct Entry {
  const Program* program;
  fs::path dir;
  fs::path file;
};

class Walk {
 public:
  Walk(const Toolchain& tools, const ImportBuildOptions& options) : tools_(tools), options_(options) {}

  Result<ModuleObjects, CompileError> run(const Program& main, const std::string& source) {
    seen_.push_back(canonical_or_keep(source));
    imported_ = imported_function_facts(main, source, std::string(target_platform(options_.target))).functions;
    folders_ = DependencyFolders::of_project(source);
    std::vector<Entry> work{{&main, dir_of(source), source}};
    while (!work.empty()) {
      Entry entry = work.back();
      work.pop_back();
      for (const Item& item : entry.program->items) {
        const ItemData& d = look_through(item.data);
        if (const ImportDecl* import = d.get_if<ImportDecl>()) {
          auto next = visit_import(*import, entry.dir);
          if (!next) return Err{std::move(next).error()};
          if (*next) work.push_back(**next);
        } else if (const LinkDecl* link = d.get_if<LinkDecl>()) {
          if (auto linked = visit_link(*link, entry); !linked) return Err{std::move(linked).error()};
        }
      }
    }
    return std::move(result_);
  }

 private:
  // The module's own entry for the worklist, or none when it was seen already.
  Result<std::optional<Entry>, CompileError> visit_import(const ImportDecl& import, const fs::path& dir) {
    const std::string& specifier = import.form == ImportForm::Name ? import.name : import.path;
    // The checker has already said why; such a path is never read.
    if (import_refused(specifier)) return std::optional<Entry>();
    fs::path path = resolve_import(specifier, dir);
    if (!file::is_file(path)) return Err{CompileError::io("import: ficheiro não encontrado: " + path.string())};
    std::string canonical = canonical_or_keep(path);
    if (std::find(seen_.begin(), seen_.end(), canonical) != seen_.end()) return std::optional<Entry>();
    seen_.push_back(canonical);
    auto program = build_module(path);
    if (!program) return Err{std::move(program).error()};
    programs_.push_back(std::move(*program));
    return std::optional<Entry>(Entry{programs_.back().get(), dir_of(path), path});
  }

  Result<Unit, CompileError> visit_link(const LinkDecl& link, const Entry& entry) {
    fs::path written(link.path);
    std::string path = written.is_absolute() ? written.string() : (entry.dir / written).string();
    // A dependency's items answer to the rules of its manifest's [link].
    if (auto allowed = folders_.check_link_item(entry.file, link.path, path); !allowed) {
      return Err{CompileError::message(allowed.error())};
    }
    if (is_cpp_source(path)) result_.cpp = true;
    if (!options_.prepare_links) {
      result_.link_sources.push_back(path);
      return Unit{};
    }
    LinkSourceOptions link_options;
    link_options.level = options_.level;
    link_options.verbose = options_.verbose;
    link_options.sanitize = options_.sanitize;
    link_options.cache_dir = options_.cache_dir;
    auto prepared = prepare_link_input(tools_, path, link_options);
    if (!prepared) return Err{std::move(prepared).error()};
    if (!prepared->object) return Unit{};
    result_.objects.push_back(*prepared->object);
    if (prepared->temporary) result_.temporaries.add(*prepared->object);
    return Unit{};
  }

  // Compiles the module at `path`; its parsed program walks on.
  Result<std::unique_ptr<Program>, CompileError> build_module(const fs::path& path) {
    auto parsed = parse_file(path);
    if (!parsed) return Err{CompileError::io(parsed.error())};
    if (!parsed->lex_errors.empty()) return Err{CompileError::lex(plain_lines(parsed->lex_errors, "  "))};
    if (!parsed->parse_errors.empty()) return Err{CompileError::parse(plain_lines(parsed->parse_errors, ""))};
    auto program = std::make_unique<Program>(std::move(parsed->program));
    const fs::path dir = dir_of(path);
    CheckResult checked = check_program(CheckContext{}, *program, dir);
    if (!checked.errors.empty()) return Err{CompileError::check(plain_lines(checked.errors, ""))};
    const std::string name = module_name_of(path.string());
    ir::LowerOptions lower_options;
    lower_options.module_name = name;
    lower_options.base_dir = dir.string();
    lower_options.platform = std::string(target_platform(options_.target));
    auto lowered = ir::lower_program(*program, checked.facts, lower_options);
    if (!lowered) {
      const ir::LowerError& e = lowered.error();
      Diagnostic d;
      d.message = e.message;
      const std::string file_name = utf8::lossy(path.string());
      d.file = file_name;
      d.source = parsed->text;
      d.span = e.span;
      std::string text = render_diagnostic(d);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      return Err{CompileError::check({std::move(text)})};
    }
    ir::Module module = std::move(lowered).value();
    if (auto verified = verify(module, path); !verified) return Err{std::move(verified).error()};
    // A module's functions release what they own exactly like the program's.
    if (auto dropped = ir::passes::auto_drop_module(module, false, imported_, options_.program_threads); !dropped) {
      return Err{CompileError::message(dropped.error())};
    }
    if (auto verified = verify(module, path); !verified) return Err{std::move(verified).error()};
    if (options_.level != 0) {
      if (auto optimized = opt::optimize_module(module, options_.level); !optimized) {
        return Err{CompileError::message("internal error: " + optimized.error())};
      }
    }
    // The forms the LLVM text needs, chosen now that no pass changes the IR.
    ir::choose_forms(module);
    ir::llvm::PrintOptions print_options;
    print_options.target = options_.target;
    print_options.init_priority = imported_init_priority(module.import_height);
    std::string text = drop_unused_declarations(ir::llvm::print_module(module, print_options));
    auto object = compile_object(name, text);
    if (!object) return Err{std::move(object).error()};
    result_.text += '\n';
    result_.text += text;
    result_.objects.push_back(object->path);
    if (object->temporary) result_.temporaries.add(object->path);
    return program;
  }

  Result<Unit, CompileError> verify(const ir::Module& module, const fs::path& path) {
#ifdef VEVEZ_VERIFY_IR
    if (auto verified = ir::verify_module(module); !verified) {
      return Err{
          CompileError::message("internal error: the IR of " + path.string() + " is malformed:\n" + verified.error())};
    }
#else
    (void)module;
    (void)path;
#endif
    return Unit{};
  }

  Result<CachedObject, CompileError> compile_object(const std::string& name, const std::string& text) {
    auto compile = [&](const std::string& object) -> Result<Unit, CompileError> {
      auto made = file::create_temp_files("vesk_" + name + "_", {".ll"});
      if (!made) return Err{CompileError::from_io(made.error(), file::temp_dir())};
      TempFiles ll;
      ll.add(made->front());
      if (auto written = file::write(made->front(), text); !written) {
        return Err{CompileError::io(made->front() + ": " + written.error().message())};
      }
      return options_.compile(made->front(), object);
    };
    if (options_.cache_dir) {
      std::string key = cache_key(import_cache_key_text(options_), text);
      return cached_object(*options_.cache_dir, name + "-ir-" + key, options_.verbose, compile);
    }
    auto made = file::create_temp_files("vesk_" + name + "_", {".o"});
    if (!made) return Err{CompileError::from_io(made.error(), file::temp_dir())};
    TempFiles guard;
    guard.add(made->front());
    if (auto compiled = compile(made->front()); !compiled) return Err{std::move(compiled).error()};
    guard.release();
    return CachedObject{made->front(), true};
  }

  const Toolchain& tools_;
  const ImportBuildOptions& options_;
  std::vector<std::string> seen_;
  // The walk reads the items of every module it compiled.
  std::vector<std::unique_ptr<Program>> programs_;
  ModuleObjects result_;
  DependencyFolders folders_;
  // What each module's callers must know of the functions of the modules it imports.
  ir::passes::ModuleFacts imported_;
};

bool symbol_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '-';
}

// The symbol after an '@' at `at`: a plain name, or a quoted one with its quotes.
std::string_view symbol_at(std::string_view text, size_t at) {
  size_t start = at + 1;
  if (start < text.size() && text[start] == '"') {
    size_t close = text.find('"', start + 1);
    return close == std::string_view::npos ? text.substr(start) : text.substr(start, close + 1 - start);
  }
  size_t end = start;
  while (end < text.size() && symbol_char(text[end])) ++end;
  return text.substr(start, end - start);
}

std::string debug_option(const std::optional<std::string>& value) {
  return value ? "Some(\"" + *value + "\")" : std::string("None");
}

}  // namespace

std::string drop_unused_declarations(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  std::unordered_set<std::string_view> named;
  for (std::string_view line : lines) {
    if (line.starts_with("declare ")) continue;
    for (size_t at = line.find('@'); at != std::string_view::npos; at = line.find('@', at + 1)) {
      named.insert(symbol_at(line, at));
    }
  }
  std::string out;
  out.reserve(text.size());
  for (std::string_view line : lines) {
    if (line.starts_with("declare ")) {
      size_t at = line.find('@');
      if (at != std::string_view::npos && !named.contains(symbol_at(line, at))) continue;
    }
    out += line;
  }
  return out;
}

std::string import_cache_key_text(const ImportBuildOptions& options) {
  return "import|O" + std::to_string(options.level) + "|" + debug_option(options.target) + "|" +
         debug_list(options.sanitize) + "|" + options.tool_identity;
}

Result<ModuleObjects, CompileError> build_imported_modules(const Toolchain& tools, const Program& program,
                                                           const std::string& source,
                                                           const ImportBuildOptions& options) {
  VEVEZ_CHECK(static_cast<bool>(options.compile), "imported modules need a compile step");
  return Walk(tools, options).run(program, source);
}

}  // namespace vevez
