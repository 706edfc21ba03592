/*
 * Writes the generated code for markup whose shape follows state: a conditional, a two-way branch
 * or a loop. emit_region decides whether a writer runs in place or inside a rebuild closure, and
 * the other functions write bodies by handing child nodes to emit_children one level deeper.
 * Statements go to out in program order, while names that a watch must reach go to
 * ctx.module_decls.
 */
#include "jsx/emit_region.h"

#include "jsx/emit_children.h"
#include "jsx/emit_scope.h"
#include "jsx/try.h"

namespace vevez::jsx {

EmitStatus emit_region(EmitCtx& ctx, const ComponentScope& scope, const std::vector<std::string>& deps,
                       std::string& out, size_t depth, const InnerWriter& inner) {
  // A nested region writes in place because the outer closure already redoes its content on each
  // rebuild.
  if (deps.empty() || scope.in_region) return inner(ctx, scope, out, depth);
  std::string box = fresh_name(ctx, "box");
  std::string rebuild = fresh_name(ctx, "rebuild");
  note_user_ident(ctx, "begin_box");
  note_user_ident(ctx, "end_box");
  note_user_ident(ctx, "box_clear");
  note_user_ident(ctx, "box_enter");
  ctx.module_decls += "int " + box + " = 0\n";
  // The closure starts out empty so that the watch has something to call before the real body is
  // assigned.
  ctx.module_decls += "fun() : void " + rebuild + " = fun() : void { }\n";
  ctx.module_decls += "watch (" + join(deps, ", ") + ") { " + rebuild + "() }\n";
  std::string indent = pad(depth), inside = pad(depth + 1);
  out += indent + box + " = begin_box(app, 1)\n";
  out += indent + "end_box(app)\n";
  out += indent + rebuild + " = fun() : void {\n";
  out += inside + "box_clear(app, " + box + ")\n";
  out += inside + "box_enter(app, " + box + ")\n";
  // The flag is set on a copy, so markup written after this region can still open a region of its
  // own.
  ComponentScope region = scope;
  region.in_region = true;
  JSX_CHECK(inner(ctx, region, out, depth + 1));
  out += inside + "end_box(app)\n";
  out += inside + "__prune()\n";
  out += indent + "}\n";
  // The watch runs only on a change, so this call does the first fill.
  out += indent + rebuild + "()\n";
  return Unit{};
}

EmitStatus emit_cond_branch(EmitCtx& ctx, const ComponentScope& scope, std::string_view cond, const JsxNode& node,
                            std::string& out, size_t depth) {
  std::string indent = pad(depth);
  out += indent + "if (" + rename_through(scope, cond) + ") {\n";
  JSX_CHECK(emit_children(ctx, scope, node, out, depth + 1));
  out += indent + "}\n";
  return Unit{};
}

EmitStatus emit_ternary_branches(EmitCtx& ctx, const ComponentScope& scope, std::string_view cond,
                                 const JsxNode& then_node, const JsxNode& else_node, std::string& out, size_t depth) {
  std::string indent = pad(depth);
  out += indent + "if (" + rename_through(scope, cond) + ") {\n";
  JSX_CHECK(emit_children(ctx, scope, then_node, out, depth + 1));
  out += indent + "} else {\n";
  JSX_CHECK(emit_children(ctx, scope, else_node, out, depth + 1));
  out += indent + "}\n";
  return Unit{};
}

ComponentScope loop_scope(const ComponentScope& scope, const std::string& item, const std::string& item_type,
                          const std::string* index) {
  ComponentScope inner = scope;
  inner.local_types[item] = item_type;
  // Dropping the rename lets an item named like a state read as the loop variable.
  inner.rename.names.erase(item);
  if (index) {
    inner.local_types[*index] = "int";
    inner.rename.names.erase(*index);
  }
  return inner;
}

EmitStatus emit_map_loop(EmitCtx& ctx, const ComponentScope& scope, const MapLoop& loop, std::string& out,
                         size_t depth) {
  std::string item = loop.params.empty() ? "__item" : loop.params[0];
  const std::string* index = loop.params.size() >= 2 ? &loop.params[1] : nullptr;
  ComponentScope inner = loop_scope(scope, item, loop.item_type, index);
  std::string indent = pad(depth);
  if (index) out += indent + "int " + *index + " = 0\n";
  // The list is renamed through the outer scope, since the item does not exist until the loop
  // runs.
  out += indent + "for (" + loop.item_type + " " + item + " in " + rename_through(scope, loop.list) + ") {\n";
  JSX_CHECK(emit_children(ctx, inner, *loop.node, out, depth + 1));
  if (index) out += indent + "    " + *index + " = " + *index + " + 1\n";
  out += indent + "}\n";
  return Unit{};
}

}  // namespace vevez::jsx
