#pragma once
// Small builders of syntax nodes for the checker's unit tests.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parser/ast.h"

namespace vevez::tree {

inline Box<Expr> box(Expr e) { return std::make_unique<Expr>(std::move(e)); }

inline Expr ident(std::string name, Span span = {}) { return Expr{IdentExpr{std::move(name)}, span}; }
inline Expr int_lit(int64_t v, Span span = {}) { return Expr{IntLitExpr{v}, span}; }
inline Expr str_lit(std::string v, Span span = {}) { return Expr{StringLitExpr{std::move(v)}, span}; }
inline Expr binary(Expr lhs, BinOp op, Expr rhs, Span span = {}) {
  return Expr{BinaryExpr{box(std::move(lhs)), box(std::move(rhs)), op}, span};
}
inline Expr assign(Expr target, Expr value, Span span = {}, AssignOp op = AssignOp::Set) {
  return Expr{AssignExpr{box(std::move(target)), box(std::move(value)), op}, span};
}
inline Expr field(Expr object, std::string name, Span span = {}) {
  return Expr{FieldExpr{box(std::move(object)), std::move(name)}, span};
}
inline Expr index(Expr object, Expr idx, Span span = {}) {
  return Expr{IndexExpr{box(std::move(object)), box(std::move(idx))}, span};
}
template <class... Args>
Expr call(Expr callee, Args... args) {
  std::vector<Expr> list;
  (list.push_back(std::move(args)), ...);
  return Expr{CallExpr{box(std::move(callee)), std::move(list)}, Span{}};
}

inline TypeExpr type(TypeExprKind kind, Span span = {}) { return TypeExpr{kind, span, {}, {}}; }
inline TypeExpr named_type(std::string name, Span span = {}) {
  return TypeExpr{TypeExprKind::Named, span, std::move(name), {}};
}
inline TypeExpr generic_type(std::string name, std::vector<TypeExpr> args, Span span = {}) {
  return TypeExpr{TypeExprKind::Generic, span, std::move(name), std::move(args)};
}
inline TypeExpr wrap_type(TypeExprKind kind, std::vector<TypeExpr> args) {
  return TypeExpr{kind, {}, {}, std::move(args)};
}

inline Stmt stmt(Expr e, Span span = {}) { return Stmt{ExprStmt{std::move(e)}, span}; }
inline Stmt var_decl(std::string name, TypeExpr ty = type(TypeExprKind::I32)) {
  return Stmt{VarDeclStmt{std::move(ty), std::move(name), std::nullopt, false, false}, Span{}};
}
inline StmtBlock block(std::vector<Stmt> stmts) { return StmtBlock{std::move(stmts), Span{}}; }
inline std::vector<Stmt> stmts() { return {}; }
template <class... S>
std::vector<Stmt> stmts(S... s) {
  std::vector<Stmt> list;
  (list.push_back(std::move(s)), ...);
  return list;
}

inline Param param(std::string name, TypeExpr ty) { return Param{std::move(name), std::move(ty), std::nullopt, ParamMode::Plain}; }
inline Param param(std::string name, TypeExpr ty, Expr def) {
  return Param{std::move(name), std::move(ty), std::move(def), ParamMode::Plain};
}

inline Item item(ItemData data, Span span = {}) { return Item{{}, std::move(data), span}; }

}  // namespace vevez::tree
