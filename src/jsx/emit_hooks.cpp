/*
 * Writes the generated code for the statements of a component. lower_stmt picks the case by
 * statement kind; text for the function goes to body.text, while what must outlive one call of it
 * (closure variables, window ids, watches) goes to ctx.module_decls. Effects, windows and watch
 * blocks share a pattern: the module declares a closure with an empty body, the function assigns
 * the real one, and a line in body.startup calls it first. Statements are to be lowered in source
 * order, because state setters and functions record types and renames in the scope that the
 * statements after them receive.
 */
#include "jsx/emit_hooks.h"

#include "jsx/app_text.h"
#include "jsx/chars.h"
#include "jsx/emit_children.h"
#include "jsx/emit_handlers.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_services.h"
#include "jsx/scanners.h"
#include "jsx/text_helpers.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

using Stmt = JsxStmt;

// Collects the dependencies expression by expression, in list order. A name read by two
// expressions appears twice, and an empty list gives an empty result.
std::vector<std::string> deps_of_list(const ComponentScope& scope, const std::vector<std::string>& exprs) {
  std::vector<std::string> all;
  for (const std::string& e : exprs) {
    for (std::string& d : expr_deps(scope, e)) all.push_back(std::move(d));
  }
  return all;
}

// A lowered block between two generated lines: on lines of its own.
void put_block(std::string& out, std::string_view head, std::string_view block, std::string_view tail) {
  out += head;
  out += '\n';
  out += block;
  out += '\n';
  out += tail;
  out += '\n';
}

// Picks one of three shapes: inline code when there are no dependencies, a closure with a watch,
// or a closure with a watch and a cleanup closure.
EmitStatus lower_effect(EmitCtx& ctx, const ComponentScope& scope, const Stmt::UseEffect& s, ComponentBody& body) {
  // A given list replaces what the body reads, even when it is empty; only a missing list falls
  // back to the body's own dependencies.
  std::vector<std::string> deps = s.deps ? deps_of_list(scope, *s.deps) : expr_deps(scope, s.body);
  std::string lowered = lower_handler_code(ctx, scope, s.body);
  if (deps.empty()) {
    // Runs inline each time the function runs; lines left empty by the
    // trim carry nothing and are not written.
    for (std::string_view l : text_lines(lowered)) {
      std::string_view t = trim(l);
      if (!t.empty()) body.text += "    " + std::string(t) + "\n";
    }
    return Unit{};
  }
  std::string e = fresh_name(ctx, "effect");
  // The empty closure gives the module-level watch something to call before the component function
  // has assigned the real body.
  ctx.module_decls += "fun() : void " + e + " = fun() : void { }\n";
  std::string watched = join(deps, ", ");
  if (!s.cleanup) {
    ctx.module_decls += "watch (" + watched + ") { " + e + "() }\n";
  } else {
    std::string c = e + "_cleanup";
    ctx.module_decls += "fun() : void " + c + " = fun() : void { }\n";
    // The first append leaves the watch's brace open; the " } }" of the second closes the cleanup
    // block and then the watch.
    ctx.module_decls += "watch (" + watched + ") { " + e + "()\n";
    ctx.module_decls += "    cleanup { " + c + "() } }\n";
    body.text += "    " + c + " = fun() : void { " + lower_handler_code(ctx, scope, *s.cleanup) + " }\n";
  }
  put_block(body.text, "    " + e + " = fun() : void {", lowered, "    }");
  // The watch only covers later changes, so the first run needs its own call once the function has
  // assigned the closure.
  body.startup.push_back("    " + e + "()");
  return Unit{};
}

// Generates the connection, a printed error when it is not open, and a listener that reads the
// waiting messages. The handler is split before anything is appended, so a malformed one leaves
// body as it was.
EmitStatus lower_socket(EmitCtx& ctx, const ComponentScope& scope, const Stmt::UseSocket& s, std::string_view prefix,
                        size_t line, ComponentBody& body) {
  std::string sock = std::string(prefix) + s.name;
  std::string url = lower_handler_code(ctx, scope, s.url);
  auto arrow = split_arrow(s.handler);
  if (!arrow) return emit_error("useSocket(url, (msg) => …): the second argument is the handler", line);
  // The receiving loop declares a variable in any case, so a handler without parameters gets the
  // name "__msg".
  std::string param = arrow->params.empty() ? "__msg" : arrow->params[0];
  // The parameter shadows outer names only inside the handler, hence the copy. Erasing its rename
  // keeps a component name spelled the same from replacing the parameter in the handler's code.
  ComponentScope inner = scope;
  inner.local_types[param] = "string";
  inner.rename.names.erase(param);
  std::string_view code = trim(arrow->body);
  // A block body loses its outer braces, as the loop supplies its own: "{ add(m) }" becomes
  // "add(m)". The size test keeps a lone brace from matching as both ends.
  if (code.size() > 1 && code.front() == '{' && code.back() == '}') code = trim(code.substr(1, code.size() - 2));
  std::string handled = lower_handler_code(ctx, inner, code);
  body.text += "    " + sock + " = connect(" + url + ")\n";
  body.text += "    if (!is_open(" + sock + ")) { println(\"useSocket: \" + error(" + sock + ")) }\n";
  body.text += "    __on(listen(" + sock + ", app), fun() : void {\n";
  // One event may stand for several messages, so the loop runs until none is pending. Each pass
  // receives before it tests the kind: a message of a kind other than 1 is read but not handled.
  body.text += "        while (pending(" + sock + ") > 0) {\n";
  body.text += "            string " + param + " = recv(" + sock + ", 0)\n";
  body.text += "            if (kind(" + sock + ") == 1) { " + handled + " }\n";
  body.text += "        }\n";
  body.text += "    })\n";
  return Unit{};
}

