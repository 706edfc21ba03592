#pragma once
// A checker context with helpers to declare what a test needs and to read the
// errors back: as codes, as messages, or as "CODE message @start-end" lines.

#include <string>
#include <vector>

#include "semantic/check_internal.h"
#include "tree.h"

namespace vevez {

inline std::vector<std::string> codes(const CheckContext& ctx) {
  std::vector<std::string> out;
  for (const SemanticError& e : ctx.errors) out.emplace_back(e.code());
  return out;
}
inline std::vector<std::string> messages(const CheckContext& ctx) {
  std::vector<std::string> out;
  for (const SemanticError& e : ctx.errors) out.push_back(e.format_with_code());
  return out;
}
inline std::vector<std::string> error_lines(const CheckContext& ctx) {
  std::vector<std::string> out;
  for (const SemanticError& e : ctx.errors) {
    out.push_back(e.format_with_code() + " @" + std::to_string(e.span.start) + "-" + std::to_string(e.span.end));
  }
  return out;
}

// Declares a local in a fresh inner scope of the context.
inline void local(CheckContext& ctx, std::string name, Type t, bool is_const = false, bool is_flux = false) {
  if (ctx.scopes.size() == 1) ctx.push_scope();
  ctx.declare(Symbol{std::move(name), std::move(t), is_const, is_flux});
}

// Inside a function body of the given name and return type.
inline void enter_function(CheckContext& ctx, std::string name, Type ret, bool is_async = false) {
  ctx.current_function = CurrentFunction{std::move(name), std::move(ret), is_async};
  ctx.push_scope();
}

// The same context as a base of a test fixture, declaring through members.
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
