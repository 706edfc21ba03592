#include "cli/compile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "build/module_graph.h"
#include "cli/build_program.h"
#include "cli/color.h"
#include "cli/diag.h"
#include "cli/graph_reports.h"
#include "cli/output_guard.h"
#include "ir/dump.h"
#include "ir/forms.h"
#include "ir/llvm/printer.h"
#include "support/check.h"
#include "support/file.h"
#include "support/parallel.h"
#include "support/printable.h"
#include "support/utf8.h"

namespace vevez {
namespace {

template <typename T>
void keep_until_exit(const CompileOptions& options, T value) {
  options.keep_until_exit(std::make_shared<T>(std::move(value)));
}

// Hands what the graph's phases made (the checker's results, the syntax
// trees and the IR modules) to the request's taker when the request ends, on
// every path; else it is freed with the graph.
class KeepGraph {
 public:
  KeepGraph(const CompileOptions& options, build::ModuleGraph& graph) : options_(options), graph_(graph) {}
  KeepGraph(const KeepGraph&) = delete;
  KeepGraph& operator=(const KeepGraph&) = delete;
  ~KeepGraph() {
    if (!options_.keep_until_exit) return;
    keep_until_exit(options_, graph_.take_check_results());
    keep_until_exit(options_, graph_.take_trees());
    keep_until_exit(options_, graph_.take_modules());
  }

 private:
  const CompileOptions& options_;
  build::ModuleGraph& graph_;
};

build::GraphOptions graph_options_of(const CompileOptions& options) {
  build::GraphOptions graph;
  graph.platform = std::string(target_platform(options.target));
  graph.test_mode = options.test_mode;
  graph.keep_aliased = options.keep_aliased;
  graph.threads = thread_count_from_environment();
  graph.on_read = [&options](const modules::SourceNode& node) {
    // The entry is announced once it reads; its read error ends the request.
    if (node.id != modules::SourceGraph::kEntry) {
      report_progress(options, "read: " + printable(node.path.native()));
    } else if (node.readable()) {
      report_progress(options, "compiling: " + printable(options.source));
    }
  };
  return graph;
}

// The stage's fault, when the entry has one, as the request's error.
Result<Unit, CompileError> entry_fault(const build::ModuleGraph& graph) {
  if (const std::optional<std::string>& fault = graph.state(graph.entry()).internal_error) {
    return Err{CompileError::message(*fault)};
  }
  return Unit{};
}

}  // namespace

void report_progress(const CompileOptions& options, std::string_view line) {
  if (!options.verbose) return;
  std::string text = "[vevez] ";
  text += line;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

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
  // Every file of the program, read and parsed once; each phase below runs
  // once per module and keeps its result on the module's node.
  build::ModuleGraph graph = build::ModuleGraph::load(std::filesystem::path(options.source), graph_options_of(options));
  KeepGraph keep(options, graph);
  const build::NodeId entry = graph.entry();
  const modules::SourceNode& main = graph.source(entry);
  if (main.read_error) return Err{CompileError::io(*main.read_error)};
  if (options.emit == EmitKind::CheckOnly) return check_graph(graph, options, out);
  std::vector<std::string> inputs = options.link_files;
  inputs.push_back(options.source);
  if (auto fresh = check_output_not_input(output_path_of(options), inputs); !fresh) {
    return Err{CompileError::message(fresh.error())};
  }

  const std::string& source = main.text();
  const std::string file_name = utf8::lossy(options.source);

  // Lexical errors are reported instead of parse errors.
  if (!main.parsed->lex_errors.empty()) {
    render_capped(
        main.parsed->lex_errors, options.error_limit,
        [&](const std::vector<LexError>& shown) { render_lex_errors(shown, file_name, source, out); }, out);
    return Err{CompileError::reported(CompileError::Kind::Lex)};
  }
  // Parse errors end the request; each becomes one diagnostic.
  if (!main.parsed->parse_errors.empty()) {
    render_capped(
        main.parsed->parse_errors, options.error_limit,
        [&](const std::vector<ParseError>& shown) { render_parse_errors(shown, file_name, source, out); }, out);
    return Err{CompileError::reported(CompileError::Kind::Parse)};
  }

  // Check. Errors end the request; warnings are printed, each as its rendered
  // diagnostic, and the request goes on.
  const CheckResult& checked = *graph.check(entry);
  if (!checked.errors.empty()) {
    render_capped(
        checked.errors, options.error_limit,
        [&](const std::vector<SemanticError>& shown) {
          render_semantic_errors(shown, file_name, source, out, graph_module_texts(graph));
        },
        out);
    return Err{CompileError::reported(CompileError::Kind::Check)};
  }
  render_warnings(checked.warnings, file_name, source,
                  [](std::string text) { std::fwrite(text.data(), 1, text.size(), stderr); });

  // Lower. A construct the lowering cannot handle yet ends the request with
  // its location, before anything is written.
  if (!graph.lower(entry)) {
    out(lower_error_diagnostic(*graph.state(entry).lower_error, file_name, source));
    return Err{CompileError::reported(CompileError::Kind::Check)};
  }
  if (auto fault = entry_fault(graph); !fault) return Err{std::move(fault).error()};

  // Every imported module is lowered too: what their functions hand back is
  // known before any module's auto-drop runs. Nothing reads a tree after
  // that, so the trees go now and their memory serves the passes and the
  // printer.
  const bool program_threads = graph.program_threads();
  graph.release_trees();

  // The ownership check reads the program as written, before the auto-drop
  // pass adds the stores that end owned values' lives. Every module is
  // checked; an imported module's findings stop the build where it would
  // compile that module.
  graph.check_ownership_all();
  if (const std::vector<OwnershipError>& findings = graph.check_ownership(entry); !findings.empty()) {
    render_capped(
        findings, options.error_limit,
        [&](const std::vector<OwnershipError>& shown) { render_ownership_errors(shown, file_name, source, out); }, out);
    return Err{CompileError::reported(CompileError::Kind::Ownership)};
  }
  report_progress(options, "ownership check OK");

  // Releases of owned values, every module after the modules it imports.
  graph.auto_drop_all();
  if (auto fault = entry_fault(graph); !fault) return Err{std::move(fault).error()};
  report_progress(options, "auto-drop pass OK");

  if (options.opt_level != 0) {
    graph.optimize(entry, options.opt_level);
    if (auto fault = entry_fault(graph); !fault) return Err{std::move(fault).error()};
    report_progress(options, "vesk-opt pass OK (O" + std::to_string(options.opt_level) + ")");
  }
  ir::Module& module = *graph.module(entry);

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
    if (!written) return Err{CompileError::io(out + ": " + written.error().message())};
    report_progress(options, "emitted: " + out);
    return out;
  }
  const std::string llvm_text = ir::llvm::print_module(module, print_options);
  return build_from_llvm_text(options, graph.module_name(entry), llvm_text, graph, program_threads);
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
