#pragma once
// The whole generated program of an app: the std:ui import, the app's and
// the writers' imports, the fixed runtime block (window, handler table,
// router state), the pages' module code, the hoisted state and the
// component functions, the router, `main` with its event loop and, in dev
// mode, the block that keeps the state across a reload.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/module.h"

namespace vevez::jsx {

struct AppModel {
  std::optional<int64_t> width, height, font_size;
  std::optional<std::string> title, theme;
  std::vector<JsxComponent> components;  // in load order, `file` filled in
  NamePairs routes;                      // (route, component); empty for one page without a layout
  std::vector<std::string> imports;      // kept import lines, rewritten for the output directory
  std::vector<std::string> code;         // module-level code items in load order
  NamePairs colors;                      // (name, value) of the manifest's UI colours
  std::string window_key;                // empty: the geometry is not remembered
  std::optional<std::string> root;       // the component `main` builds
  std::map<std::string, NamePairs, std::less<>> struct_fields;
  bool dev = false;
};

// The program text, or the first error of a writer (the context keeps what
// the writers put into it either way; its warnings are the caller's).
EmitResult<std::string> emit_program(EmitCtx& ctx, const AppModel& app);

// The module-level variables of the app's code items: name -> type, for
// items such as "export flux int count = 0" (functions, types and bare
// assignments give nothing).
void scan_module_state(const std::vector<std::string>& code, std::map<std::string, std::string, std::less<>>& out);

// A writer's import line reduced to the names the app's own imports of the
// same module (compared as written) do not bring in; none when none remain.
std::optional<std::string> merge_import_line(const std::string& line, const std::vector<std::string>& app_imports);

// The dev-state block: save and load of every entry whose type it can
// write, the route too when the app has routes.
std::string dev_state_block(const EmitCtx& ctx, bool has_routes);

// The runtime block from its opening empty line on.
std::string runtime_block(const EmitCtx& ctx);

}  // namespace vevez::jsx
