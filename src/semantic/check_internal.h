#pragma once
// The checker's internal seam: every operation that one checker file calls in
// another, with the file that implements it. Outside the checker only
// checker.h is used.
//
// The checker reads the syntax tree and never changes it. Every operation that
// takes the context may append errors to it; none stops at one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/ast.h"
#include "semantic/context.h"
#include "semantic/expr_names.h"
#include "semantic/instances.h"
#include "semantic/mangle.h"
#include "semantic/types.h"

namespace vevez {

// ---- types as written (resolve.cpp) ------------------------------------------

// A TypeExpr as the checker's Type: generic parameters in ctx.type_params
// become Param, a generic struct written with arguments its instance name.
Type resolve_type(CheckContext& ctx, const TypeExpr& te);

// Puts the names in ctx.type_params for as long as it lives, then restores
// what was there.
class TypeParamsScope {
 public:
  TypeParamsScope(CheckContext& ctx, std::span<const std::string> names);
  ~TypeParamsScope() { ctx_.type_params = std::move(saved_); }
  TypeParamsScope(const TypeParamsScope&) = delete;
  TypeParamsScope& operator=(const TypeParamsScope&) = delete;

 private:
  CheckContext& ctx_;
  std::optional<OrderedSet> saved_;
};

// ---- expected types (expect.cpp) -----------------------------------------------

// E0210 unless found fits expected; silent when either side is <unknown>.
void expect_type(CheckContext& ctx, const Type& expected, const Type& found, Span span);
// A value at a place of the expected type (a declared variable, parameter,
// field, element, return or assignment target): an array or map literal
// takes the place's type as its own where it fits, the literals inside it
// their element's, and an `Ok` call the place's Result type. What the
// literal is made of alone cannot say: `[]` has no element type, and
// `long[] xs = [1, 2]` holds longs.
void place_value(CheckContext& ctx, const Expr& value, const Type& expected);
// Whether the value may stand at a place of the expected type: assignable,
// or a literal whose elements (and the literals inside them) fit the place's
// element type.
bool fits_place(const CheckContext& ctx, const Type& expected, const Expr& value);
// expect_type of the value unless it fits the place, then place_value.
void expect_placed(CheckContext& ctx, const Type& expected, const Type& found, const Expr& value);
// E0210 (expected bool) unless ty is bool or <unknown>.
void expect_bool(CheckContext& ctx, const Type& ty, Span span);
// is_any_compatible and substitute_type are pure and live with Type (types.h).

// ---- item collection (collect.cpp) --------------------------------------------

// Registers one top-level item's declarations (an Export is unwrapped); Impl,
// Test, Init, Watch, Import and Link collect nothing. A function's defaults are
// kept (by reference to the item) for check_collected_defaults.
void collect_item(CheckContext& ctx, const Item& item);
// Checks the default parameter values of the functions collected so far, once
// every declaration is known, so a default may name a function or module
// variable declared further down.
void check_collected_defaults(CheckContext& ctx);
// Puts every generic struct of the items (only the exported ones, when asked)
// in the struct table with its parameters alone, ahead of collection: a
// declaration that names one declared further down, `Box<int>` before
// `struct Box<T>`, then resolves as its instance, as it does in any order.
void declare_generic_structs(CheckContext& ctx, std::span<const Item> items, bool exported_only);
// The signature of a struct or impl method; resolves with ctx.type_params as
// the caller set it (the struct's parameters). Defaults are not checked.
FunSig method_signature(CheckContext& ctx, const FunDecl& method, std::span<const std::string> struct_type_params);
// The signature of an external function: no type parameters, all required.
FunSig extern_signature(CheckContext& ctx, const ExternFunDecl& decl);

// ---- builtins and member tables (builtins.cpp) ------------------------------

// Result type of a method of a built-in receiver called with argc arguments;
// nothing when the name or the count does not match. Arguments are not looked at.
std::optional<Type> string_member(std::string_view member, size_t argc);
std::optional<Type> map_member(std::string_view member, size_t argc, const Type& key, const Type& value);
std::optional<Type> json_member(std::string_view member, size_t argc);
std::optional<Type> array_member(std::string_view member, size_t argc, const Type& element);
std::optional<Type> process_member(std::string_view member, size_t argc);
std::optional<Type> channel_member(std::string_view member, size_t argc, const Type& element);

// ---- generics, struct instances, model intrinsics (generics.cpp) ------------

// Binds the generic parameters in `declared` from one argument's type.
void bind_generic_arg(CheckContext& ctx, const Type& declared, const Type& arg, Bindings& bindings, Span span);
// Bindings of a struct's parameters to written type arguments (E0210 on a
// count mismatch; the first min(count) are bound).
Bindings bind_struct_type_args(CheckContext& ctx, std::string_view struct_name, const StructInfo& info,
                               std::span<const TypeExpr> type_args, Span span);

// The instance lookups of instances.h over the context's structs. The type of
// a generic struct's member or a generic function's result is read through
// substitute_instance_type, so a method returning its own struct's instance
// fits its caller.
inline std::optional<StructInstance> lookup_struct_instance(const CheckContext& ctx, std::string_view name) {
  return lookup_struct_instance(ctx.structs, name);
}
inline std::string_view struct_base_name(const CheckContext& ctx, std::string_view name, const StructInfo* info) {
  return struct_base_name(ctx.structs, name, info);
}
inline Type substitute_instance_type(const CheckContext& ctx, const Type& t, const Bindings& bindings) {
  return substitute_instance_type(ctx.structs, t, bindings);
}

// The model intrinsics (__row_to, __to_map, ...) called with explicit type
// arguments: nothing when `name` is not one (an ordinary generic call),
// otherwise the call's type, its arguments checked here.
std::optional<Type> check_model_intrinsic(CheckContext& ctx, std::string_view name, std::span<const Type> type_args,
                                          std::span<const Expr> args, Span call_span);

// ---- name graphs and write sets (name_graphs.cpp) ----------------------------

// A cycle through `name`, beginning and ending with it.
std::optional<std::vector<std::string>> find_cycle(const NameGraph& graph, std::string_view name);
// Depth first from start to target; on success `path` has been extended by the
// names from start's successor up to and including target.
bool find_path(const NameGraph& graph, std::string_view start, std::string_view target, std::vector<std::string>& path,
               OrderedSet& visited);
// Appends the name unless the list already holds it: the name lists of the
// graphs and write sets hold each name once, in the order first met.
void add_name(std::vector<std::string>& names, std::string_view name);
// Notes a local for the unused-variable warning ("self" and "_x" are not).
void record_local_declaration(CheckContext& ctx, std::string_view name, Span span);

struct OuterWrite {
  std::string name;
  Span span;  // the assignment expression
};
// Variables that the statements assign without declaring them first (the
// `parallel for` rule E0251).
void collect_outer_writes(std::span<const Stmt> stmts, std::vector<std::string>& declared,
                          std::vector<OuterWrite>& writes);
// The variable an assignment target writes: x, x.f, x[i], x.f[i].g ...
std::optional<std::string_view> assignment_root_name(const Expr& target);

// ---- statements (check_stmt.cpp) ------------------------------------------------

void check_stmt(CheckContext& ctx, const Stmt& stmt);
// Declares the binding of a match arm's pattern in the innermost scope.
void check_match_pattern(CheckContext& ctx, const MatchArm& arm, const Type& scrutinee, Span body_span);
// Notes a use of a mutable module variable for the thread rules (E0252 inside
// a `parallel for` body, module_touches elsewhere).
void record_module_use(CheckContext& ctx, std::string_view name, Span span);

// ---- expressions -------------------------------------------------------------------
//
// check_expr (check_expr.cpp) is the one dispatch over the 33 ExprKinds. Each
// per-form function takes the whole expression (for its span), is called only
// for its kind, and returns the expression's type:
//
//   IntLit FloatLit BoolLit StringLit CharLit Null Ident
//   Lambda Conditional MatchExpr Await Spawn Try Interp
//   GenericCall PeekUntrack EnumPath                    check_expr.cpp
//   Binary Unary Assign PostInc PostDec TypeTest
//   Cast AddressOf Alloc                                check_operators.cpp
//   Field OptionalField Index                           check_access.cpp
//   ArrayLit MapLit StructLit                           check_literals.cpp
//   Call                                                check_call.cpp

// A fresh type for the expression, recorded in the check's facts.
Type check_expr(CheckContext& ctx, const Expr& expr);

// Notes what the check found for an expression (facts.h), unless imported
// modules are being folded in.
inline void record_type(CheckContext& ctx, const Expr& expr, const Type& ty) {
  if (!ctx.folding_imports) ctx.facts.record_type(expr, ty);
}
inline void record_resolution(CheckContext& ctx, const TypeExpr& te, const Type& ty) {
  if (!ctx.folding_imports) ctx.facts.record_resolution(te, ty);
}
inline void record_name(CheckContext& ctx, const Expr& ident, const Type& ty, NameReferent referent) {
  if (!ctx.folding_imports) ctx.facts.record_name(ident, ty, referent);
}

// Operators, casts and pointer forms (check_operators.cpp).
// An operand's type, and whether checking it reported an error already: an
// operator says nothing more of such an operand.
struct Operand {
  Type ty;
  bool failed = false;
};
// The result of a binary operator from its operands (E0210 at span):
// <unknown> when the operator reports an operand.
Type binary_result_type(CheckContext& ctx, BinOp op, const Operand& lhs, const Operand& rhs, Span span);
Type check_binary(CheckContext& ctx, const Expr& expr);
// E0287 when t is a struct with a field (in it or in a struct it holds) whose
// type has no order: structs are compared and sorted field by field.
void expect_struct_order(CheckContext& ctx, const Type& t, std::string_view use, Span span);
Type check_unary(CheckContext& ctx, const Expr& expr);
Type check_assign(CheckContext& ctx, const Expr& expr);
Type check_post_step(CheckContext& ctx, const Expr& expr);  // PostInc and PostDec
Type check_type_test(CheckContext& ctx, const Expr& expr);
Type check_cast(CheckContext& ctx, const Expr& expr);
Type check_address_of(CheckContext& ctx, const Expr& expr);
Type check_alloc(CheckContext& ctx, const Expr& expr);

// Field access and indexing (check_access.cpp).
Type check_field(CheckContext& ctx, const Expr& expr);
Type check_optional_field(CheckContext& ctx, const Expr& expr);
Type check_index(CheckContext& ctx, const Expr& expr);
// E0214 at the field expression; yields <unknown>.
Type report_missing_field(CheckContext& ctx, std::string_view type_name, std::string_view field,
                          const Expr& field_expr);
// generic_instance_name lives with the mangling (mangle.h): the lowering names
// instances with it too.

// Array, map and struct literals (check_literals.cpp).
Type check_array_lit(CheckContext& ctx, const Expr& expr);
Type check_map_lit(CheckContext& ctx, const Expr& expr);
Type check_struct_lit(CheckContext& ctx, const Expr& expr);

// Calls (check_call.cpp).
Type check_call(CheckContext& ctx, const Expr& expr);
// A call's type and, when the call runs a body that the checker knows by name,
// that name: the function of a plain name or of a generic call, "Type::method"
// for a struct's method (the name the method's body is checked under). The
// spawn rule records it as the SpawnSite's callee, so that the thread analysis
// follows spawned methods and generic functions too.
struct CheckedCall {
  Type ty;
  std::optional<std::string> body;
  // The callee has an `inout` parameter.
  bool inout = false;
};
// The call's type and callee, as the facts record them; the caller of
// check_call_naming_body need not record anything.
CheckedCall check_call_naming_body(CheckContext& ctx, const Expr& expr);
// E0261 unless impls records the trait for the type.
void check_trait_bound(CheckContext& ctx, const Type& ty, std::string_view trait, Span span);
// E0214 naming the printed receiver type and the member, at the call; yields <unknown>.
Type report_missing_member(CheckContext& ctx, const Type& receiver, std::string_view member, const Expr& call);

// ---- module-level analyses (module_analyses.cpp) -------------------------------

// E0252 for functions started on another thread that reach module state;
// once, after every body.
void check_thread_reachability(CheckContext& ctx);
// E0270 when the flux value `name` derives from itself through flux_deps.
void check_flux_cycle(CheckContext& ctx, std::string_view name, Span item_span);
// E0277 when the module variable `name` is initialised from itself.
void check_init_cycle(CheckContext& ctx, std::string_view name, Span item_span);
// The module variables that check_init_cycle would report, found in one pass
// over init_deps (complete once collection is done), so that a program need
// not search for a cycle from every variable.
OrderedSet init_cycle_members(const CheckContext& ctx);
// At most one E0275: the body writes a name that the watch watches.
void check_watch_self_write(CheckContext& ctx, std::span<const Expr> watched, std::span<const Stmt> body, Span span);
void collect_written_names(std::span<const Stmt> stmts, std::vector<std::string>& names);
void collect_written_names_expr(const Expr& expr, std::vector<std::string>& names);

// ---- writes to copied parameters (copied_params.cpp) ---------------------------------

// Records the plain parameters of arrays, maps and structs just declared in
// the innermost scope: the function's own copies of its arguments.
void note_copied_params(CheckContext& ctx, std::span<const Param> params);
// W0203 at span when `target` changes such a parameter: an element or field
// of it, or (`whole`) the parameter itself, as a push onto it does.
void warn_copied_param_write(CheckContext& ctx, const Expr& target, bool whole, Span span);

// ---- unused names (unused.cpp) ------------------------------------------------------

struct ParamSpan {
  std::string name;
  Span span;  // the body's span
};
// W0202 for unused parameters, then W0201 for unused locals (declaration
// order); empties declared_locals and used_names.
void check_unused_names(CheckContext& ctx, std::span<const ParamSpan> params);

}  // namespace vevez
