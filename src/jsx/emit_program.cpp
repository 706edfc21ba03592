#include "jsx/emit_program.h"

#include <algorithm>

#include "jsx/chars.h"
#include "jsx/emit_component.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_services.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

std::string_view strip_prefixes(std::string_view text, std::string_view word) {
  while (text.starts_with(word)) text.remove_prefix(word.size());
  return text;
}

// The module text of an import line: what follows its last "from ", quotes
// included; the whole line without one.
std::string_view module_of(std::string_view line) {
  size_t from = line.rfind("from ");
  return from == std::string_view::npos ? line : line.substr(from + 5);
}

// Route texts come from directory names: one literal escape keeps them text.
std::string literal(std::string_view text) { return "\"" + escape_quotes(text) + "\""; }

EmitResult<std::string> function_of(const EmitCtx& ctx, const std::string& name, std::string_view missing) {
  auto found = ctx.components.find(name);
  if (found == ctx.components.end()) return emit_error(std::string(missing));
  return found->second.fun_name;
}

EmitResult<std::optional<std::string>> router_and_root_call(const EmitCtx& ctx, const AppModel& app, std::string& out) {
  if (app.routes.empty()) {
    if (!app.root) return std::optional<std::string>{};
    auto found = ctx.components.find(*app.root);
    if (found == ctx.components.end()) return emit_error("no layout component " + *app.root);
    bool children = false;
    for (const ComponentParam& p : found->second.params) children |= p.name == "children";
    return std::optional<std::string>{found->second.fun_name + (children ? "(fun() : void { })" : "()")};
  }
  std::string chain;
  for (size_t i = 0; i < app.routes.size(); ++i) {
    const auto& [route, component] = app.routes[i];
    JSX_TRY(std::string fun, function_of(ctx, component, "route " + route + ": no component " + component));
    chain += std::string(i == 0 ? "        if" : "        else if") + " (__route == " + literal(route) + ") { " + fun +
             "() }\n";
  }
  chain += "        else { __route = " + literal(app.routes[0].first) + " }\n";
  out += "int __route_box = 0\n";
  out += "fun() : void __route_rebuild = fun() : void { }\n";
  out += "watch (__route) { __route_rebuild() }\n\n";
  out += "fun __router() : void {\n";
  out += "    __route_box = begin_box(app, 1)\n";
  out += "    end_box(app)\n";
  out += "    __route_rebuild = fun() : void {\n";
  out += "        box_clear(app, __route_box)\n";
  out += "        box_enter(app, __route_box)\n";
  out += chain;
  out += "        end_box(app)\n";
  out += "        __prune()\n";
  out += "    }\n";
  out += "    __route_rebuild()\n";
  out += "}\n\n";
  if (!app.root) return std::optional<std::string>{"__router()"};
  JSX_TRY(std::string fun, function_of(ctx, *app.root, "no layout component " + *app.root));
  return std::optional<std::string>{fun + "(fun() : void { __router() })"};
}

void write_main(const AppModel& app, const std::optional<std::string>& root_call, std::string& out) {
  out += "fun main() : int {\n";
  out += "    app = create(" + literal(app.title.value_or("Vesk App")) + ", " +
         std::to_string(app.width.value_or(480)) + ", " + std::to_string(app.height.value_or(360)) + ")\n";
  for (const auto& [name, value] : app.colors)
    out += "    define_color(" + literal(name) + ", " + literal(value) + ")\n";
  std::string theme = app.theme == "dark" ? "THEME_DARK" : app.theme == "light" ? "THEME_LIGHT" : "THEME_SYSTEM";
  out += "    set_theme(app, " + theme + "())\n";
  if (!app.window_key.empty()) out += "    remember_window(app, " + literal(app.window_key) + ")\n";
  if (app.font_size) out += "    set_font_size(app, " + std::to_string(*app.font_size) + ")\n";
  if (app.dev) out += "    __dev_load()\n";
  if (root_call) out += "    " + *root_call + "\n";
  out += "    while (true) {\n";
  out += "        int ev = poll(app)\n";
  if (app.dev) out += "        if (ev == -2) { __dev_save()  break }\n";
  out += "        if (ev < 0) { break }\n";
  out += "        if (ev > 0) { __dispatch(ev) }\n";
  out += "    }\n";
  out += "    destroy(app)\n";
  out += "    return 0\n";
  out += "}\n";
}

}  // namespace

