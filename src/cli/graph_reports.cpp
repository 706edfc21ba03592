/*
 * Turns the results held by a module graph into errors for the user, in two ways. The check path
 * makes the graph do all its work up front, then walks the entry and the module steps one by one,
 * renders the first stage that failed in each and goes on to the next module, so one run can
 * report several broken modules. The build path looks at one module, reads only the state already
 * recorded and returns a single error or none. Both go through the stages in the same order, from
 * reading the file to ownership, because each stage needs the result of the one before.
 */
#include "cli/graph_reports.h"

#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/utf8.h"

namespace vevez {

namespace {

using build::NodeId;

// Errors of an imported module are plain lines: its text is not the one the
// user is looking at.
template <typename E>
std::vector<std::string> plain_lines(const std::vector<E>& errors, std::string_view indent) {
  std::vector<std::string> lines;
  lines.reserve(errors.size());
  for (const E& e : errors) lines.push_back(std::string(indent) + e.format_with_code());
  return lines;
}

void print_warnings(const std::vector<CheckWarning>& warnings, std::string_view file, std::string_view source) {
  // Warnings go straight to stderr and not through the caller's sink, so they never count as
  // errors.
  render_warnings(warnings, file, source, [](std::string text) { std::fwrite(text.data(), 1, text.size(), stderr); });
}

// A module as `check` meets it: the import that reached it first (none for
// the entry).
struct Visit {
  NodeId node;
  // Null marks the entry: it is then named by the path in the options, and the missing-file test
  // does not apply to it.
  const modules::ImportEdge* edge;
};

}  // namespace

std::string lower_error_diagnostic(const ir::LowerError& error, std::string_view file, std::string_view source) {
  Diagnostic d;
  d.message = error.message;
  d.file = file;
  d.source = source;
  d.span = error.span;
  std::string text = render_diagnostic(d);
  // Only one final newline is dropped, so the text can stand as one element of a list of error
  // lines.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

ModuleTextLookup graph_module_texts(const build::ModuleGraph& graph) {
  // The lookup captures the graph by reference and returns pointers into its sources, so the graph
  // must outlive both the lookup and the texts it gives out.
  return [&graph](std::string_view module) -> const std::string* {
    std::optional<NodeId> id = graph.sources().find(modules::module_identity(std::filesystem::path(module)));
    // A module that is not in the graph, or was never parsed, has no text to quote: the renderer
    // gets null.
    if (!id || !graph.source(*id).parsed) return nullptr;
    return &graph.source(*id).text();
  };
}

Result<std::string, CompileError> check_graph(build::ModuleGraph& graph, const CompileOptions& options,
                                              const DiagnosticOut& out) {
  // The entry comes first, ahead of the modules it imports, which follow in build step order; link
  // steps are left out.
  std::vector<Visit> visits{{graph.entry(), nullptr}};
  for (const build::BuildStep& step : graph.build_steps()) {
    if (step.kind == build::BuildStep::Kind::Module) visits.push_back({step.node, step.edge});
  }
  // Every module checked, lowered and ownership-checked first, on every
  // thread; the reports below read what they found, in a fixed order.
  graph.check_all();
  graph.check_ownership_all();
  const ModuleTextLookup texts = graph_module_texts(graph);
  // Both keep only the first problem met in visit order. Later modules are still rendered, but do
  // not change the kind of error returned.
  std::optional<CompileError::Kind> failed;
  std::optional<CompileError> unreadable;
  // A checker error found where an importer folds a module in is found
  // again when the module itself is checked: a module shows what an earlier
  // one did not (its own list as it is, repeats and all).
  std::unordered_set<std::string> shown_check_errors;
  // Texts shown for the current module wait here until it is fully rendered. Adding them to the
  // set at once would make check_sink swallow a repeat inside the same module.
  std::vector<std::string> module_check_errors;
  const auto check_sink = [&](std::string text) {
    // A suppressed text still leaves its module failed, since the kind is recorded after rendering
    // whatever was shown.
    if (shown_check_errors.contains(text)) return;
    module_check_errors.push_back(text);
    out(std::move(text));
  };
  bool entry_lowered = false;
  for (const Visit& visit : visits) {
    const NodeId id = visit.node;
    const modules::SourceNode& node = graph.source(id);
    const std::string file =
        visit.edge ? utf8::lossy(visit.edge->resolved.lexically_normal().native()) : utf8::lossy(options.source);
    const std::string& text = node.text();
    if (visit.edge && !node.is_file) {
      // Nothing is printed for a missing file here; the error is kept and returned at the end only
      // if no module had a rendered error.
      if (!unreadable)
        unreadable = CompileError::io("import: ficheiro não encontrado: " + visit.edge->resolved.native());
      continue;
    }
    if (node.read_error) {
      if (!unreadable) unreadable = CompileError::io(*node.read_error);
      continue;
    }
    const auto fail = [&](CompileError::Kind kind) {
      if (!failed) failed = kind;
    };
    if (!node.parsed->lex_errors.empty()) {
      // With a limit of 3 and 5 errors, the first three are rendered and the sink then gets "2
      // more errors not shown".
      render_capped(
          node.parsed->lex_errors, options.error_limit,
          [&](const std::vector<LexError>& shown) { render_lex_errors(shown, file, text, out); }, out);
      fail(CompileError::Kind::Lex);
      continue;
    }
    if (!node.parsed->parse_errors.empty()) {
      render_capped(
          node.parsed->parse_errors, options.error_limit,
          [&](const std::vector<ParseError>& shown) { render_parse_errors(shown, file, text, out); }, out);
      fail(CompileError::Kind::Parse);
      continue;
    }
    const std::optional<CheckResult>& checked = graph.check(id);
    if (!checked->errors.empty()) {
      // The line counting the rest goes to the plain sink, not to check_sink, so an equal count in
      // a later module is not taken for a repeat.
      render_capped(
          checked->errors, options.error_limit,
          [&](const std::vector<SemanticError>& shown) {
            render_semantic_errors(shown, file, text, check_sink, texts);
          },
          out);
      // Done only after the whole module is rendered, so these texts hide repeats in the modules
      // that follow, not in this one.
      for (std::string& shown : module_check_errors) shown_check_errors.insert(std::move(shown));
      module_check_errors.clear();
      fail(CompileError::Kind::Check);
      continue;
    }
    if (id == graph.entry()) print_warnings(checked->warnings, file, text);
    // The build refuses a construct the lowering cannot handle yet, and so
    // does the check, where the construct stands.
    if (!graph.lower(id)) {
      if (const std::optional<ir::LowerError>& error = graph.state(id).lower_error) {
        out(lower_error_diagnostic(*error, file, text));
        fail(CompileError::Kind::Check);
      }
      continue;
    }
    if (const std::optional<std::string>& fault = graph.state(id).internal_error) {
      // An internal fault ends the walk at once, ahead of any kind or unreadable file recorded so
      // far.
      return Err{CompileError::message(*fault)};
    }
    if (id == graph.entry()) entry_lowered = true;
    const std::vector<OwnershipError>& findings = graph.check_ownership(id);
    if (!findings.empty()) {
      render_capped(
          findings, options.error_limit,
          [&](const std::vector<OwnershipError>& shown) { render_ownership_errors(shown, file, text, out); }, out);
      fail(CompileError::Kind::Ownership);
    }
  }
  // Rendered errors win over an unreadable file. The error returned carries only the kind, as the
  // texts have already gone to the sink.
  if (failed) return Err{CompileError::reported(*failed)};
  if (unreadable) return Err{std::move(*unreadable)};
  if (entry_lowered) report_progress(options, "ownership check OK");
  return options.source;
}

std::optional<CompileError> imported_module_error(const build::ModuleGraph& graph, const build::BuildStep& step) {
  const modules::SourceNode& node = graph.source(step.node);
  const build::ModuleState& state = graph.state(step.node);
  const std::filesystem::path& path = step.edge->resolved;
  // Located errors name the file as `check` does.
  const std::string file = utf8::lossy(path.lexically_normal().native());
  // This test and the next come before any use of the parse result, which is dereferenced without
  // a test of its own below.
  if (!node.is_file) return CompileError::io("import: ficheiro não encontrado: " + path.native());
  if (node.read_error) return CompileError::io(*node.read_error);
  if (!node.parsed->lex_errors.empty()) return CompileError::lex(plain_lines(node.parsed->lex_errors, "  "));
  if (!node.parsed->parse_errors.empty()) return CompileError::parse(plain_lines(node.parsed->parse_errors, ""));
  // The later stages are optional in the state, and an absent one counts as no error. That lets
  // the function be called both before and after a step that fills in more of the state.
  if (state.checked && !state.checked->errors.empty())
    return CompileError::check(plain_lines(state.checked->errors, ""));
  if (state.lower_error) {
    return CompileError::check({lower_error_diagnostic(*state.lower_error, file, node.text())});
  }
  if (state.internal_error) return CompileError::message(*state.internal_error);
  if (state.ownership && !state.ownership->empty()) {
    std::vector<std::string> texts;
    // The renderer writes to a sink, so a local one gathers the texts into the error instead of
    // printing them.
    render_ownership_errors(*state.ownership, file, node.text(),
                            [&texts](std::string text) { texts.push_back(std::move(text)); });
    return CompileError::ownership(std::move(texts));
  }
  return std::nullopt;
}

}  // namespace vevez
