#include "semantic/context.h"

#include <functional>

#include "semantic/check_internal.h"

namespace vevez {

namespace {

FunSig seed(std::string name, Type ret) {
  FunSig sig;
  sig.name = std::move(name);
  sig.params = {Type::Unknown};
  sig.ret = std::move(ret);
  sig.required = kAllRequired;
  return sig;
}

}  // namespace

ScopeStack::ScopeStack() {
  scopes.emplace_back();
  functions.insert("print", seed("print", Type::Void));
  functions.insert("println", seed("println", Type::Void));
  functions.insert("input", seed("input", Type::String));
}

bool ScopeStack::declare(Symbol symbol) {
  std::string key = symbol.name;
  return scopes.back().try_insert(std::move(key), std::move(symbol));
}

const Symbol* ScopeStack::lookup(std::string_view name) const {
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (const Symbol* s = it->find(name)) return s;
  }
  return nullptr;
}

void ScopeStack::update_type(std::string_view name, Type ty) {
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (Symbol* s = it->find(name)) {
      s->ty = std::move(ty);
      return;
    }
  }
}

bool ScopeStack::is_module_symbol(const Symbol* symbol) const {
  const Scope& module = scopes.front();
  if (module.empty()) return false;
  // The module scope's entries lie side by side: a symbol among them is one of them.
  std::less<const Symbol*> before;
  return !before(symbol, &module.begin()->second) && !before(&(module.end() - 1)->second, symbol);
}

bool ScopeStack::is_module_level(std::string_view name) const {
  for (size_t i = scopes.size(); i-- > 0;) {
    if (scopes[i].contains(name)) return i == 0;
  }
  return false;
}

CheckContext::CheckContext() {
  register_builtins(*this);
  for (const auto& [name, sig] : functions) builtin_names.insert(name);
}

void push_error(CheckContext& ctx, SemanticErrorKind kind, Span span) {
  ctx.errors.push_back(SemanticError{std::move(kind), span});
}

void record_used_name(CheckContext& ctx, std::string_view name) {
  if (!ctx.used_names.contains(name)) ctx.used_names.insert(std::string(name));
}

void record_call(CheckContext& ctx, std::string_view callee, Span span) {
  if (ctx.parallel_depth > 0) {
    ctx.parallel_calls.push_back(
        ParallelCall{std::string(callee), ctx.current_function ? ctx.current_function->name : std::string(), span});
  }
  if (ctx.current_function && !ctx.current_function->name.empty()) {
    std::string edge = ctx.current_function->name;
    edge += '\0';
    edge += callee;
    if (!ctx.recorded_calls.insert(std::move(edge))) return;
    ctx.call_graph.get_or_insert(ctx.current_function->name).emplace_back(callee);
  }
}

}  // namespace vevez
