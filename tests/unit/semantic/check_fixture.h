#pragma once
// A checker context with helpers to declare what a test needs and to read the
// errors back as "CODE message @start-end" lines.

#include <string>
#include <vector>

#include "semantic/check_internal.h"
#include "tree_builder.h"

namespace vevez {

inline std::vector<std::string> error_lines(const CheckContext& ctx) {
  std::vector<std::string> out;
  for (const SemanticError& e : ctx.errors) {
    out.push_back(e.format_with_code() + " @" + std::to_string(e.span.start) + "-" + std::to_string(e.span.end));
  }
  return out;
}

struct CheckFixture {
  CheckContext ctx;

  CheckFixture() { ctx.push_scope(); }

  void local(std::string name, Type t) { ctx.declare(Symbol{std::move(name), std::move(t), false, false}); }
  void module_var(std::string name, Type t) {
    ctx.scopes.front().insert(name, Symbol{name, std::move(t), false, false});
    ctx.module_vars.insert(name);
    ctx.mutable_vars.insert(name);
  }
  StructInfo& add_struct(std::string name, std::vector<std::string> type_params = {}) {
    StructInfo info;
    info.type_params = std::move(type_params);
    return ctx.structs.insert(std::move(name), std::move(info));
  }
  FunSig& add_function(std::string name, std::vector<Type> params, Type ret, size_t required = kAllRequired,
                       std::vector<std::string> type_params = {}) {
    FunSig sig;
    sig.name = name;
    sig.params = std::move(params);
    sig.ret = std::move(ret);
    sig.required = required;
    sig.type_params = std::move(type_params);
    return ctx.functions.insert(std::move(name), std::move(sig));
  }
  void in_function(std::string name) { ctx.current_function = CurrentFunction{std::move(name), Type::Void, false}; }

  Type check(const Expr& e) { return check_expr(ctx, e); }
  std::vector<std::string> errors() const { return error_lines(ctx); }
};

}  // namespace vevez
