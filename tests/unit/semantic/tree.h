/*
 * Turns plain C++ values into the parser's syntax nodes, so that a checker test can state a
 * program as nested calls. Builders take their parts by value and move them into the node they
 * return, which leaves a variable passed with std::move spent afterwards. Child expressions go to
 * the heap through box(), while lists travel as vectors and statement bodies as the StmtBlock that
 * block() returns. Nodes are filled by position, so each braced list here depends on the member
 * order in parser/ast.h: reordering members there means revisiting the builders.
 */
#pragma once
// Builders of syntax nodes for the checker's unit tests: one function per node
// form, its parts in source order (an operator first), and the span last,
// empty unless a test asserts on it. Nodes own their children through
// move-only boxes, so lists of them are built with exprs(), stmts(), pairs()
// and inits() rather than braces.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parser/ast.h"

namespace vevez::tree {

// An Expr cannot hold another Expr by value, since the type would contain itself, so the builders
// below pass each child expression through here. Like the other plain functions it is inline
// because several test files may include the header, and a second ordinary definition would break
// the link.
inline Box<Expr> box(Expr e) { return std::make_unique<Expr>(std::move(e)); }
// A span, also where a braced list cannot stand (an operand of ==).
inline Span sp(uint64_t start, uint64_t end) { return Span{start, end}; }

// Takes the elements by value and moves them in one at a time. An initializer list could not do
// this, because its elements are const and would have to be copied. The comma fold runs left to
// right, so exprs(a, b, c) keeps that order, and exprs() gives an empty vector.
template <class... E>
std::vector<Expr> exprs(E... e) {
  std::vector<Expr> out;
  // One allocation is enough, since the number of elements is known at compile time.
  out.reserve(sizeof...(E));
  (out.push_back(std::move(e)), ...);
  return out;
}
// Works as exprs() does, for a list of statements that is not wrapped in a block.
template <class... S>
std::vector<Stmt> stmts(S... s) {
  std::vector<Stmt> out;
  out.reserve(sizeof...(S));
  (out.push_back(std::move(s)), ...);
  return out;
}
// Map literal entries: key, value, key, value ...
inline std::vector<std::pair<Expr, Expr>> pairs() { return {}; }
// Takes two arguments off the front and recurses on the rest: pairs(k1, v1, k2, v2) stores k1 with
// v1, then appends the result of pairs(k2, v2), which ends at pairs(). An odd number of arguments
// matches no overload, so a key without its value fails to compile. The empty overload has to be
// declared before this template, because a call without arguments is looked up only among names
// already visible here.
template <class... Rest>
std::vector<std::pair<Expr, Expr>> pairs(Expr k, Expr v, Rest... rest) {
  std::vector<std::pair<Expr, Expr>> out;
  out.emplace_back(std::move(k), std::move(v));
  for (auto& p : pairs(std::move(rest)...)) out.push_back(std::move(p));
  return out;
}
// Struct literal fields: name, value, name, value ...
inline std::vector<std::pair<std::string, Expr>> inits() { return {}; }
// Recurses as pairs() does. Later names may be string literals: they are deduced as const char* in
// Rest and become std::string when the recursive call binds them to name.
template <class... Rest>
std::vector<std::pair<std::string, Expr>> inits(std::string name, Expr value, Rest... rest) {
  std::vector<std::pair<std::string, Expr>> out;
  out.emplace_back(std::move(name), std::move(value));
  for (auto& p : inits(std::move(rest)...)) out.push_back(std::move(p));
  return out;
}

// ---- types as written ----
inline TypeExpr ty(TypeExprKind kind, Span span = {}) { return TypeExpr{kind, span, 0, {}, {}}; }
inline TypeExpr named_ty(std::string name, Span span = {}) {
  return TypeExpr{TypeExprKind::Named, span, 0, std::move(name), {}};
}
// Carries both a name and arguments, unlike wrap_ty(), whose kind alone says what surrounds the
// arguments and whose name stays empty.
inline TypeExpr generic_ty(std::string name, std::vector<TypeExpr> args, Span span = {}) {
  return TypeExpr{TypeExprKind::Generic, span, 0, std::move(name), std::move(args)};
}
// Optional, Array, Ptr, Flux, Map, Result and Fun: the kind around its parts.
inline TypeExpr wrap_ty(TypeExprKind kind, std::vector<TypeExpr> args, Span span = {}) {
  return TypeExpr{kind, span, 0, {}, std::move(args)};
}

// ---- literals ----
inline Expr int_lit(int64_t v, Span span = {}) { return Expr{IntLitExpr{v}, span}; }
inline Expr float_lit(double v, Span span = {}) { return Expr{FloatLitExpr{v}, span}; }
inline Expr bool_lit(bool v, Span span = {}) { return Expr{BoolLitExpr{v}, span}; }
inline Expr str_lit(std::string v, Span span = {}) { return Expr{StringLitExpr{std::move(v)}, span}; }
inline Expr char_lit(char32_t v, Span span = {}) { return Expr{CharLitExpr{v}, span}; }
inline Expr null_lit(Span span = {}) { return Expr{NullExpr{}, span}; }
inline Expr array_lit(std::vector<Expr> elements, Span span = {}) {
  return Expr{ArrayLitExpr{std::move(elements)}, span};
}
inline Expr map_lit(std::vector<std::pair<Expr, Expr>> entries, Span span = {}) {
  MapLitExpr m;
  // The bindings refer to the elements of the by-value parameter, so moving from k and v empties
  // this function's own vector and nothing of the caller's beyond what was handed over.
  for (auto& [k, v] : entries) m.entries.push_back(MapEntry{std::move(k), std::move(v)});
  return Expr{std::move(m), span};
}
inline Expr struct_lit(std::string name, std::vector<TypeExpr> type_args,
                       std::vector<std::pair<std::string, Expr>> fields, Span span = {}) {
  // The field list starts empty and is filled below, because a FieldInit owns an expression and so
  // cannot be copied out of a braced list.
  StructLitExpr lit{std::move(name), std::move(type_args), {}};
  for (auto& [n, v] : fields) lit.fields.push_back(FieldInit{n, std::move(v)});
  return Expr{std::move(lit), span};
}
// "text {e}" for each expression: only the holes matter to the checker.
inline Expr interp(std::vector<Expr> holes, Span span = {}) {
  InterpExpr e;
  // Each hole adds two parts, the fixed text and then the boxed expression: holes a and b give
  // "text ", a, "text ", b. No holes give a node without parts, not one with a lone piece of text.
  for (Expr& x : holes) {
    e.parts.push_back(InterpSegment{std::string("text ")});
    e.parts.push_back(InterpSegment{box(std::move(x))});
  }
  return Expr{std::move(e), span};
}

// ---- expressions ----
inline Expr ident(std::string name, Span span = {}) { return Expr{IdentExpr{std::move(name)}, span}; }
inline Expr enum_path(std::string enum_name, std::string variant, Span span = {}) {
  return Expr{EnumPathExpr{std::move(enum_name), std::move(variant)}, span};
}
// The operator comes first in the call but last in BinaryExpr, whereas unary() passes it first in
// both places.
inline Expr binary(BinOp op, Expr lhs, Expr rhs, Span span = {}) {
  return Expr{BinaryExpr{box(std::move(lhs)), box(std::move(rhs)), op}, span};
}
inline Expr unary(UnaryOp op, Expr operand, Span span = {}) {
  return Expr{UnaryExpr{op, box(std::move(operand))}, span};
}
inline Expr assign(Expr target, Expr value, AssignOp op, Span span = {}) {
  return Expr{AssignExpr{box(std::move(target)), box(std::move(value)), op}, span};
}
// Plain assignment. With two arguments only this overload fits, since the other one has no default
// for its operator; a third argument selects by its type, an AssignOp or a Span.
inline Expr assign(Expr target, Expr value, Span span = {}) {
  return assign(std::move(target), std::move(value), AssignOp::Set, span);
}
inline Expr post_inc(Expr operand, Span span = {}) { return Expr{PostIncExpr{box(std::move(operand))}, span}; }
inline Expr post_dec(Expr operand, Span span = {}) { return Expr{PostDecExpr{box(std::move(operand))}, span}; }
// The callee is an expression of its own, so ident(), field() and generic() results all fit.
// Leaving out args gives a call without arguments.
inline Expr call(Expr callee, std::vector<Expr> args = {}, Span span = {}) {
  return Expr{CallExpr{box(std::move(callee)), std::move(args)}, span};
}
// The `f<int>` of `f<int>(x)`, to be the callee of call().
inline Expr generic(std::string name, std::vector<TypeExpr> type_args, Span span = {}) {
  // The inner identifier gets the same span as the node around it, so a test that asserts on a
  // position cannot tell from the span which of the two was reported.
  return Expr{GenericCallExpr{box(ident(std::move(name), span)), std::move(type_args)}, span};
}
inline Expr field(Expr object, std::string name, Span span = {}) {
  return Expr{FieldExpr{box(std::move(object)), std::move(name)}, span};
}
inline Expr opt_field(Expr object, std::string name, Span span = {}) {
  return Expr{OptionalFieldExpr{box(std::move(object)), std::move(name)}, span};
}
inline Expr index(Expr object, Expr i, Span span = {}) {
  return Expr{IndexExpr{box(std::move(object)), box(std::move(i))}, span};
}
// Only later stages build a conditional; the checker still types it.
inline Expr conditional(Expr cond, Expr then_value, Expr else_value, Span span = {}) {
  return Expr{ConditionalExpr{box(std::move(cond)), box(std::move(then_value)), box(std::move(else_value))}, span};
}
inline Expr await_expr(Expr operand, Span span = {}) { return Expr{AwaitExpr{box(std::move(operand))}, span}; }
inline Expr spawn(Expr call_expr, Span span = {}) { return Expr{SpawnExpr{box(std::move(call_expr))}, span}; }
inline Expr try_expr(Expr operand, Span span = {}) { return Expr{TryExpr{box(std::move(operand))}, span}; }
inline Expr peek(Expr operand, Span span = {}) { return Expr{PeekUntrackExpr{box(std::move(operand))}, span}; }
inline Expr type_test(Expr operand, TypeExpr t, Span span = {}) {
  return Expr{TypeTestExpr{box(std::move(operand)), std::move(t)}, span};
}
inline Expr cast(Expr operand, TypeExpr t, Span span = {}) {
  return Expr{CastExpr{box(std::move(operand)), std::move(t)}, span};
}
inline Expr address_of(Expr operand, Span span = {}) { return Expr{AddressOfExpr{box(std::move(operand))}, span}; }
inline Expr alloc(TypeExpr t, Expr count, Span span = {}) {
  return Expr{AllocExpr{std::move(t), box(std::move(count))}, span};
}
// An empty ret_ty means that no return type was written, which is different from writing void. The
// body is a StmtBlock, so it is made with block().
inline Expr lambda(std::vector<LambdaParam> params, std::optional<TypeExpr> ret_ty, StmtBlock body, Span span = {}) {
  return Expr{LambdaExpr{std::move(params), std::move(ret_ty), std::move(body)}, span};
}

// ---- patterns and match arms ----
inline Pattern wildcard() { return Pattern{WildcardPattern{}}; }
inline Pattern name_pat(std::string name) { return Pattern{NamePattern{std::move(name)}}; }
// Pass std::nullopt for binding when the arm names no payload. There is no default, so each test
// states which form it means.
inline Pattern variant_pat(std::string variant, std::optional<std::string> binding) {
  return Pattern{VariantPattern{std::move(variant), std::move(binding)}};
}
inline Pattern typed_pat(TypeExpr t, std::optional<std::string> binding) {
  return Pattern{TypedPattern{std::move(t), std::move(binding)}};
}
// Parameters are pattern, body, guard, so that the rarely needed guard can be left out, while
// MatchArm stores the guard before the body.
inline MatchArm arm(Pattern p, Expr body, std::optional<Expr> guard = std::nullopt) {
  // An arm without a guard holds a null box, so code that walks arms has to test the pointer
  // before following it.
  return MatchArm{std::move(p), guard ? box(std::move(*guard)) : nullptr, box(std::move(body))};
}
// Only later stages build a match expression; the checker still types it.
inline Expr match_expr(Expr scrutinee, std::vector<MatchArm> arms, Span span = {}) {
  return Expr{MatchExpr{box(std::move(scrutinee)), std::move(arms)}, span};
}

// ---- statements ----
template <class... S>
StmtBlock block(S... s) {
  // The fold pushes statements in argument order, and block() with no arguments is an empty body.
  // The block's own span is left at its default.
  StmtBlock b;
  (b.stmts.push_back(std::move(s)), ...);
  return b;
}
inline Stmt expr_stmt(Expr e, Span span = {}) { return Stmt{ExprStmt{std::move(e)}, span}; }
// The two flags at the end are false here, and flux_var() differs only in setting the last one. A
// missing init stays std::nullopt, so a declaration without a value can be told from one
// initialised with null_lit().
inline Stmt var(TypeExpr t, std::string name, std::optional<Expr> init = std::nullopt, Span span = {}) {
  return Stmt{VarDeclStmt{std::move(t), std::move(name), std::move(init), false, false}, span};
}
// `flux T name = init`: a value derived from others, not stored.
inline Stmt flux_var(TypeExpr t, std::string name, std::optional<Expr> init = std::nullopt, Span span = {}) {
  return Stmt{VarDeclStmt{std::move(t), std::move(name), std::move(init), false, true}, span};
}
// ret() is a bare return, while ret(null_lit()) returns a value that happens to be null.
inline Stmt ret(std::optional<Expr> value = std::nullopt, Span span = {}) {
  return Stmt{ReturnStmt{std::move(value)}, span};
}
inline Stmt brk(Span span = {}) { return Stmt{BreakStmt{}, span}; }
inline Stmt cont(Span span = {}) { return Stmt{ContinueStmt{}, span}; }
// Leaving out else_block stores std::nullopt, but passing block() stores an else that is present
// and empty. The third member of IfStmt is left empty by this builder.
inline Stmt if_stmt(Expr cond, StmtBlock then_block, std::optional<StmtBlock> else_block = std::nullopt,
                    Span span = {}) {
  return Stmt{IfStmt{std::move(cond), std::move(then_block), {}, std::move(else_block)}, span};
}
inline Stmt while_stmt(Expr cond, StmtBlock body, Span span = {}) {
  return Stmt{WhileStmt{std::move(cond), std::move(body)}, span};
}
// The body comes before the condition, as in the source form, which is the reverse of
// while_stmt().
inline Stmt do_while(StmtBlock body, Expr cond, Span span = {}) {
  return Stmt{DoWhileStmt{std::move(body), std::move(cond)}, span};
}
// The parallel flag stands before the span, so a test that gives a span has to state the flag as
// well.
inline Stmt for_in(TypeExpr t, std::string name, Expr iterable, StmtBlock body, bool parallel = false, Span span = {}) {
  return Stmt{ForInStmt{std::move(t), std::move(name), std::move(iterable), std::move(body), parallel}, span};
}
// The parser always gives a C-style loop its first statement; without one
// (std::nullopt) the init is null, which the walks over loops must still take.
inline Stmt c_for(std::optional<Stmt> init, Expr cond, Expr step, StmtBlock body, Span span = {}) {
  // The statement is moved out of the optional into its own allocation, since a Stmt cannot
  // contain another Stmt by value. The condition and step have no absent form here and must be
  // given.
  Box<Stmt> first = init ? std::make_unique<Stmt>(std::move(*init)) : nullptr;
  return Stmt{CForStmt{std::move(first), std::move(cond), std::move(step), std::move(body)}, span};
}
// The scrutinee sits directly in the statement node, whereas match_expr() has to box it because
// that node is itself part of an Expr.
inline Stmt match_stmt(Expr scrutinee, std::vector<MatchArm> arms, Span span = {}) {
  return Stmt{MatchStmt{std::move(scrutinee), std::move(arms)}, span};
}
// try { body } catch (Error e) { handler } finally { finally_block }
inline Stmt try_stmt(StmtBlock body, StmtBlock handler, StmtBlock finally_block, Span span = {}) {
  // Catches start empty and the single clause is pushed afterwards, since the clause owns its
  // handler's statements and can only be moved in. The finally block is handed over in any case,
  // so block() gives one that is present and empty.
  TryStmt t{std::move(body), {}, std::move(finally_block)};
  t.catches.push_back(CatchClause{named_ty("Error"), "e", std::move(handler)});
  return Stmt{std::move(t), span};
}
// The dependencies come as a vector from exprs(), and an empty vector gives a watch with no listed
// dependencies.
inline Stmt watch(std::vector<Expr> deps, StmtBlock body, Span span = {}) {
  return Stmt{WatchStmt{std::move(deps), std::move(body)}, span};
}
inline Stmt unsafe(StmtBlock body, Span span = {}) { return Stmt{UnsafeStmt{std::move(body)}, span}; }
inline Stmt batch(StmtBlock body, Span span = {}) { return Stmt{BatchStmt{std::move(body)}, span}; }
inline Stmt cleanup(StmtBlock body, Span span = {}) { return Stmt{CleanupStmt{std::move(body)}, span}; }
// A bare `{ ... }` block: only later stages build one, and it scopes its names.
inline Stmt plain_block(StmtBlock body, Span span = {}) { return Stmt{BlockStmt{std::move(body)}, span}; }

// ---- declarations ----
inline Param param(std::string name, TypeExpr t, std::optional<Expr> default_value = std::nullopt) {
  // The mode is fixed to Plain, so a test of another parameter mode has to build its Param
  // directly or change the one returned.
  return Param{std::move(name), std::move(t), std::move(default_value), ParamMode::Plain};
}
// Wraps finished declaration data as a top-level item. The first member of Item is left empty, so
// a test that needs it has to fill it in on the result.
inline Item item(ItemData data, Span span = {}) { return Item{{}, std::move(data), span}; }

}  // namespace vevez::tree
