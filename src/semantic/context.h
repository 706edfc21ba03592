#pragma once
// All the state of one check: the scope stack with the function, struct and
// enum tables, the error and warning lists, the record of the body under check,
// and the module-wide tables that declarations fill and the module-level
// analyses read. One context serves one check_program and is consumed by it.
//
// Every table keeps insertion order (OrderedMap), so whatever visits one
// reports in the same order on every run.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "semantic/declarations.h"
#include "semantic/facts.h"
#include "semantic/semantic_error.h"
#include "semantic/types.h"
#include "support/ordered_map.h"
#include "support/span.h"

namespace vevez {

// A map from a name to the names it points to, in the order they were added.
using NameGraph = OrderedMap<std::vector<std::string>>;

// A generic parameter written with a trait bound, `T: Show`.
struct TraitBound {
  std::string param;
  std::string trait;
};

// A call of a named function inside a `parallel for` body.
struct ParallelCall {
  std::string callee;
  std::string caller;  // empty outside any function
  Span span;
};

// A `spawn` of a call of a named function.
struct SpawnSite {
  std::string callee;
  std::string caller;  // empty at module level
  Span span;
};

// The body under check: a function, a method ("Type::method"), "test", "init"
// or "<lambda>".
struct CurrentFunction {
  std::string name;
  Type ret;
  bool is_async = false;
};

// Names in nested scopes (the first is the module scope and is never removed),
// and the tables of callables, structs and enums.
class ScopeStack {
 public:
  using Scope = OrderedMap<Symbol>;

  // The module scope alone; no function but the builtins.
  ScopeStack();

  void push_scope() {
    if (spare_scopes_.empty()) {
      scopes.emplace_back();
      return;
    }
    scopes.push_back(std::move(spare_scopes_.back()));
    spare_scopes_.pop_back();
  }
  // Never removes the module scope. A popped scope keeps its storage for the
  // next push: bodies open and close scopes by the thousand, and each would
  // otherwise grow its table again from nothing.
  void pop_scope() {
    if (scopes.size() <= 1) return;
    scopes.back().clear();
    spare_scopes_.push_back(std::move(scopes.back()));
    scopes.pop_back();
  }
  // Adds to the innermost scope; false (and the symbol dropped) when that
  // scope already holds the name. Outer scopes may be shadowed.
  bool declare(Symbol symbol);
  // The innermost symbol of that name. Valid until the scope is popped.
  const Symbol* lookup(std::string_view name) const;
  // Replaces the type of the innermost symbol of that name, if any.
  void update_type(std::string_view name, Type ty);
  // Whether the innermost scope holding the name is the module scope.
  bool is_module_level(std::string_view name) const;
  // Whether a symbol that lookup found is a module variable.
  bool is_module_symbol(const Symbol* symbol) const;
  const StructInfo* struct_info(std::string_view name) const { return structs.find(name); }
  // The function of that name: the program's or an import's, else a builtin.
  const FunSig* find_function(std::string_view name) const;
  // Its position: a builtin's in builtin_functions(), any other's past the
  // builtins; npos when there is none.
  size_t function_position(std::string_view name) const;
  void insert_enum(EnumInfo info) {
    std::string key = info.name;
    enums.insert(std::move(key), std::move(info));
  }

  std::vector<Scope> scopes;
  // Every function and external function of the program and its imports;
  // the builtins are looked up apart (find_function).
  OrderedMap<FunSig> functions;
  OrderedMap<StructInfo> structs;
  OrderedMap<EnumInfo> enums;

 private:
  std::vector<Scope> spare_scopes_;  // cleared, for push_scope to reuse
};

struct Expr;
struct FunDecl;

// A function's default values with the parameter types collection resolved;
// they are checked once every declaration is known.
struct PendingDefaults {
  const FunDecl* fun = nullptr;  // in the program or module being collected
  std::vector<Type> params;
};

struct CheckContext : ScopeStack {
  // A fresh context: the module scope, no declaration of the program's yet.
  CheckContext() = default;

