// Calls made through lambdas the lowering writes itself, so that they go the
// way of any other call: struct results through a slot, struct arguments
// copied where the callee may write them, sink parameters given copies of
// their own (a call through a value lends its arguments).
//
// A named function used as a value becomes a lambda whose body calls it with
// its own parameters; a spawned call of a method or a builtin becomes one
// that takes the receiver and the arguments, evaluated before the thread
// starts, as its parameters.

#include <string>

#include "ir/lower/module_lowerer.h"

namespace vevez::ir {

const Expr& ModuleLowerer::forwarding_lambda(const std::string& fn, const Signature& sig) {
  note_write();
  std::unique_ptr<Expr>& held = forwarding_lambdas_[fn];
  if (held) return *held;
  LambdaExpr lambda;
  std::vector<Expr> args;
  for (size_t k = 0; k < sig.params->size(); ++k) {
    // Names no program can shadow the callee with.
    std::string name = "__arg" + std::to_string(k);
    lambda.params.push_back(LambdaParam{name, (*sig.params)[k].ty});
    args.push_back(Expr{IdentExpr{name}, Span{}});
  }
  Expr call{CallExpr{std::make_unique<Expr>(Expr{IdentExpr{fn}, Span{}}), std::move(args)}, Span{}};
  if (sig.ret->kind == TypeExprKind::Void) {
    lambda.body.stmts.push_back(Stmt{ExprStmt{std::move(call)}, Span{}});
  } else {
    lambda.ret = *sig.ret;
    lambda.body.stmts.push_back(Stmt{ReturnStmt{std::move(call)}, Span{}});
  }
  held = std::make_unique<Expr>(Expr{std::move(lambda), Span{}});
  return *held;
}

const Expr& ModuleLowerer::spawned_call_lambda(const CallExpr& call, bool has_receiver) {
  note_write();
  std::unique_ptr<Expr>& held = spawned_call_lambdas_[&call];
  if (held) return *held;
  LambdaExpr lambda;
  auto param = [&](size_t k) {
    std::string name = "__arg" + std::to_string(k);
    lambda.params.push_back(LambdaParam{name, std::nullopt});
    return Expr{IdentExpr{name}, Span{}};
  };
  std::unique_ptr<Expr> callee;
  if (has_receiver) {
    const FieldExpr& f = call.callee->as<FieldExpr>();
    callee = std::make_unique<Expr>(Expr{FieldExpr{std::make_unique<Expr>(param(0)), f.name}, call.callee->span});
  } else {
    callee = std::make_unique<Expr>(clone(*call.callee));
  }
  std::vector<Expr> args;
  for (size_t k = 0; k < call.args.size(); ++k) args.push_back(param(lambda.params.size()));
  Expr inner{CallExpr{std::move(callee), std::move(args)}, Span{}};
  lambda.body.stmts.push_back(Stmt{ReturnStmt{std::move(inner)}, Span{}});
  held = std::make_unique<Expr>(Expr{std::move(lambda), Span{}});
  return *held;
}

}  // namespace vevez::ir
