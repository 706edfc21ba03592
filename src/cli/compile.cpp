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
#include "ir/verify.h"
#include "project/manifest.h"
#include "support/check.h"
#include "support/file.h"
#include "support/parallel.h"
#include "support/printable.h"
#include "support/utf8.h"

namespace vevez {
namespace {

// Every file the program is built from: the source, the modules it imports
// and their `link` items, the objects named on the command line and the
// project's manifest. The manifest's own objects are known at the link.
std::vector<std::string> program_inputs(const CompileOptions& options, const build::ModuleGraph& graph) {
  std::vector<std::string> inputs = options.link_files;
  for (build::NodeId id = 0; id < graph.size(); ++id) {
    const modules::SourceNode& node = graph.source(id);
    inputs.push_back(node.path.native());
    for (const modules::LinkItem& item : node.links) inputs.push_back(item.path.native());
  }
  if (auto root = find_project_root(options.source)) inputs.push_back((*root / "vesk.toml").native());
  return inputs;
}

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
  graph.check_as_lowered = options.emit == EmitKind::CheckOnly;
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

// What the steps of one request share.
struct CompileRun {
  const CompileOptions& options;
  const DiagnosticOut& out;
  build::ModuleGraph& graph;
  const std::string& source;  // the entry's text
  std::string file_name;      // the entry's name in diagnostics
  // Whether some module of the program starts threads, known once lowered.
  bool program_threads = false;
  // The path the request produced, set by the last step.
  std::string produced;
};

using StepResult = Result<Unit, CompileError>;

// Lexical errors are reported instead of parse errors; either ends the request.
StepResult read_entry(CompileRun& run) {
  const modules::SourceNode& main = run.graph.source(run.graph.entry());
  const uint32_t limit = run.options.error_limit;
  if (!main.parsed->lex_errors.empty()) {
    render_capped(
        main.parsed->lex_errors, limit,
        [&](const std::vector<LexError>& shown) { render_lex_errors(shown, run.file_name, run.source, run.out); },
        run.out);
    return Err{CompileError::reported(CompileError::Kind::Lex)};
  }
  if (!main.parsed->parse_errors.empty()) {
    render_capped(
        main.parsed->parse_errors, limit,
        [&](const std::vector<ParseError>& shown) { render_parse_errors(shown, run.file_name, run.source, run.out); },
        run.out);
    return Err{CompileError::reported(CompileError::Kind::Parse)};
  }
  return Unit{};
}

// Errors end the request; warnings are printed, each as its rendered
// diagnostic, and the request goes on.
StepResult check_entry(CompileRun& run) {
  const CheckResult& checked = *run.graph.check(run.graph.entry());
  if (!checked.errors.empty()) {
    render_capped(
        checked.errors, run.options.error_limit,
        [&](const std::vector<SemanticError>& shown) {
          render_semantic_errors(shown, run.file_name, run.source, run.out, graph_module_texts(run.graph));
        },
        run.out);
    return Err{CompileError::reported(CompileError::Kind::Check)};
  }
  render_warnings(checked.warnings, run.file_name, run.source,
                  [](std::string text) { std::fwrite(text.data(), 1, text.size(), stderr); });
  return Unit{};
}

// A construct the lowering cannot handle yet ends the request with its
// location, before anything is written. Every imported module is lowered
// too: what their functions hand back is known before any module's
// auto-drop runs. Nothing reads a tree after that, so the trees go now and
// their memory serves the passes and the printer.
StepResult lower_all(CompileRun& run) {
  const build::NodeId entry = run.graph.entry();
  if (!run.graph.lower(entry)) {
    run.out(lower_error_diagnostic(*run.graph.state(entry).lower_error, run.file_name, run.source));
    return Err{CompileError::reported(CompileError::Kind::Check)};
  }
  if (auto fault = entry_fault(run.graph); !fault) return Err{std::move(fault).error()};
  run.program_threads = run.graph.program_threads();
  run.graph.release_trees();
  return Unit{};
}

// The ownership check reads the program as written, before the auto-drop
// pass adds the stores that end owned values' lives. Every module is
// checked; an imported module's findings stop the build where it would
// compile that module.
StepResult check_ownership(CompileRun& run) {
  run.graph.check_ownership_all();
  const std::vector<OwnershipError>& findings = run.graph.check_ownership(run.graph.entry());
  if (findings.empty()) return Unit{};
  render_capped(
      findings, run.options.error_limit,
      [&](const std::vector<OwnershipError>& shown) {
        render_ownership_errors(shown, run.file_name, run.source, run.out);
      },
      run.out);
  return Err{CompileError::reported(CompileError::Kind::Ownership)};
}

// Releases of owned values, every module after the modules it imports.
StepResult drop_all(CompileRun& run) {
  run.graph.auto_drop_all();
  return Unit{};
}

StepResult optimize_entry(CompileRun& run) {
  run.graph.optimize(run.graph.entry(), run.options.opt_level);
  return Unit{};
}

// The forms the LLVM text needs, chosen now that no pass changes the IR; the
// IR as the passes left it is dumped first when asked for.
StepResult choose_entry_forms(CompileRun& run) {
  ir::Module& module = *run.graph.module(run.graph.entry());
  if (const char* dump_path = std::getenv("VESK_DUMP_IR"); dump_path && *dump_path && utf8::is_valid(dump_path)) {
    // A failed dump never fails the build.
    (void)file::write(dump_path, ir::dump_module(module));
  }
  ir::choose_forms(module);
  return Unit{};
}

StepResult emit(CompileRun& run) {
  const ir::Module& module = *run.graph.module(run.graph.entry());
  ir::llvm::PrintOptions print_options;
  print_options.target = run.options.target;
  if (run.options.emit == EmitKind::LlvmIr) {
    // The program's text is written only when every module it imports would
    // build, and refused with the error the build would stop at otherwise.
    for (const build::BuildStep& step : run.graph.build_steps()) {
      if (step.kind != build::BuildStep::Kind::Module) continue;
      if (std::optional<CompileError> error = imported_module_error(run.graph, step)) return Err{std::move(*error)};
    }
    std::string path = output_path_of(run.options);
    // Written as it is printed: a large module's text is never held whole.
    auto written = file::replace_by_pieces(
        path, [&](const file::PieceWriter& write) { ir::llvm::print_module_to(module, print_options, write); });
    if (!written) return Err{CompileError::io(path + ": " + written.error().message())};
    report_progress(run.options, "emitted: " + path);
    run.produced = std::move(path);
    return Unit{};
  }
  const std::string llvm_text = ir::llvm::print_module(module, print_options);
  auto built = build_from_llvm_text(run.options, run.graph.module_name(run.graph.entry()), llvm_text, run.graph,
                                    run.program_threads);
  if (!built) return Err{std::move(built).error()};
  run.produced = std::move(built).value();
  return Unit{};
}

// One step of a request: the stage's fault is read after every step; a
// step whose IR no stage verifies (`verify`) is verified by the driver in
// the test build.
struct CompileStep {
  std::string_view name;
  StepResult (*run)(CompileRun&);
  // Whether the request takes the step; every request when null.
  bool (*applies)(const CompileOptions&) = nullptr;
  // The progress line once the step is done; none when null.
  std::string (*progress)(const CompileOptions&) = nullptr;
  bool verify = false;
};

// The lowering, the auto-drop pass and the optimiser verify the IR they
// leave themselves (each module after lowering and after its auto-drop, each
// body after every optimiser pass).
constexpr CompileStep kCompileSteps[] = {
    {"read", read_entry},
    {"check", check_entry},
    {"lowering", lower_all},
    {"ownership check", check_ownership, nullptr,
     [](const CompileOptions&) { return std::string("ownership check OK"); }},
    {"auto-drop pass", drop_all, nullptr, [](const CompileOptions&) { return std::string("auto-drop pass OK"); }},
    {"optimiser", optimize_entry, [](const CompileOptions& o) { return o.opt_level != 0; },
     [](const CompileOptions& o) { return "vesk-opt pass OK (O" + std::to_string(o.opt_level) + ")"; }},
    {"printer forms", choose_entry_forms, nullptr, nullptr, true},
    {"emit", emit},
};

#ifdef VEVEZ_VERIFY_IR
constexpr bool kVerifyIr = true;
#else
constexpr bool kVerifyIr = false;
#endif

Result<Unit, CompileError> verify_entry(const CompileRun& run, std::string_view step) {
  if (!kVerifyIr) return Unit{};
  const ir::Module* module = run.graph.module(run.graph.entry());
  if (!module) return Unit{};
  if (auto verified = ir::verify_module(*module); !verified) {
    return Err{CompileError::message("internal error: the IR is malformed after the compile step `" +
                                     std::string(step) + "`:\n" + verified.error())};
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
  const modules::SourceNode& main = graph.source(graph.entry());
  if (main.read_error) return Err{CompileError::io(*main.read_error)};
  if (options.emit == EmitKind::CheckOnly) return check_graph(graph, options, out);
  if (auto fresh = check_output_not_input(output_path_of(options), program_inputs(options, graph)); !fresh) {
    return Err{CompileError::message(fresh.error())};
  }

  CompileRun run{options, out, graph, main.text(), utf8::lossy(options.source), false, {}};
  for (const CompileStep& step : kCompileSteps) {
    if (step.applies && !step.applies(options)) continue;
    if (auto done = step.run(run); !done) return Err{std::move(done).error()};
    // A stage's fault (the IR verifier's finding in the test build) ends the
    // request at the step that made it.
    if (auto fault = entry_fault(graph); !fault) return Err{std::move(fault).error()};
    if (step.verify) {
      if (auto verified = verify_entry(run, step.name); !verified) return Err{std::move(verified).error()};
    }
    if (step.progress) report_progress(options, step.progress(options));
  }
  return std::move(run.produced);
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
