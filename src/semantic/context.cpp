/*
 * Answers the checker's name queries and appends to its error and usage records. Symbol lookups
 * walk the scope stack from innermost to outermost, so the first hit decides, while function
 * lookups try the program's table before the builtins. The record functions write into the shared
 * context and attribute calls to its current function, which must therefore be set before a body
 * is checked.
 */
#include "semantic/context.h"

#include <functional>

#include "semantic/check_internal.h"

namespace vevez {

ScopeStack::ScopeStack() { scopes.emplace_back(); }

const FunSig* ScopeStack::find_function(std::string_view name) const {
  if (const FunSig* own = functions.find(name)) return own;
  return builtin_functions().find(name);
}

size_t ScopeStack::function_position(std::string_view name) const {
  const OrderedMap<FunSig>& builtins = builtin_functions();
  // With 40 builtins, the program's function at index 2 gets position 42, so the two tables never
  // share a position.
  if (const size_t own = functions.position_of(name); own != OrderedMap<FunSig>::npos) return builtins.size() + own;
  return builtins.position_of(name);
}

bool ScopeStack::declare(Symbol symbol) {
  // The key is copied first because the same call moves the symbol away.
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
  // An empty scope has no first or last entry to compare against.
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

void push_error(CheckContext& ctx, SemanticErrorKind kind, Span span) {
  ctx.errors.push_back(SemanticError{std::move(kind), span});
}

void record_used_name(CheckContext& ctx, std::string_view name) {
  if (!ctx.used_names.contains(name)) ctx.used_names.insert(std::string(name));
}

void record_call(CheckContext& ctx, std::string_view callee, Span span) {
  // Every parallel call is kept with its own span, before repeated edges are dropped below.
  if (ctx.parallel_depth > 0) {
    ctx.parallel_calls.push_back(
        ParallelCall{std::string(callee), ctx.current_function ? ctx.current_function->name : std::string(), span});
  }
  if (ctx.current_function && !ctx.current_function->name.empty()) {
    std::string edge = ctx.current_function->name;
    // The separator keeps "a" calling "bc" distinct from "ab" calling "c".
    edge += '\0';
    edge += callee;
    if (!ctx.recorded_calls.insert(std::move(edge))) return;
    ctx.call_graph.get_or_insert(ctx.current_function->name).emplace_back(callee);
  }
}

}  // namespace vevez
