#pragma once
// The second pass of a component: each statement as the code its function
// runs, with the module-level closure variables and watches that rerun
// effects, windows and watch blocks when the state they read changes.

#include <cstddef>
#include <string>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/statements.h"

namespace vevez::jsx {

// What one component's statements write into: its function body and the
// calls ("    {name}()") the function makes after its markup.
struct ComponentBody {
  std::string text;
  std::vector<std::string> startup;
};

// Lowers one statement; hoisted kinds (const, flux, memo, ref, router,
// pathname) write nothing here. `prefix` is the component's "__{Name}__"
// and `line` the component's line, which every error here carries except
// those of a window's markup (their element line).
EmitStatus lower_stmt(EmitCtx& ctx, ComponentScope& scope, const JsxStmt& stmt, std::string_view prefix, size_t line,
                      ComponentBody& body);

}  // namespace vevez::jsx