  std::vector<SemanticError> errors;  // in the order found
  std::vector<CheckWarning> warnings;
  std::vector<SpawnSite> spawn_sites;
  std::vector<ParallelCall> parallel_calls;
  // Module variables already reported with E0252 in the current `parallel for` body.
  OrderedSet parallel_reported;
  std::optional<CurrentFunction> current_function;  // absent between items
  std::optional<std::string> asm_body;              // the assembly text of the function under check
  // Locals declared in the current body and the span of the latest declaration.
  OrderedMap<Span> declared_locals;
  OrderedSet used_names;                             // names used in the current body
  NameGraph traits;                                  // trait to its method names, in order
  OrderedMap<OrderedSet> impls;                      // type name to the traits implemented for it
  OrderedMap<std::vector<TraitBound>> trait_bounds;  // function name to its bounds
  NameGraph flux_deps;                               // flux value to the names its initialiser mentions
  OrderedSet module_vars;
  OrderedSet mutable_vars;  // module variables that are not const
  // Function to the mutable module variables it uses directly, first use first.
  NameGraph module_touches;
  // Function to the functions it calls by name, first call first.
  NameGraph call_graph;
  // The edges of call_graph and module_touches already recorded, each as
  // "<function>\0<name>", so that a body naming many functions or variables
  // is recorded in linear time.
  OrderedSet recorded_calls;
  // Top-level functions, structs, enums and traits collected so far, each as
  // its kind's letter and its name.
  OrderedSet declared_items;
  OrderedSet recorded_touches;
  NameGraph init_deps;  // module variable to the names its initialiser mentions
  uint32_t loop_depth = 0;
  // The plain parameters of the body being checked that hold copies of their
  // arguments (arrays, maps, structs), in the body's parameter scope.
  std::vector<const Symbol*> copied_params;
  // The range a `for` loop is checking as its bounds, the one place a range may stand.
  const Expr* for_range = nullptr;
  // Generic parameters in scope while a signature or body is resolved or
  // checked; absent between declarations.
  std::optional<OrderedSet> type_params;
  uint32_t watch_depth = 0;
  uint32_t unsafe_depth = 0;
  uint32_t parallel_depth = 0;
  // The loop depth inside each `parallel for` body being checked, innermost
  // last: a `break` at that depth, or a `return`, would leave the body.
  std::vector<uint32_t> parallel_loop_base;
  std::vector<PendingDefaults> pending_defaults;  // emptied by check_collected_defaults
  // The function type the lambda checked next is expected to have: its
  // parameters written without a type, and its result when none is written,
  // take it. Set just before such a lambda is checked; taken by it.
  std::optional<Type> expected_lambda;
  // Set while the argument of an external function's call that is a bare
  // name is checked: a C function may take another as a plain address.
  bool fn_name_for_extern = false;
  // The types of chain links checked ahead of the link that uses them, the
  // next one to use last (check_expr.cpp walks long chains this way).
  std::vector<std::pair<const Expr*, Type>> chain_types;
  // What the check finds out for the later stages (facts.h). Nothing is
  // recorded while the imported modules are folded in: their expressions
  // are theirs, not the program's.
  CheckFacts facts;
  bool folding_imports = false;
};

// What check_program hands back.
struct CheckResult {
  std::vector<SemanticError> errors;
  std::vector<CheckWarning> warnings;
  CheckFacts facts;
};

// Appends one error; never fails, never deduplicates.
void push_error(CheckContext& ctx, SemanticErrorKind kind, Span span);
inline void push_error(CheckContext& ctx, SemanticErrorKind kind, uint64_t start, uint64_t end) {
  push_error(ctx, std::move(kind), Span{start, end});
}

void record_used_name(CheckContext& ctx, std::string_view name);
// Notes a call whose callee is a plain identifier: as a parallel call inside a
// `parallel for` body, and in call_graph under the current function.
void record_call(CheckContext& ctx, std::string_view callee, Span span);

}  // namespace vevez
