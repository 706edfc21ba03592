/*
 * Builds syntax nodes from bare values and from vectors of child nodes, moving each argument into
 * the node that will own it. The statement builders take only the part a test cares about and
 * supply the rest themselves: a wildcard arm, a catch of Error named e, a loop condition of true.
 * Most of the statements carry an empty span, but let_decl() accepts one and expr_stmt() borrows
 * that of its expression. A test that checks a reported position therefore has to put the span on
 * the expression or the declaration.
 */
#pragma once
// More builders of syntax nodes for the checker's unit tests, beside tree.h.
// Spans are given where a test looks at them and default to {0, 0} elsewhere.

#include <string>
#include <utility>
#include <vector>

#include "parser/ast.h"
#include "tree.h"

namespace vevez::tree {

// Forwarding keeps temporaries as moves. A named Expr has to be passed with std::move, because an
// lvalue would ask for a copy that a node with move-only boxes cannot give.
template <class... E>
std::vector<Expr> exprs(E&&... e) {
  std::vector<Expr> out;
  out.reserve(sizeof...(E));
  (out.push_back(std::forward<E>(e)), ...);
  return out;
}
inline Expr lit(int64_t v, Span s = {}) { return Expr{IntLitExpr{v}, s}; }
inline Expr flt(double v, Span s = {}) { return Expr{FloatLitExpr{v}, s}; }
inline Expr boolean(bool v, Span s = {}) { return Expr{BoolLitExpr{v}, s}; }
inline Expr str(std::string v, Span s = {}) { return Expr{StringLitExpr{std::move(v)}, s}; }
inline Expr id(std::string name, Span s = {}) { return Expr{IdentExpr{std::move(name)}, s}; }
inline Expr call(Expr callee, std::vector<Expr> args, Span s = {}) {
  return Expr{CallExpr{box(std::move(callee)), std::move(args)}, s};
}
inline Expr opt_field(Expr object, std::string name, Span s = {}) {
  return Expr{OptionalFieldExpr{box(std::move(object)), std::move(name)}, s};
}
inline Expr array(std::vector<Expr> elements, Span s = {}) { return Expr{ArrayLitExpr{std::move(elements)}, s}; }
inline Expr map_lit(std::vector<std::pair<Expr, Expr>> pairs, Span s = {}) {
  MapLitExpr m;
  for (auto& [k, v] : pairs) m.entries.push_back(MapEntry{std::move(k), std::move(v)});
  return Expr{std::move(m), s};
}
inline std::vector<std::pair<Expr, Expr>> pairs() { return {}; }
// Each step consumes one key and one value and forwards the remainder until no arguments are left,
// so entries keep the order of the call and an unpaired last key does not compile.
template <class... Rest>
std::vector<std::pair<Expr, Expr>> pairs(Expr k, Expr v, Rest&&... rest) {
  std::vector<std::pair<Expr, Expr>> out;
  out.emplace_back(std::move(k), std::move(v));
  for (auto& p : pairs(std::forward<Rest>(rest)...)) out.push_back(std::move(p));
  return out;
}
inline std::vector<std::pair<std::string, Expr>> inits() { return {}; }
template <class... Rest>
std::vector<std::pair<std::string, Expr>> inits(std::string name, Expr value, Rest&&... rest) {
  std::vector<std::pair<std::string, Expr>> out;
  out.emplace_back(std::move(name), std::move(value));
  // The recursive call returns a temporary vector that lives until the loop ends, so its elements
  // can be moved out one by one.
  for (auto& p : inits(std::forward<Rest>(rest)...)) out.push_back(std::move(p));
  return out;
}
inline Expr struct_lit(std::string name, std::vector<TypeExpr> type_args,
                       std::vector<std::pair<std::string, Expr>> inits, Span s = {}) {
  StructLitExpr lit{std::move(name), std::move(type_args), {}};
  // The field name is copied and only the value is moved, since the value is the part that cannot
  // be copied.
  for (auto& [n, v] : inits) lit.fields.push_back(FieldInit{n, std::move(v)});
  return Expr{std::move(lit), s};
}
inline Expr enum_path(std::string e, std::string v, Span s = {}) {
  return Expr{EnumPathExpr{std::move(e), std::move(v)}, s};
}
// The name and the node around it share one span, so both point at the same source range.
inline Expr generic(std::string name, std::vector<TypeExpr> type_args, Span s = {}) {
  return Expr{GenericCallExpr{box(id(std::move(name), s)), std::move(type_args)}, s};
}
inline Expr spawn(Expr call_expr, Span s = {}) { return Expr{SpawnExpr{box(std::move(call_expr))}, s}; }
inline Expr post_inc(Expr operand, Span s = {}) { return Expr{PostIncExpr{box(std::move(operand))}, s}; }
inline Expr binary(BinOp op, Expr l, Expr r, Span s = {}) {
  return Expr{BinaryExpr{box(std::move(l)), box(std::move(r)), op}, s};
}
// Builds a lambda without parameters and without a written return type, and gives the body block
// the same span as the lambda itself.
inline Expr lambda(std::vector<Stmt> body, Span s = {}) {
  return Expr{LambdaExpr{{}, std::nullopt, StmtBlock{std::move(body), s}}, s};
}

inline TypeExpr ty(TypeExprKind kind) { return TypeExpr{kind, {}, {}, {}}; }
inline TypeExpr named_ty(std::string name) { return TypeExpr{TypeExprKind::Named, {}, std::move(name), {}}; }
// Spares a test from declaring a vector for one or two type arguments. The form for two starts
// from this one, so the order is a, then b.
inline std::vector<TypeExpr> types(TypeExpr a) {
  std::vector<TypeExpr> v;
  v.push_back(std::move(a));
  return v;
}
inline std::vector<TypeExpr> types(TypeExpr a, TypeExpr b) {
  std::vector<TypeExpr> v = types(std::move(a));
  v.push_back(std::move(b));
  return v;
}

inline Stmt expr_stmt(Expr e) {
  // The span has to be read before the next line moves the expression away. A statement made from
  // id("x", {3, 4}) thus also spans 3 to 4.
  Span s = e.span;
  return Stmt{ExprStmt{std::move(e)}, s};
}
// The declared type is Auto, so it is left to be worked out from init. Both flags are false, as
// for an ordinary variable.
inline Stmt let_decl(std::string name, std::optional<Expr> init, Span s = {}) {
  return Stmt{VarDeclStmt{ty(TypeExprKind::Auto), std::move(name), std::move(init), false, false}, s};
}
inline Stmt if_stmt(Expr cond, std::vector<Stmt> then_body, std::vector<Stmt> else_body = {}) {
  IfStmt s{std::move(cond), block(std::move(then_body)), {}, std::nullopt};
  // An empty vector means no else at all, so this builder cannot express an else block that is
  // present but empty.
  if (!else_body.empty()) s.else_block = block(std::move(else_body));
  return Stmt{std::move(s), {}};
}
// One wildcard arm without a guard (the null box) holds the body, which suits tests that look only
// inside an arm.
inline Stmt match_stmt(Expr scrutinee, Expr arm_body) {
  MatchStmt m{std::move(scrutinee), {}};
  m.arms.push_back(MatchArm{Pattern{WildcardPattern{}}, nullptr, box(std::move(arm_body))});
  return Stmt{std::move(m), {}};
}
inline Stmt try_stmt(std::vector<Stmt> body, std::vector<Stmt> handler, std::vector<Stmt> finally_body) {
  TryStmt t{block(std::move(body)), {}, block(std::move(finally_body))};
  t.catches.push_back(CatchClause{named_ty("Error"), "e", block(std::move(handler))});
  return Stmt{std::move(t), {}};
}
inline Stmt unsafe_stmt(std::vector<Stmt> body) { return Stmt{UnsafeStmt{block(std::move(body))}, {}}; }
inline Stmt batch_stmt(std::vector<Stmt> body) { return Stmt{BatchStmt{block(std::move(body))}, {}}; }
inline Stmt cleanup_stmt(std::vector<Stmt> body) { return Stmt{CleanupStmt{block(std::move(body))}, {}}; }
inline Stmt do_while(std::vector<Stmt> body, Expr cond) {
  return Stmt{DoWhileStmt{block(std::move(body)), std::move(cond)}, {}};
}
// For tests that look only at the body: the init is null, the condition is the literal true and
// the step is the literal 0.
inline Stmt c_for(std::vector<Stmt> body) {
  return Stmt{CForStmt{nullptr, boolean(true), lit(0), block(std::move(body))}, {}};
}
// The counterpart for tests of the first statement: only init comes from the caller, and the loop
// body has no statements.
inline Stmt c_for_head(Stmt init) {
  return Stmt{CForStmt{std::make_unique<Stmt>(std::move(init)), boolean(true), lit(0), block({})}, {}};
}
inline Stmt watch_stmt(std::vector<Stmt> body) { return Stmt{WatchStmt{{}, block(std::move(body))}, {}}; }

}  // namespace vevez::tree
