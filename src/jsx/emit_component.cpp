/*
 * Writes one component as module-level declarations plus a function that builds its markup. It
 * goes over the statements twice: hoist moves state, derived values, refs, controllers and sockets
 * to module level and records their new names in the scope, then lower_stmt writes each
 * statement's part of the function body using that finished scope. Markup comes after both, as it
 * needs all the renames. The declarations go to `ctx.module_decls` and the function to
 * `ctx.component_decls`.
 */
#include "jsx/emit_component.h"

#include "jsx/emit_call.h"
#include "jsx/emit_children.h"
#include "jsx/emit_hooks.h"
#include "jsx/emit_scope.h"
#include "jsx/rewrite.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

using Stmt = JsxStmt;

// Whether the text reads a name that has a local type: a parameter, or a
// ref, socket or router declared above.
bool reads_local(const ComponentScope& scope, std::string_view text) {
  // The text is split into tokens and its identifiers collected, so a name is matched whole: a
  // parameter `id` is not found inside `width`.
  std::vector<std::string> names;
  (void)map_tokens(text, [&](const ExprToken& token) { return collect_idents(names, token); });
  for (const std::string& name : names) {
    if (scope.local_types.count(name)) return true;
  }
  return false;
}

// A statement without a recorded line is reported at the component's own line.
size_t stmt_line(const JsxComponent& c, size_t i) { return i < c.stmt_lines.size() ? c.stmt_lines[i] : c.line; }

EmitStatus hoist_state(EmitCtx& ctx, ComponentScope& scope, const JsxComponent& c, const std::string& prefix,
                       std::string_view type, const std::string& name, std::string_view init, size_t line) {
  // Parameters exist only while the function runs, so a module-level initialiser cannot read them.
  // Earlier state is allowed, because it is recorded in `scope.state` and not in `local_types`.
  if (reads_local(scope, init)) {
    return emit_error("state `" + name +
                          "` is initialised from a prop; state lives at module level, so start it from a constant "
                          "and set it in an effect or a handler",
                      c.line);
  }
  // The component name in the prefix keeps two components apart: `count` in `Counter` becomes
  // `__Counter__count`.
  std::string emitted = prefix + name;
  write_marker(scope, line, ctx.module_decls, 0);
  // The initialiser is renamed before this name is registered below, so it sees only the names
  // declared above it.
  ctx.module_decls += std::string(type) + " " + emitted + " = " + rename_through(scope, init) + "\n";
  scope.state[name] = StateEntry{emitted, std::string(type)};
  ctx.dev_state.emplace_back(emitted, std::string(type));
  scope.rename.names[name] = emitted;
  return Unit{};
}

EmitStatus hoist_derived(EmitCtx& ctx, ComponentScope& scope, const JsxComponent& c, const std::string& prefix,
                         std::string_view type, const std::string& name, std::string_view init) {
  if (reads_local(scope, init)) {
    return emit_error(
        "`" + name + "` is derived from a prop; a derived value lives at module level and can only read state", c.line);
  }
  std::string emitted = prefix + name;
  ctx.module_decls += "flux " + std::string(type) + " " + emitted + " = " + rename_through(scope, init) + "\n";
  // A derived value is recorded in `scope.state` just as real state is, so markup that reads it
  // can depend on it. Unlike real state, it is not added to `ctx.dev_state`.
  scope.state[name] = StateEntry{emitted, std::string(type)};
  scope.rename.names[name] = emitted;
  return Unit{};
}

void hoist_socket(EmitCtx& ctx, ComponentScope& scope, const std::string& prefix, const std::string& name) {
  ctx.import_lines.insert(
      "import { Socket, connect, listen, recv, kind, pending, send, send_bytes, close, is_open, error } from "
      "\"std:ws\"");
  std::string s = prefix + name;
  ctx.module_decls += "Socket " + s + " = Socket { }\n";
  // Each wrapper fixes the socket as the first argument. A member rename only replaces one name
  // with another, so `chat.send(t)` in `App` can become `__App__chat__send(t)` but could not gain
  // an extra argument.
  ctx.module_decls += "fun " + s + "__send(string text) : bool { return send(" + s + ", text) }\n";
  ctx.module_decls += "fun " + s + "__send_bytes(byte[] b) : bool { return send_bytes(" + s + ", b) }\n";
  ctx.module_decls += "fun " + s + "__close() : void { close(" + s + ") }\n";
  ctx.module_decls += "fun " + s + "__is_open() : bool { return is_open(" + s + ") }\n";
  ctx.module_decls += "fun " + s + "__error() : string { return error(" + s + ") }\n";
  for (const char* m : {"send", "send_bytes", "close", "is_open", "error"}) {
    scope.rename.members[{name, m}] = s + "__" + m;
  }
  // The entry in `local_types` makes reads_local refuse the socket in the initialiser of state or
  // a derived value.
  scope.local_types[name] = "Socket";
}

