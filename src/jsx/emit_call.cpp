/*
 * Turns a component tag into one line that calls the component's function. Attributes are first
 * checked against the parameter list, then the arguments are built in parameter order, since the
 * generated call is positional. While building them it collects the text of plain expressions, and
 * the state found there decides whether the call is written directly or inside a region.
 */
#include "jsx/emit_call.h"

#include "jsx/emit_attrs.h"
#include "jsx/emit_children.h"
#include "jsx/emit_region.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_text.h"
#include "jsx/try.h"

namespace vevez::jsx {

std::vector<std::string> param_decls(const std::vector<ComponentParam>& params) {
  std::vector<std::string> out;
  for (const ComponentParam& p : params) out.push_back(p.type + " " + p.name);
  return out;
}

EmitStatus emit_component_call(EmitCtx& ctx, const ComponentScope& scope, std::string_view tag, const Attrs& attrs,
                               const Nodes& children, size_t line, std::string& out, size_t depth) {
  std::string t(tag);
  auto entry = ctx.components.find(t);
  if (entry == ctx.components.end()) return emit_error("no component called `" + t + "`; is it imported?", line);
  const std::vector<ComponentParam>& params = entry->second.params;
  std::vector<std::string> names;
  for (const ComponentParam& p : params) names.push_back(p.name);
  for (const JsxAttr& attr : attrs) {
    // `key` is accepted on any component, but reaches the call only if the component declares a
    // parameter of that name.
    if (attr.name == "key") continue;
    bool known = false;
    for (const std::string& name : names) known = known || name == attr.name;
    // Unknown names are rejected before any argument is built, so a misspelt prop is reported as
    // unknown rather than as the missing prop it was meant to be.
    if (!known) return emit_error("<" + t + "> has no prop `" + attr.name + "`; it takes: " + join(names, ", "), line);
  }
  std::vector<std::string> args;
  std::string dep_text;
  bool takes_children = false;
  for (const ComponentParam& p : params) {
    takes_children = takes_children || p.name == "children";
    const JsxAttr* prop = nullptr;
    for (const JsxAttr& attr : attrs) {
      // The first attribute of a matching name supplies the argument.
      if (attr.name == p.name) {
        prop = &attr;
        break;
      }
    }
    if (!prop) {
      // Only `children` may be left out. Its closure is passed even when the tag has no content,
      // so the argument count still matches the parameters.
      if (p.name != "children") return emit_error("<" + t + "> is missing prop `" + p.name + "`", line);
      std::string inner;
      JSX_CHECK(emit_flow_children(ctx, scope, children, inner, depth + 2));
      args.push_back("fun() : void {\n" + inner + pad(depth + 1) + "}");
      continue;
    }
    if (const auto* s = prop->value.get_if<AttrValue::Str>()) {
      args.push_back("\"" + escape_quotes(s->text) + "\"");
      continue;
    }
    if (prop->value.is<AttrValue::Bare>()) {
      args.push_back("true");
      continue;
    }
    const MarkupExpr& expr = prop->value.as<AttrValue::Expr>().expr;
    if (const auto* code = expr.get_if<MarkupExpr::Code>()) {
      args.push_back(rename_through(scope, code->text));
      // Handlers and children add nothing here, so state read only inside them does not put the
      // call in a region. The space keeps neighbouring expressions apart: `a` and `b` must not
      // become the name `ab`.
      dep_text += code->text + " ";
    } else if (expr.is<MarkupExpr::Lambda>() && !expr.as<MarkupExpr::Lambda>().body.is<LambdaBody::Markup>()) {
      JSX_TRY(std::string fn, handler_fun(ctx, scope, prop->value, fun_param_types(p.type), line));
      args.push_back(std::move(fn));
    } else {
      return emit_error("prop `" + p.name + "`: markup as a prop is not supported; pass children instead", line);
    }
  }
  if (!children.empty() && !takes_children) {
    return emit_error("<" + t + "> takes no children; add a `ui children` parameter to accept them", line);
  }
  std::string call = entry->second.fun_name + "(" + join(args, ", ") + ")";
  std::vector<std::string> deps = expr_deps(scope, dep_text);
  // Inside a region the call is written directly, and rebuilding it is left to the region already
  // around it.
  if (deps.empty() || scope.in_region) {
    out += pad(depth) + call + "\n";
    return Unit{};
  }
  // The closure borrows `call`, a local of this function, so emit_region has to run it before
  // returning.
  return emit_region(ctx, scope, deps, out, depth, [&call](EmitCtx&, const ComponentScope&, std::string& o, size_t d) {
    o += pad(d) + call + "\n";
    return EmitStatus{Unit{}};
  });
}

}  // namespace vevez::jsx
