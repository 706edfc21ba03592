// The one dispatch over the expression kinds, and the kinds that are neither
// operators, member accesses, aggregates nor calls: literals, names, enum
// paths, conditionals, match expressions, interpolation, peek/untrack,
// closures, await, spawn and `?`.
//
// Nothing here stops: a type that cannot be given is <unknown>, which the
// expected-type checks accept, so one mistake is reported once.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "parser/expr_parts.h"
#include "semantic/check_internal.h"
#include "support/check.h"

namespace vevez {

namespace {

using K = SemanticErrorKind;

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

Type check_int_lit(const Expr& expr) {
  const int64_t v = expr.as<IntLitExpr>().value;
  const bool fits = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
  return fits ? Type::Int : Type::Long;
}

// Why a function cannot be used as a value, if it cannot.
std::optional<std::string> no_value_reason(const CheckContext& ctx, const FunSig& sig) {
  if (sig.origin == FunOrigin::Extern) {
    if (ctx.fn_name_for_extern) return std::nullopt;
    return "it is an external function, which only another external function can take, as a plain address";
  }
  if (sig.origin == FunOrigin::Builtin) return "it is a builtin; call it inside a lambda instead";
  if (!sig.type_params.empty()) {
    return "it is generic and a function value has one type; call it inside a lambda instead";
  }
  if (sig.has_inout) {
    return "it has `inout` parameters, which a function type does not carry, so its writes would be lost; call "
           "it inside a lambda instead";
  }
  return std::nullopt;
}

Type check_ident(CheckContext& ctx, const Expr& expr) {
  const std::string& name = expr.as<IdentExpr>().name;
  if (const Symbol* sym = ctx.lookup(name)) {
    Type ty = sym->ty;
    record_name(ctx, expr, ty, ctx.is_module_symbol(sym) ? NameReferent::Module : NameReferent::Local);
    record_used_name(ctx, name);
    record_module_use(ctx, name, expr.span);
    return ty;
  }
  if (const FunSig* sig = ctx.find_function(name)) {
    if (std::optional<std::string> why = no_value_reason(ctx, *sig)) {
      push_error(ctx, K::NoFunctionValue{name, std::move(*why)}, expr.span);
    }
    Type ty = Type::fun(sig->params, sig->ret);
    record_name(ctx, expr, ty, NameReferent::Function);
    return ty;
  }
  push_error(ctx, K::UndefinedVariable{name}, expr.span);
  record_name(ctx, expr, Type::Unknown, NameReferent::Unresolved);
  return Type::Unknown;
}

Type check_enum_path(CheckContext& ctx, const Expr& expr) {
  const EnumPathExpr& path = expr.as<EnumPathExpr>();
  if (const EnumInfo* info = ctx.enums.find(path.enum_name)) {
    if (!info->variants.contains(path.variant)) {
      push_error(ctx, K::UndefinedVariable{path.enum_name + "::" + path.variant}, expr.span);
    }
  } else {
    push_error(ctx, K::UndefinedType{path.enum_name}, expr.span);
  }
  return Type::named(path.enum_name);
}

// Equality, not assignability: both branches must give the same type.
Type check_conditional(CheckContext& ctx, const Expr& expr) {
  const ConditionalExpr& c = expr.as<ConditionalExpr>();
  Type cond = check_expr(ctx, *c.cond);
  expect_bool(ctx, cond, c.cond->span);
  Type first = check_expr(ctx, *c.then_value);
  Type second = check_expr(ctx, *c.else_value);
  if (first != second) push_error(ctx, K::TypeMismatch{first, std::move(second)}, expr.span);
  return first;
}

// The arms need not agree: the last arm's type is the result.
Type check_match_expr(CheckContext& ctx, const Expr& expr) {
  const MatchExpr& m = expr.as<MatchExpr>();
  Type scrutinee = check_expr(ctx, *m.scrutinee);
  Type result = Type::Unknown;
  for (const MatchArm& arm : m.arms) {
    ctx.push_scope();
    check_match_pattern(ctx, arm, scrutinee, arm.body->span);
    if (arm.guard) {
      Type guard = check_expr(ctx, *arm.guard);
      expect_bool(ctx, guard, arm.guard->span);
    }
    result = check_expr(ctx, *arm.body);
    ctx.pop_scope();
  }
  return result;
}

Type check_interp(CheckContext& ctx, const Expr& expr) {
  bool nul = false;
  for (const InterpSegment& part : expr.as<InterpExpr>().parts) {
    if (!part.is_text()) {
      check_expr(ctx, part.expr());
    } else if (!nul && holds_nul(part.text())) {
      nul = true;
      push_error(ctx, K::NulInString{}, expr.span);
    }
  }
  return Type::String;
}

// Parameters without a written type take those of the function type the
// context expects; without one they stay open: they are declared as
// <unknown>, so `fun (x) => x` can use x without any report.
Type check_lambda(CheckContext& ctx, const Expr& expr) {
  const LambdaExpr& lambda = expr.as<LambdaExpr>();
  std::optional<Type> expected = std::exchange(ctx.expected_lambda, std::nullopt);
  if (expected && (!expected->is(Type::Fun) || expected->fun_params().size() != lambda.params.size())) expected.reset();
  ctx.push_scope();
  std::vector<Type> params;
  params.reserve(lambda.params.size());
  for (size_t k = 0; k < lambda.params.size(); ++k) {
    const LambdaParam& p = lambda.params[k];
    Type ty = p.ty ? resolve_type(ctx, *p.ty) : expected ? expected->fun_params()[k] : Type(Type::Unknown);
    ctx.declare(Symbol{p.name, ty, false, false});
    params.push_back(std::move(ty));
  }
  Type ret = lambda.ret ? resolve_type(ctx, *lambda.ret) : expected ? expected->fun_ret() : Type(Type::Void);

  std::optional<CurrentFunction> saved = std::exchange(ctx.current_function, CurrentFunction{"<lambda>", ret, false});
  // A lambda's body is a function of its own: its returns leave only it.
  std::vector<uint32_t> parallel = std::exchange(ctx.parallel_loop_base, {});
  ctx.push_scope();
  for (const Stmt& stmt : lambda.body.stmts) check_stmt(ctx, stmt);
  ctx.pop_scope();
  ctx.parallel_loop_base = std::move(parallel);
  ctx.current_function = std::move(saved);
  ctx.pop_scope();
  return Type::fun(std::move(params), std::move(ret));
}

// Awaiting something that is not a task is only reported inside a function
// that is not async; at module level nothing is said.
Type check_await(CheckContext& ctx, const Expr& expr) {
  Type operand = check_expr(ctx, *expr.as<AwaitExpr>().operand);
  if (operand.is(Type::Task)) return operand.inner();
  if (ctx.current_function && !ctx.current_function->is_async) push_error(ctx, K::AwaitOutsideAsync{}, expr.span);
  return operand;
}

// The body the call runs is recorded for the thread analysis: a plain or
// generic function, or a struct's method under "Type::method", so that spawning
// a method or a generic function is followed into its body too.
Type check_spawn(CheckContext& ctx, const Expr& expr) {
  const Expr& call = *expr.as<SpawnExpr>().call;
  if (!call.is<CallExpr>()) return Type::task(check_expr(ctx, call));
  CheckedCall checked = check_call_naming_body(ctx, call);
  if (checked.inout) push_error(ctx, K::SpawnInout{checked.body.value_or("the callee")}, expr.span);
  if (checked.body) {
    ctx.spawn_sites.push_back(SpawnSite{std::move(*checked.body),
                                        ctx.current_function ? ctx.current_function->name : std::string(), expr.span});
  }
  return Type::task(std::move(checked.ty));
}

// Whether the enclosing function returns a Result is not looked at.
Type check_try(CheckContext& ctx, const Expr& expr) {
  Type operand = check_expr(ctx, *expr.as<TryExpr>().operand);
  if (operand.is(Type::Result)) return operand.ok();
  push_error(ctx, K::TypeMismatch{Type::result(Type::Unknown, Type::Unknown), std::move(operand)}, expr.span);
  return Type::Unknown;
}

Type check_expr_dispatch(CheckContext& ctx, const Expr& expr) {
  switch (expr.kind()) {
    case ExprKind::IntLit: return check_int_lit(expr);
    case ExprKind::FloatLit: return Type::Double;
    case ExprKind::BoolLit: return Type::Bool;
    case ExprKind::StringLit:
      if (holds_nul(expr.as<StringLitExpr>().value)) push_error(ctx, K::NulInString{}, expr.span);
      return Type::String;
    case ExprKind::CharLit: return Type::Char;
    case ExprKind::Null: return Type::Unknown;
    case ExprKind::Ident: return check_ident(ctx, expr);
    case ExprKind::Binary: return check_binary(ctx, expr);
    case ExprKind::Unary: return check_unary(ctx, expr);
    case ExprKind::Assign: return check_assign(ctx, expr);
    case ExprKind::Call: return check_call(ctx, expr);
    case ExprKind::Field: return check_field(ctx, expr);
    case ExprKind::OptionalField: return check_optional_field(ctx, expr);
    case ExprKind::Index: return check_index(ctx, expr);
    case ExprKind::ArrayLit: return check_array_lit(ctx, expr);
    case ExprKind::MapLit: return check_map_lit(ctx, expr);
    case ExprKind::StructLit: return check_struct_lit(ctx, expr);
    case ExprKind::Lambda: return check_lambda(ctx, expr);
    case ExprKind::Conditional: return check_conditional(ctx, expr);
    case ExprKind::MatchExpr: return check_match_expr(ctx, expr);
    case ExprKind::Await: return check_await(ctx, expr);
    case ExprKind::Spawn: return check_spawn(ctx, expr);
    case ExprKind::Try: return check_try(ctx, expr);
    case ExprKind::Interp: return check_interp(ctx, expr);
    // As the callee of a call it is the call checker's; alone it is not looked into.
    case ExprKind::GenericCall: return Type::Unknown;
    case ExprKind::TypeTest: return check_type_test(ctx, expr);
    case ExprKind::Cast: return check_cast(ctx, expr);
    case ExprKind::AddressOf: return check_address_of(ctx, expr);
    case ExprKind::Alloc: return check_alloc(ctx, expr);
    case ExprKind::PeekUntrack: return check_expr(ctx, *expr.as<PeekUntrackExpr>().operand);
    case ExprKind::PostInc:
    case ExprKind::PostDec: return check_post_step(ctx, expr);
    case ExprKind::EnumPath: return check_enum_path(ctx, expr);
  }
  VEVEZ_UNREACHABLE("an expression kind outside the list");
}

// Names and calls record what they stand for themselves.
Type check_expr_kind(CheckContext& ctx, const Expr& expr) {
  Type ty = check_expr_dispatch(ctx, expr);
  if (!expr.is<IdentExpr>() && !expr.is<CallExpr>()) record_type(ctx, expr, ty);
  return ty;
}

// A chain (`a + b + c`, `p.f.f`, `x as T as U`, `f()()`) is checked from its
// innermost link outwards in a loop, not by one recursion per link: each link
// finds its first operand's type waiting in ctx.chain_types. The order of the
// checks, and so of the errors, is the recursion's.
Type check_chain(CheckContext& ctx, const Expr& expr) {
  std::vector<const Expr*> links;
  for (const Expr* e = &expr; e != nullptr; e = first_operand(*e)) links.push_back(e);
  const size_t depth = ctx.chain_types.size();
  Type ty = check_expr_kind(ctx, *links.back());
  for (size_t i = links.size() - 1; i-- > 0;) {
    ctx.chain_types.emplace_back(links[i + 1], std::move(ty));
    ty = check_expr_kind(ctx, *links[i]);
    VEVEZ_CHECK(ctx.chain_types.size() == depth, "a chain link that did not check its first operand first");
  }
  return ty;
}

}  // namespace

Type check_expr(CheckContext& ctx, const Expr& expr) {
  if (!ctx.chain_types.empty() && ctx.chain_types.back().first == &expr) {
    Type ty = std::move(ctx.chain_types.back().second);
    ctx.chain_types.pop_back();
    return ty;
  }
  const Expr* operand = first_operand(expr);
  if (operand != nullptr && first_operand(*operand) != nullptr) return check_chain(ctx, expr);
  return check_expr_kind(ctx, expr);
}

}  // namespace vevez