// Writes the tray first, since its variable is the target of the click handler, then one
// registration for each menu item in list order.
EmitStatus lower_tray(EmitCtx& ctx, const ComponentScope& scope, const Stmt::UseTray& s, size_t line,
                      ComponentBody& body) {
  // The import lines form a set, so a second tray adds no second import.
  ctx.import_lines.insert("import { tray_show, tray_menu_item } from \"std:desk\"");
  std::string icon = lower_handler_code(ctx, scope, s.icon);
  std::string title = lower_handler_code(ctx, scope, s.title);
  std::string tray = fresh_name(ctx, "tray");
  body.text += "    int " + tray + " = tray_show(app, " + icon + ", " + title + ")\n";
  if (s.on_click) {
    JSX_TRY(std::string h, emit_arrow_handler(ctx, scope, *s.on_click, line));
    body.text += "    __on(" + tray + ", " + h + ")\n";
  }
  // The tray lines are already in body.text here, so an error in the menu returns with partial
  // text left there.
  auto items = parse_menu_items(s.items);
  if (!items.ok()) return emit_error(items.error(), line);
  for (const MenuItem& item : *items) {
    JSX_TRY(std::string h, emit_arrow_handler(ctx, scope, item.handler, line));
    // One literal escape for every generated text: a label holding "${" or
    // a line break stays a label.
    body.text += "    __on(tray_menu_item(app, \"" + escape_quotes(item.label) + "\"), " + h + ")\n";
  }
  return Unit{};
}

// Generates an updater that brings the window in line with the show condition. It opens when the
// condition holds and the id is 0, closes when it fails and the id is not 0, and otherwise does
// nothing, so extra calls are harmless to an open window.
EmitStatus lower_window(EmitCtx& ctx, const ComponentScope& scope, const Stmt::UseWindow& s, ComponentBody& body) {
  for (const char* name : {"window_open", "window_close", "box_enter", "end_box", "poll_detail", "EV_CLOSE"}) {
    note_user_ident(ctx, name);
  }
  std::string w = fresh_name(ctx, "win");
  std::string u = w + "_upd";
  std::vector<std::string> deps = expr_deps(scope, s.show);
  std::string show = lower_handler_code(ctx, scope, s.show);
  std::string title = lower_handler_code(ctx, scope, s.title);
  std::string width = lower_handler_code(ctx, scope, s.width);
  std::string height = lower_handler_code(ctx, scope, s.height);
  // When the condition is just a state name, closing the window by hand also sets that state to
  // false. Without this, show would stay true with the id at 0 and the next update would open the
  // window again. A compound condition such as "a && b" has no single variable to reset, so the
  // text stays empty.
  std::string reset;
  auto shown = scope.state.find(trim(s.show));
  if (shown != scope.state.end()) reset = shown->second.emitted + " = false  ";
  ctx.module_decls += "int " + w + " = 0\n";
  ctx.module_decls += "fun() : void " + u + " = fun() : void { }\n";
  // A condition that reads no state gets no watch; its updater is then called from startup alone.
  if (!deps.empty()) ctx.module_decls += "watch (" + join(deps, ", ") + ") { " + u + "() }\n";
  std::string content;
  if (s.name) {
    note_user_ident(ctx, "set_name");
    content += "            set_name(app, " + w + ", \"" + escape_quotes(*s.name) + "\")\n";
  }
  // The markup is built in a string of its own, so an error in it returns before body.text is
  // touched.
  JSX_CHECK(emit_children(ctx, scope, s.markup, content, 3));
  std::string& out = body.text;
  out += "    " + u + " = fun() : void {\n";
  out += "        if ((" + show + ") && " + w + " == 0) {\n";
  out += "            " + w + " = window_open(app, " + title + ", " + width + ", " + height + ")\n";
  out += "            box_enter(app, " + w + ")\n";
  out += content;
  out += "            end_box(app)\n";
  out += "            __on(" + w + ", fun() : void { int __d = poll_detail(app)\n";
  out += "                if (__d == EV_CLOSE()) { " + reset + "window_close(app, " + w + ")  " + w +
         " = 0  __prune() } })\n";
  // The parentheses make the negation cover the whole condition: "a || b" becomes "!(a || b)", not
  // "!a || b".
  out += "        } else if (!(" + show + ") && " + w + " != 0) {\n";
  out += "            window_close(app, " + w + ")\n";
  out += "            " + w + " = 0\n";
  out += "            __prune()\n";
  out += "        }\n";
  out += "    }\n";
  body.startup.push_back("    " + u + "()");
  return Unit{};
}