void scan_module_state(const std::vector<std::string>& code, std::map<std::string, std::string, std::less<>>& out) {
  for (const std::string& item : code) {
    std::string_view text = trim(strip_prefixes(trim(item), "export "));
    bool skip = false;
    for (std::string_view word : {"fun ", "struct ", "enum ", "import ", "impl ", "trait "})
      skip |= text.starts_with(word);
    if (skip) continue;
    text = strip_prefixes(strip_prefixes(text, "flux "), "const ");
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view decl = trim_end(text.substr(0, eq));
    if (decl.empty() || !is_ident_char(decl.back())) continue;
    size_t start = decl.size();
    while (start > 0 && is_ident_char(decl[start - 1])) --start;
    if (start == 0) continue;
    out[std::string(decl.substr(start))] = std::string(trim(decl.substr(0, start)));
  }
}

std::optional<std::string> merge_import_line(const std::string& line, const std::vector<std::string>& app_imports) {
  std::string_view module = module_of(line);
  std::vector<std::string> taken;
  for (const std::string& user : app_imports) {
    if (module_of(user) != module) continue;
    for (std::string& name : braced_names(user, true)) taken.push_back(std::move(name));
  }
  std::vector<std::string> kept;
  for (std::string& name : braced_names(line, false)) {
    if (name.empty() || std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
    kept.push_back(std::move(name));
  }
  if (kept.empty()) return std::nullopt;
  return "import { " + join(kept, ", ") + " } from " + std::string(module);
}

EmitResult<std::string> emit_program(EmitCtx& ctx, const AppModel& app) {
  ctx.struct_fields = app.struct_fields;
  ctx.routes = app.routes;
  ctx.color_names.clear();
  for (const auto& color : app.colors) ctx.color_names.push_back(color.first);
  ctx.module_state.clear();
  scan_module_state(app.code, ctx.module_state);
  for (const JsxComponent& c : app.components) ctx.components[c.name] = ComponentEntry{c.name, c.params};
  for (const JsxComponent& c : app.components) JSX_CHECK(emit_component(ctx, c));

  std::string out = "// Generated by vesk-jsx from .vjsx -- do not edit; edit the .vjsx\n";
  out += "// VeskNative layer: pure Vesk over std:ui\n\n";
  if (!app.colors.empty()) note_user_ident(ctx, "define_color");
  if (!app.window_key.empty()) note_user_ident(ctx, "remember_window");
  for (const char* name : {"create", "poll", "destroy", "widget_exists", "set_theme", "set_font_size", "THEME_DARK",
                           "THEME_LIGHT", "THEME_SYSTEM", "begin_box", "end_box", "box_enter", "box_clear"}) {
    note_user_ident(ctx, name);
  }
  std::vector<std::string> ui(ctx.ui_names.begin(), ctx.ui_names.end());
  out += "import { " + join(ui, ", ") + " } from \"std:ui\"\n";
  for (const std::string& line : app.imports) out += line + "\n";
  for (const std::string& line : ctx.import_lines) {
    if (auto merged = merge_import_line(line, app.imports)) out += *merged + "\n";
  }
  out += runtime_block(ctx);
  if (!app.code.empty()) {
    out += "// ---- from the .vjsx files ----\n";
    for (const std::string& item : app.code) out += item + "\n\n";
  }
  out += "// ---- state, bindings and regions ----\n";
  out += ctx.module_decls;
  out += "\n// ---- components ----\n";
  out += ctx.component_decls;
  JSX_TRY(std::optional<std::string> root_call, router_and_root_call(ctx, app, out));
  write_main(app, root_call, out);
  if (app.dev) out += dev_state_block(ctx, !app.routes.empty());
  return out;
}

}  // namespace vevez::jsx
