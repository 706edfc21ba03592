#pragma once
// How the errors of a module graph reach the user: `check` shows every
// module's errors at their own file and line; the build of an imported
// module, which is not the text the user is looking at, gives plain lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build/module_graph.h"
#include "cli/compile.h"
#include "cli/diag.h"
#include "ir/lower/lower.h"

namespace vevez {

// At most `limit` errors of a stage are rendered (0: all of them), then one
// line counts the rest: a damaged file must not flood the terminal.
template <typename Error, typename Render>
void render_capped(const std::vector<Error>& errors, uint32_t limit, const Render& render, const DiagnosticOut& out) {
  if (limit == 0 || errors.size() <= limit) return render(errors);
  render(std::vector<Error>(errors.begin(), errors.begin() + limit));
  out(std::to_string(errors.size() - limit) + " more errors not shown\n");
}

// A construct the lowering cannot handle yet, rendered like any diagnostic.
std::string lower_error_diagnostic(const ir::LowerError& error, std::string_view file, std::string_view source);

// The text of a module of the graph that an error names by path, for the
// renderer of checker errors.
ModuleTextLookup graph_module_texts(const build::ModuleGraph& graph);

// Checks every module of the graph and renders, module by module in report
// order, the errors that stop it: lexical, else parse, else checker errors,
// then the ownership findings of what lowers. The entry's warnings are
// printed when it checks clean. An error shown twice (found in a module and
// again where it is folded into an importer) is shown once. A module that is
// missing or unreadable ends the request as the build would, when nothing
// else was reported.
Result<std::string, CompileError> check_graph(build::ModuleGraph& graph, const CompileOptions& options,
                                              const DiagnosticOut& out);

// The error that stops the build of an imported module, as the object build
// reports it: "import: ficheiro não encontrado: <path>" for a missing file,
// the read error, plain lines of code and message for lexical (indented),
// parse and checker errors, a located diagnostic for a construct the lowering
// cannot handle, and internal faults as messages.
std::optional<CompileError> imported_module_error(const build::ModuleGraph& graph, const build::BuildStep& step);

}  // namespace vevez