// Statements have to be hoisted in source order, as each one's initialiser is renamed with the
// names recorded by those before it.
EmitStatus hoist(EmitCtx& ctx, ComponentScope& scope, const JsxComponent& c, const std::string& prefix,
                 const JsxStmt& stmt, size_t line) {
  switch (stmt.kind()) {
    case JsxStmtKind::Const: {
      // A constant takes the same path as useState, so it becomes a module variable and has an
      // entry in `scope.state`.
      const auto& s = stmt.as<Stmt::Const>();
      return hoist_state(ctx, scope, c, prefix, s.type, s.name, s.init, line);
    }
    case JsxStmtKind::UseState: {
      const auto& s = stmt.as<Stmt::UseState>();
      return hoist_state(ctx, scope, c, prefix, s.type, s.name, s.init, line);
    }
    case JsxStmtKind::Flux: {
      const auto& s = stmt.as<Stmt::Flux>();
      return hoist_derived(ctx, scope, c, prefix, s.type, s.name, s.init);
    }
    case JsxStmtKind::UseMemo: {
      const auto& s = stmt.as<Stmt::UseMemo>();
      // useMemo carries no type of its own, so the declaration leaves it to `auto`.
      return hoist_derived(ctx, scope, c, prefix, "auto", s.name, s.expr);
    }
    case JsxStmtKind::UseRef: {
      const auto& s = stmt.as<Stmt::UseRef>();
      std::string emitted = prefix + s.name;
      ctx.module_decls += "auto " + emitted + " = " + rename_through(scope, s.init) + "\n";
      // Only `.current` is renamed, so `box.current` in `App` becomes `__App__box`. A ref gets no
      // entry in `scope.state`, which sets it apart from useState.
      scope.rename.members[{s.name, "current"}] = emitted;
      scope.local_types[s.name] = "ref";
      return Unit{};
    }
    case JsxStmtKind::UseController: {
      const auto& s = stmt.as<Stmt::UseController>();
      std::string emitted = prefix + s.name;
      ctx.module_decls += s.type + " " + emitted + " = " + s.type + " { }\n";
      // Each controller has an integer beside it, named by adding `__v` to the emitted name and
      // starting at 0. Only the object's name goes into `scope.controllers`, so code that needs
      // the integer must build the same suffix.
      ctx.module_decls += "int " + emitted + "__v = 0\n";
      scope.state[s.name] = StateEntry{emitted, s.type};
      scope.rename.names[s.name] = emitted;
      scope.controllers.push_back(emitted);
      return Unit{};
    }
    case JsxStmtKind::UseSocket: hoist_socket(ctx, scope, prefix, stmt.as<Stmt::UseSocket>().name); return Unit{};
    case JsxStmtKind::UseRouter: {
      const std::string& name = stmt.as<Stmt::UseRouter>().name;
      // A router declares nothing at module level: `router.push` and `router.back` turn into names
      // without a component prefix, shared by all components.
      scope.rename.members[{name, "push"}] = "__route_push";
      scope.rename.members[{name, "back"}] = "__route_back";
      scope.local_types[name] = "router";
      return Unit{};
    }
    case JsxStmtKind::UsePathname: {
      const std::string& name = stmt.as<Stmt::UsePathname>().name;
      // The path is an alias for the shared `__route`, recorded as string state so that markup
      // showing it can depend on it.
      scope.rename.names[name] = "__route";
      scope.state[name] = StateEntry{"__route", "string"};
      return Unit{};
    }
    // The remaining kinds have no module-level part, and lower_stmt receives them in the second
    // pass.
    default: return Unit{};
  }
}

}  // namespace

EmitStatus emit_component(EmitCtx& ctx, const JsxComponent& c) {
  auto entry = ctx.components.find(c.name);
  // A component that is not registered falls back to its own name and parameters for the function
  // head.
  ComponentEntry head = entry != ctx.components.end() ? entry->second : ComponentEntry{c.name, c.params};

  ComponentScope scope;
  scope.file = c.file;
  // Module state keeps its own name and is entered first, so a state variable the component
  // declares under the same name replaces it in the scope.
  for (const auto& [name, type] : ctx.module_state) scope.state[name] = StateEntry{name, type};
  // Parameters have to be in the scope before the first hoist, because reads_local finds props
  // through them.
  for (const ComponentParam& p : c.params) scope.local_types[p.name] = p.type;
  std::string prefix = "__" + c.name + "__";

  // All statements are hoisted before any is lowered, so a handler or effect can use state
  // declared further down.
  for (size_t i = 0; i < c.stmts.size(); ++i) JSX_CHECK(hoist(ctx, scope, c, prefix, c.stmts[i], stmt_line(c, i)));

  ComponentBody body;
  for (size_t i = 0; i < c.stmts.size(); ++i) {
    write_marker(scope, stmt_line(c, i), body.text, 1, true);
    JSX_CHECK(lower_stmt(ctx, scope, c.stmts[i], prefix, c.line, body));
  }
  // The body and markup are built in separate strings and joined at the end, so a component that
  // fails adds no partial function to `ctx.component_decls`. Module declarations already written
  // for it do remain.
  std::string markup;
  if (c.body) JSX_CHECK(emit_children(ctx, scope, *c.body, markup, 1));

  std::string params;
  for (const std::string& decl : param_decls(head.params)) params += (params.empty() ? "" : ", ") + decl;
  std::string& out = ctx.component_decls;
  out += "fun " + head.fun_name + "(" + params + ") : void {\n";
  out += body.text;
  out += markup;
  // Startup calls go after the markup, so they run once the widgets of the function have been
  // created. They are added without padding here.
  for (const std::string& call : body.startup) out += call + "\n";
  out += "}\n\n";
  return Unit{};
}

}  // namespace vevez::jsx
