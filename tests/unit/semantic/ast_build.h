/*
 * Builds syntax-tree nodes by value: the node builders move their parts into the node, so calls
 * nest the way the source they stand for would. Type builders feed declarations, casts and
 * closures, expressions feed statements, and block gathers statements into the bodies that loops
 * and branches take. Where a node holds a child through a pointer, box puts the child on the heap.
 * The last helpers work on a CheckContext instead: local and enter_function must run before the
 * check whose scope they prepare, while codes and messages read ctx.errors after it.
 */
#pragma once
// Small builders of syntax trees for the checker's tests: they make forms that
// the parser never builds (conditionals, match expressions, plain blocks) and
// let a test give the one span it asserts on. Spans default to empty.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parser/ast.h"
#include "semantic/check_internal.h"

namespace vevez::build {

// A struct cannot contain itself by value, so an Expr nested in another Expr has to be held
// through a pointer. The argument is moved out, so the box owns the whole subtree.
inline Box<Expr> box(Expr e) { return std::make_unique<Expr>(std::move(e)); }
inline Span sp(uint64_t start, uint64_t end) { return Span{start, end}; }

// ---- types as written ----
inline TypeExpr ty(TypeExprKind kind, Span span = {}) { return TypeExpr{kind, span, {}, {}}; }
inline TypeExpr named_ty(std::string name) { return TypeExpr{TypeExprKind::Named, {}, std::move(name), {}}; }
// The name stays empty and the element type is the single entry of args; array_ty(array_ty(t))
// therefore nests two levels deep.
inline TypeExpr array_ty(TypeExpr inner) {
  TypeExpr t{TypeExprKind::Array, {}, {}, {}};
  t.args.push_back(std::move(inner));
  return t;
}
inline TypeExpr generic_ty(std::string name, std::vector<TypeExpr> args) {
  return TypeExpr{TypeExprKind::Generic, {}, std::move(name), std::move(args)};
}

// ---- expressions ----
inline Expr at(Expr e, Span span) {
  // The node arrived by value, so the caller's own expression changes only if it was moved in. For
  // example, at(int_lit(5), sp(4, 5)) gives the literal the span 4 to 5 and leaves its value
  // alone.
  e.span = span;
  return e;
}
inline Expr int_lit(int64_t v) { return Expr{IntLitExpr{v}, {}}; }
inline Expr float_lit(double v) { return Expr{FloatLitExpr{v}, {}}; }
inline Expr bool_lit(bool v) { return Expr{BoolLitExpr{v}, {}}; }
inline Expr str_lit(std::string v) { return Expr{StringLitExpr{std::move(v)}, {}}; }
inline Expr char_lit(char32_t v) { return Expr{CharLitExpr{v}, {}}; }
inline Expr null_lit() { return Expr{NullExpr{}, {}}; }
inline Expr ident(std::string name, Span span = {}) { return Expr{IdentExpr{std::move(name)}, span}; }
// The operator is the first parameter here but the last member of BinaryExpr; the two operands
// keep their left and right order.
inline Expr binary(BinOp op, Expr l, Expr r) { return Expr{BinaryExpr{box(std::move(l)), box(std::move(r)), op}, {}}; }
inline Expr unary(UnaryOp op, Expr e) { return Expr{UnaryExpr{op, box(std::move(e))}, {}}; }
// Without op this is plain assignment; a compound form needs its AssignOp passed last.
inline Expr assign(Expr target, Expr value, AssignOp op = AssignOp::Set) {
  return Expr{AssignExpr{box(std::move(target)), box(std::move(value)), op}, {}};
}
inline Expr call(Expr callee, std::vector<Expr> args = {}) {
  return Expr{CallExpr{box(std::move(callee)), std::move(args)}, {}};
}
inline Expr field(Expr object, std::string name) { return Expr{FieldExpr{box(std::move(object)), std::move(name)}, {}}; }
inline Expr index(Expr object, Expr i) { return Expr{IndexExpr{box(std::move(object)), box(std::move(i))}, {}}; }
inline Expr conditional(Expr c, Expr a, Expr b) {
  return Expr{ConditionalExpr{box(std::move(c)), box(std::move(a)), box(std::move(b))}, {}};
}
inline Expr await_expr(Expr e) { return Expr{AwaitExpr{box(std::move(e))}, {}}; }
inline Expr spawn(Expr c) { return Expr{SpawnExpr{box(std::move(c))}, {}}; }
inline Expr try_expr(Expr e) { return Expr{TryExpr{box(std::move(e))}, {}}; }
inline Expr peek(Expr e) { return Expr{PeekUntrackExpr{box(std::move(e))}, {}}; }
inline Expr post_inc(Expr e) { return Expr{PostIncExpr{box(std::move(e))}, {}}; }
inline Expr post_dec(Expr e) { return Expr{PostDecExpr{box(std::move(e))}, {}}; }
inline Expr type_test(Expr e, TypeExpr t) { return Expr{TypeTestExpr{box(std::move(e)), std::move(t)}, {}}; }
inline Expr cast(Expr e, TypeExpr t) { return Expr{CastExpr{box(std::move(e)), std::move(t)}, {}}; }
inline Expr address_of(Expr e) { return Expr{AddressOfExpr{box(std::move(e))}, {}}; }
inline Expr alloc(TypeExpr t, Expr count) { return Expr{AllocExpr{std::move(t), box(std::move(count))}, {}}; }
inline Expr enum_path(std::string e, std::string v) { return Expr{EnumPathExpr{std::move(e), std::move(v)}, {}}; }
inline Expr generic_call(Expr callee, std::vector<TypeExpr> args) {
  return Expr{GenericCallExpr{box(std::move(callee)), std::move(args)}, {}};
}
inline Expr interp(std::vector<Expr> exprs) {
  // A fixed text segment goes before each expression, so two expressions give four parts: text,
  // first, text, second. An empty list gives no parts at all, not even a text.
  InterpExpr e;
  for (Expr& x : exprs) {
    e.parts.push_back(InterpSegment{std::string("text ")});
    e.parts.push_back(InterpSegment{box(std::move(x))});
  }
  return Expr{std::move(e), {}};
}

// ---- statements ----
inline Stmt stmt_at(Stmt s, Span span) {
  s.span = span;
  return s;
}
// Leaving init out declares the variable without a value, which the node keeps apart from any
// expression. The two flags are adjacent bools, so setting is_flux means spelling out is_const as
// well.
inline Stmt var(TypeExpr t, std::string name, std::optional<Expr> init = std::nullopt, bool is_const = false,
                bool is_flux = false) {
  return Stmt{VarDeclStmt{std::move(t), std::move(name), std::move(init), is_const, is_flux}, {}};
}
inline Stmt expr_stmt(Expr e) { return Stmt{ExprStmt{std::move(e)}, {}}; }
// With no argument this is the bare return of a function that yields nothing.
inline Stmt ret(std::optional<Expr> value = std::nullopt) { return Stmt{ReturnStmt{std::move(value)}, {}}; }
inline Stmt brk() { return Stmt{BreakStmt{}, {}}; }
inline Stmt cont() { return Stmt{ContinueStmt{}, {}}; }

// The comma fold pushes the statements strictly from left to right, so the block keeps the order
// of the arguments; block() gives an empty body. Each one is moved in, which a braced initializer
// list could not do, since its elements can only be copied.
template <class... S>
StmtBlock block(S... stmts) {
  StmtBlock b;
  (b.stmts.push_back(std::move(stmts)), ...);
  return b;
}
inline StmtBlock block_of(std::vector<Stmt> stmts) { return StmtBlock{std::move(stmts), {}}; }

// The member between the two blocks is left empty. A missing else stays nullopt, which the node
// tells apart from an else with an empty block.
inline Stmt if_stmt(Expr cond, StmtBlock then_block, std::optional<StmtBlock> else_block = std::nullopt) {
  return Stmt{IfStmt{std::move(cond), std::move(then_block), {}, std::move(else_block)}, {}};
}
inline Stmt while_stmt(Expr cond, StmtBlock body) { return Stmt{WhileStmt{std::move(cond), std::move(body)}, {}}; }
// The body comes before the condition, in the parameters and in the node, the reverse of
// while_stmt.
inline Stmt do_while(StmtBlock body, Expr cond) { return Stmt{DoWhileStmt{std::move(body), std::move(cond)}, {}}; }
inline Stmt for_in(TypeExpr t, std::string name, Expr iterable, StmtBlock body, bool parallel = false) {
  return Stmt{ForInStmt{std::move(t), std::move(name), std::move(iterable), std::move(body), parallel}, {}};
}
// The init part is a statement inside a statement, so it goes on the heap, while the condition and
// step are held by value. All three have to be given.
inline Stmt c_for(Stmt init, Expr cond, Expr step, StmtBlock body) {
  return Stmt{CForStmt{std::make_unique<Stmt>(std::move(init)), std::move(cond), std::move(step), std::move(body)}, {}};
}
inline Stmt watch(std::vector<Expr> deps, StmtBlock body) {
  return Stmt{WatchStmt{std::move(deps), std::move(body)}, {}};
}
inline Stmt unsafe(StmtBlock b) { return Stmt{UnsafeStmt{std::move(b)}, {}}; }
inline Stmt batch(StmtBlock b) { return Stmt{BatchStmt{std::move(b)}, {}}; }
inline Stmt cleanup(StmtBlock b) { return Stmt{CleanupStmt{std::move(b)}, {}}; }
inline Stmt plain_block(StmtBlock b) { return Stmt{BlockStmt{std::move(b)}, {}}; }

// ---- match arms ----
inline MatchArm arm(Pattern p, Expr body, std::optional<Expr> guard = std::nullopt) {
  // A missing guard becomes a null pointer, and the optional is read only when it holds a value.
  // The body is boxed in either case.
  return MatchArm{std::move(p), guard ? box(std::move(*guard)) : nullptr, box(std::move(body))};
}
inline Pattern wildcard() { return Pattern{WildcardPattern{}}; }
inline Pattern name_pat(std::string n) { return Pattern{NamePattern{std::move(n)}}; }
// A binding of nullopt matches the variant without naming anything for the arm's body.
inline Pattern variant_pat(std::string n, std::optional<std::string> binding) {
  return Pattern{VariantPattern{std::move(n), std::move(binding)}};
}
inline Pattern typed_pat(TypeExpr t, std::optional<std::string> binding) {
  return Pattern{TypedPattern{std::move(t), std::move(binding)}};
}
inline Stmt match_stmt(Expr scrutinee, std::vector<MatchArm> arms) {
  return Stmt{MatchStmt{std::move(scrutinee), std::move(arms)}, {}};
}
// MatchExpr is itself part of an Expr, so the scrutinee is boxed here, whereas match_stmt holds it
// by value.
inline Expr match_expr(Expr scrutinee, std::vector<MatchArm> arms) {
  return Expr{MatchExpr{box(std::move(scrutinee)), std::move(arms)}, {}};
}

// ---- closures ----
inline Expr lambda(std::vector<LambdaParam> params, std::optional<TypeExpr> ret_ty, StmtBlock body) {
  return Expr{LambdaExpr{std::move(params), std::move(ret_ty), std::move(body)}, {}};
}

// ---- reading results ----
inline std::vector<std::string> codes(const CheckContext& ctx) {
  // The codes keep the order in which the errors were reported, and duplicates stay, so comparing
  // the result checks order and count too.
  std::vector<std::string> out;
  for (const SemanticError& e : ctx.errors) out.emplace_back(e.code());
  return out;
}
inline std::vector<std::string> messages(const CheckContext& ctx) {
  std::vector<std::string> out;
  for (const SemanticError& e : ctx.errors) out.push_back(e.format_with_code());
  return out;
}

// Declares a local in a fresh inner scope of the context.
inline void local(CheckContext& ctx, std::string name, Type t, bool is_const = false, bool is_flux = false) {
  // A new scope is opened only while the outermost one stands alone. The first call goes from one
  // scope to two and declares there; a second call finds two and adds to the same scope. After
  // enter_function the local lands in the function's scope.
  if (ctx.scopes.size() == 1) ctx.push_scope();
  ctx.declare(Symbol{std::move(name), std::move(t), is_const, is_flux});
}

// Inside a function body of the given name and return type.
inline void enter_function(CheckContext& ctx, std::string name, Type ret, bool is_async = false) {
  // Nothing here pops the scope or resets current_function, so both last until the caller undoes
  // them or drops the context.
  ctx.current_function = CurrentFunction{std::move(name), std::move(ret), is_async};
  ctx.push_scope();
}

}  // namespace vevez::build