bool imports_name(const std::set<std::string, std::less<>>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    for (const std::string& imported : braced_names(line, false)) {
      if (imported == name) return true;
    }
  }
  return false;
}

// Writes a local function as a closure variable and records its type. With parameter types int and
// string and return type bool, the recorded type is "fun(int, string) : bool".
void lower_fun(EmitCtx& ctx, ComponentScope& scope, const Stmt::Fun& s, std::string_view prefix, ComponentBody& body) {
  std::string types;
  for (const std::string& piece : split_top_level_typed(s.params, ',')) {
    auto type = param_type_of(piece);
    if (!type) continue;
    types += (types.empty() ? "" : ", ") + *type;
  }
  std::string ft = "fun(" + types + ") : " + s.ret;
  std::string f = s.name;
  // A function whose name an import line already brings in gets the component prefix. The rename
  // is stored before the body is lowered, so a recursive call is lowered with it too. Only imports
  // added up to this point are seen.
  if (imports_name(ctx.import_lines, s.name)) {
    f = std::string(prefix) + s.name;
    scope.rename.names[s.name] = f;
  }
  put_block(body.text, "    " + ft + " " + f + " = fun(" + s.params + ") : " + s.ret + " {",
            lower_handler_code(ctx, scope, s.body), "    }");
  scope.local_types[s.name] = ft;
  // Both spellings carry the type, so a lookup works with the source name and with the renamed
  // one.
  if (f != s.name) scope.local_types[f] = ft;
}

}  // namespace

EmitStatus lower_stmt(EmitCtx& ctx, ComponentScope& scope, const JsxStmt& stmt, std::string_view prefix, size_t line,
                      ComponentBody& body) {
  // There is no default label, so a compiler that checks enum switches can point out a new kind
  // without a case.
  switch (stmt.kind()) {
    case JsxStmtKind::Const:
    case JsxStmtKind::Flux:
    case JsxStmtKind::UseMemo:
    case JsxStmtKind::UseRef:
    case JsxStmtKind::UseRouter:
    case JsxStmtKind::UsePathname: return Unit{};
    case JsxStmtKind::UseState: {
      const auto& s = stmt.as<Stmt::UseState>();
      auto found = scope.state.find(s.name);
      // A state entry's recorded name wins; otherwise the name is built from the prefix, so
      // "count" in a component Page becomes "__Page__count".
      std::string emitted = found != scope.state.end() ? found->second.emitted : std::string(prefix) + s.name;
      body.text += "    fun(" + s.type + ") : void " + s.setter + " = fun(" + s.type + " __v) : void { " + emitted +
                   " = __v }\n";
      scope.local_types[s.setter] = "fun(" + s.type + ") : void";
      return Unit{};
    }
    case JsxStmtKind::UseEffect: return lower_effect(ctx, scope, stmt.as<Stmt::UseEffect>(), body);
    case JsxStmtKind::UseController: {
      const auto& s = stmt.as<Stmt::UseController>();
      auto found = scope.state.find(s.name);
      std::string emitted = found != scope.state.end() ? found->second.emitted : std::string(prefix) + s.name;
      body.text += "    " + emitted + ".index()\n";
      return Unit{};
    }
    case JsxStmtKind::UseSocket: return lower_socket(ctx, scope, stmt.as<Stmt::UseSocket>(), prefix, line, body);
    case JsxStmtKind::UseEvent: {
      const auto& s = stmt.as<Stmt::UseEvent>();
      // The handler is lowered before the line is appended, so its error adds nothing to
      // body.text.
      JSX_TRY(std::string h, emit_arrow_handler(ctx, scope, s.handler, line));
      body.text += "    __on(" + lower_handler_code(ctx, scope, s.target) + ", " + h + ")\n";
      return Unit{};
    }
    case JsxStmtKind::UseTray: return lower_tray(ctx, scope, stmt.as<Stmt::UseTray>(), line, body);
    case JsxStmtKind::UseWindow: return lower_window(ctx, scope, stmt.as<Stmt::UseWindow>(), body);
    case JsxStmtKind::Fun: lower_fun(ctx, scope, stmt.as<Stmt::Fun>(), prefix, body); return Unit{};
    case JsxStmtKind::Watch: {
      const auto& s = stmt.as<Stmt::Watch>();
      // Only the listed expressions decide when the block reruns; state read just in its body does
      // not count.
      std::vector<std::string> deps = deps_of_list(scope, s.deps);
      std::string n = fresh_name(ctx, "watch");
      ctx.module_decls += "fun() : void " + n + " = fun() : void { }\n";
      ctx.module_decls += "watch (" + join(deps, ", ") + ") { " + n + "() }\n";
      put_block(body.text, "    " + n + " = fun() : void {", lower_handler_code(ctx, scope, s.body), "    }");
      body.startup.push_back("    " + n + "()");
      return Unit{};
    }
    case JsxStmtKind::Code:
      body.text += "    " + lower_handler_code(ctx, scope, stmt.as<Stmt::Code>().text) + "\n";
      return Unit{};
  }
  return Unit{};
}

}  // namespace vevez::jsx
