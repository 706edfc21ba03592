#include "cli/compile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/build_program.h"
#include "cli/color.h"
#include "cli/diag.h"
#include "cli/import_facts.h"
#include "cli/output_guard.h"
#include "ir/dump.h"
#include "ir/forms.h"
#include "ir/llvm/printer.h"
#include "ir/lower/lower.h"
#include "ir/passes/auto_drop.h"
#include "ir/passes/drop_globals.h"
#include "ir/passes/ownership_check.h"
#include "ir/verify.h"
#include "opt/optimize.h"
#include "parser/front_end.h"
#include "semantic/checker.h"
#include "support/check.h"
#include "support/file.h"
#include "support/printable.h"
#include "support/utf8.h"

namespace vevez {
namespace {

void progress(const CompileOptions& options, std::string_view line) {
  if (!options.verbose) return;
  std::string text = "[vevez] ";
  text += line;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// In the test build the verifier runs after lowering and after every pass, so
// a broken stage fails at its own door instead of inside clang.
Result<Unit, CompileError> verify_lowered(const ir::Module& module, std::string_view stage) {
#ifdef VEVEZ_VERIFY_IR
  if (auto verified = ir::verify_module(module); !verified) {
    return Err{
        CompileError::message("internal error: the IR " + std::string(stage) + " is malformed:\n" + verified.error())};
  }
#else
  (void)module;
  (void)stage;
#endif
  return Unit{};
}

// A construct the lowering cannot handle yet, shown like any diagnostic.
std::string lower_error_to_diagnostic(const std::string& message, Span span, std::string_view file,
                                      std::string_view source) {
  Diagnostic d;
  d.message = message;
  d.file = file;
  d.source = source;
  d.span = span;
  std::string text = render_diagnostic(d);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// At most `limit` errors of a stage are rendered (0: all of them), then one
// line counts the rest: a damaged file must not flood the terminal.
template <typename Error, typename Render>
void render_capped(const std::vector<Error>& errors, uint32_t limit, const Render& render, const DiagnosticOut& out) {
  if (limit == 0 || errors.size() <= limit) return render(errors);
  render(std::vector<Error>(errors.begin(), errors.begin() + limit));
  out(std::to_string(errors.size() - limit) + " more errors not shown\n");
}

// Findings end the request as Ownership, each rendered like any diagnostic.
Result<Unit, CompileError> check_ownership_of(const ir::Module& module, const CompileOptions& options,
                                              std::string_view file_name, std::string_view source,
                                              const DiagnosticOut& out) {
  std::vector<OwnershipError> findings = ir::OwnershipChecker{}.check_ownership(module);
  if (!findings.empty()) {
    render_capped(
        findings, options.error_limit,
        [&](const std::vector<OwnershipError>& shown) { render_ownership_errors(shown, file_name, source, out); }, out);
    return Err{CompileError::reported(CompileError::Kind::Ownership)};
  }
  progress(options, "ownership check OK");
  return Unit{};
}

// Hands `value` to the request's taker, when it has one; else it is freed
// when its owner goes.
template <typename T>
void keep_until_exit(const CompileOptions& options, T& value) {
  if (options.keep_until_exit) options.keep_until_exit(std::make_shared<T>(std::move(value)));
}

}  // namespace

std::string CompileError::fmt() const {
  switch (kind_) {
    case Kind::Io:
    case Kind::Message: return error_label() + ": " + text_;
    case Kind::Lex:
    case Kind::Parse:
    case Kind::Check:
    case Kind::Ownership: {
      std::string out;
      for (size_t i = 0; i < diagnostics_.size(); ++i) {
        if (i > 0) out += '\n';
        out += diagnostics_[i];
      }
      return out;
    }
  }
  VEVEZ_UNREACHABLE("a compile error kind outside the list");
}

Result<std::string, CompileError> compile_file(const CompileOptions& options) {
  std::vector<std::string> texts;
  auto built = compile_file(options, [&texts](std::string text) { texts.push_back(std::move(text)); });
  if (built || !built.error().was_reported()) return built;
  switch (built.error().kind()) {
    case CompileError::Kind::Lex: return Err{CompileError::lex(std::move(texts))};
    case CompileError::Kind::Parse: return Err{CompileError::parse(std::move(texts))};
    case CompileError::Kind::Check: return Err{CompileError::check(std::move(texts))};
    case CompileError::Kind::Ownership: return Err{CompileError::ownership(std::move(texts))};
    case CompileError::Kind::Io:
    case CompileError::Kind::Message: break;
  }
  VEVEZ_UNREACHABLE("a reported compile error without diagnostics");
}

Result<std::string, CompileError> compile_file(const CompileOptions& options, const DiagnosticOut& out) {
  auto parsed = parse_file(options.source);
  if (!parsed) return Err{CompileError::io(std::move(parsed).error())};
  const std::string& source = parsed->text;
  if (options.emit != EmitKind::CheckOnly) {
    std::vector<std::string> inputs = options.link_files;
    inputs.push_back(options.source);
    if (auto fresh = check_output_not_input(output_path_of(options), inputs); !fresh) {
      return Err{CompileError::message(fresh.error())};
    }
  }

  const std::string file_name = utf8::lossy(options.source);
  progress(options, "compiling: " + printable(options.source));

  // Lexical errors are reported instead of parse errors.
  if (!parsed->lex_errors.empty()) {
    render_capped(
        parsed->lex_errors, options.error_limit,
        [&](const std::vector<LexError>& shown) { render_lex_errors(shown, file_name, source, out); }, out);
    return Err{CompileError::reported(CompileError::Kind::Lex)};
  }

  // Parse errors end the request; each becomes one diagnostic.
  if (!parsed->parse_errors.empty()) {
    render_capped(
        parsed->parse_errors, options.error_limit,
        [&](const std::vector<ParseError>& shown) { render_parse_errors(shown, file_name, source, out); }, out);
    return Err{CompileError::reported(CompileError::Kind::Parse)};
  }
  const Program& program = parsed->program;

  // Check. Errors end the request; warnings are printed, each as its rendered
  // diagnostic, and the request goes on. Imports resolve against the source's
  // directory, the current one for a bare file name. What the check found
  // out serves the lowering.
  CheckResult checked;
  {
    const std::filesystem::path dir = std::filesystem::path(options.source).parent_path();
    CheckOptions check_options;
    check_options.import_dir = dir;
    check_options.source_path = options.source;
    checked = check_program(program, check_options);
    if (!checked.errors.empty()) {
      render_capped(
          checked.errors, options.error_limit,
          [&](const std::vector<SemanticError>& shown) { render_semantic_errors(shown, file_name, source, out); }, out);
      return Err{CompileError::reported(CompileError::Kind::Check)};
    }
    render_warnings(checked.warnings, file_name, source,
                    [](std::string text) { std::fwrite(text.data(), 1, text.size(), stderr); });
  }

  // Lower. A construct the lowering cannot handle yet ends the request with
  // its location, before anything is written.
  const std::filesystem::path source_path(options.source);
  const std::string module_name = module_name_of(options.source);
  ir::LowerOptions lower_options;
  lower_options.module_name = module_name;
  lower_options.base_dir = source_path.has_parent_path() ? source_path.parent_path().native() : ".";
  lower_options.test_mode = options.test_mode;
  if (options.test_mode) {
    lower_options.source_name = file_name;
    lower_options.source_text = source;
  }
  lower_options.platform = std::string(target_platform(options.target));
  auto lowered = ir::lower_program(program, checked.facts, lower_options);
  keep_until_exit(options, checked);
  if (!lowered) {
    // `check` needs the lowering only for the ownership check: a file it
    // cannot lower yet still passes on what the checker said.
    if (options.emit == EmitKind::CheckOnly) {
      progress(options, "ownership check skipped: the lowering does not handle this file yet");
      keep_until_exit(options, *parsed);
      return options.source;
    }
    const ir::LowerError& e = lowered.error();
    out(lower_error_to_diagnostic(e.message, e.span, file_name, source));
    return Err{CompileError::reported(CompileError::Kind::Check)};
  }
  ir::Module module = std::move(lowered).value();
  if (auto verified = verify_lowered(module, "after lowering"); !verified) return Err{std::move(verified).error()};

  // What imported modules' functions hand back, read from the tree; emitting
  // LLVM text needs nothing else of it, so there it goes now and its memory
  // serves the checks, the passes and the printer.
  std::optional<ImportedFacts> imported;
  if (options.emit != EmitKind::CheckOnly) {
    imported = imported_function_facts(program, source_path, lower_options.platform);
  }
  if (options.emit == EmitKind::LlvmIr) parsed->program = Program{};

  // The ownership check reads the program as written, before the auto-drop
  // pass adds the stores that end owned values' lives.
  if (auto owned = check_ownership_of(module, options, file_name, source, out); !owned) {
    return Err{std::move(owned).error()};
  }
  if (options.emit == EmitKind::CheckOnly) {
    keep_until_exit(options, module);
    keep_until_exit(options, *parsed);
    return options.source;
  }

  // Releases of owned values.
  // Every module of the program is told whether any of them starts threads.
  const bool program_threads = imported->starts_threads || ir::passes::starts_threads(module);
  if (auto dropped = ir::passes::auto_drop_module(module, options.keep_aliased, imported->functions, program_threads);
      !dropped) {
    return Err{CompileError::message(dropped.error())};
  }
  if (auto verified = verify_lowered(module, "after the auto-drop pass"); !verified) {
    return Err{std::move(verified).error()};
  }
  progress(options, "auto-drop pass OK");

  if (options.opt_level != 0) {
    if (auto optimized = opt::optimize_module(module, options.opt_level); !optimized) {
      return Err{CompileError::message("internal error: " + optimized.error())};
    }
    progress(options, "vesk-opt pass OK (O" + std::to_string(options.opt_level) + ")");
  }

  if (const char* dump_path = std::getenv("VESK_DUMP_IR"); dump_path && *dump_path && utf8::is_valid(dump_path)) {
    // A failed dump never fails the build.
    (void)file::write(dump_path, ir::dump_module(module));
  }

  // The forms the LLVM text needs, chosen now that no pass changes the IR.
  ir::choose_forms(module);
  ir::llvm::PrintOptions print_options;
  print_options.target = options.target;
  if (options.emit == EmitKind::LlvmIr) {
    const std::string out = output_path_of(options);
    // Written as it is printed: a large module's text is never held whole.
    auto written = file::replace_by_pieces(
        out, [&](const file::PieceWriter& write) { ir::llvm::print_module_to(module, print_options, write); });
    keep_until_exit(options, module);
    if (!written) return Err{CompileError::io(out + ": " + written.error().message())};
    progress(options, "emitted: " + out);
    keep_until_exit(options, *parsed);
    return out;
  }
  const std::string llvm_text = ir::llvm::print_module(module, print_options);
  keep_until_exit(options, module);
  auto built = build_from_llvm_text(options, module_name, llvm_text, program, program_threads);
  keep_until_exit(options, *parsed);
  return built;
}

std::string_view target_platform(const std::optional<std::string>& target) {
  if (target) return is_wasm_target(*target) ? "web" : "desktop";
  const char* env = std::getenv("VESK_TARGET");
  std::string_view value = env ? env : "";
  if (value == "mobile") return "mobile";
  if (value == "web") return "web";
  return "desktop";
}

bool is_wasm_target(std::string_view triple) { return triple == "wasm32" || triple.starts_with("wasm32-"); }

std::vector<std::string> sanitize_flags() {
  const char* env = std::getenv("VESK_SANITIZE");
  if (!env || !*env || !utf8::is_valid(env)) return {};
  return {std::string("-fsanitize=") + env, "-g"};
}

std::string module_name_of(std::string_view source) {
  return utf8::lossy(std::filesystem::path(source).stem().native());
}

std::string output_path_of(const CompileOptions& options) {
  if (options.output) return *options.output;
  const std::filesystem::path source(options.source);
  switch (options.emit) {
    case EmitKind::LlvmIr:
    case EmitKind::Assembly: {
      std::filesystem::path out = source;
      return out.replace_extension(options.emit == EmitKind::LlvmIr ? "ll" : "s").native();
    }
    case EmitKind::Executable:
    case EmitKind::CheckOnly: break;
  }
  return default_output_path(options.source, module_name_of(options.source));
}

std::string default_output_path(std::string_view source, std::string_view module_name) {
  std::filesystem::path path(source);
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string name(module_name);
  if (path.filename().native() == name) name += ".out";
  return (dir / name).native();
}

}  // namespace vevez
