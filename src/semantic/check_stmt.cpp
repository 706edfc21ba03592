// Statement checking: declarations, conditions, loops, returns and the
// reactive and thread-related statements, and the note of every use of a
// mutable module variable for the thread rules.
//
// Every construct that raises a counter lowers it again and every pushed scope
// is popped, so a statement leaves the context as deep as it found it.

#include <utility>

#include "semantic/check_internal.h"

namespace vevez {

namespace {

// A task nobody keeps is released at the end of its statement, which waits
// for the thread: a loop of such spawns runs one call after another.
void warn_unkept_spawn(CheckContext& ctx, const SpawnExpr& spawn, Span span) {
  std::string callee;
  if (const CallExpr* call = spawn.call->get_if<CallExpr>()) {
    if (const IdentExpr* id = call->callee->get_if<IdentExpr>()) callee = id->name;
    if (const FieldExpr* f = call->callee->get_if<FieldExpr>()) callee = f->name;
  }
  ctx.warnings.push_back(CheckWarning{CheckWarning::SpawnJoined, std::move(callee), span});
}

using K = SemanticErrorKind;

void check_block(CheckContext& ctx, const StmtBlock& block) {
  ctx.push_scope();
  for (const Stmt& stmt : block.stmts) check_stmt(ctx, stmt);
  ctx.pop_scope();
}

void check_condition(CheckContext& ctx, const Expr& cond) {
  Type ty = check_expr(ctx, cond);
  expect_bool(ctx, ty, cond.span);
}

void check_var_decl(CheckContext& ctx, const VarDeclStmt& decl, Span span) {
  Type declared = resolve_type(ctx, decl.ty);
  Type ty;
  if (decl.ty.kind == TypeExprKind::Auto) {
    if (decl.init) {
      const size_t errors_before = ctx.errors.size();
      ty = check_expr(ctx, *decl.init);
      // An initialiser that failed to check has said why already.
      if (ty.is_unknown() && ctx.errors.size() == errors_before) push_error(ctx, K::CannotInfer{decl.name}, span);
    } else {
      push_error(ctx, K::CannotInfer{decl.name}, span);
    }
  } else {
    if (decl.init) {
      if (decl.init->is<LambdaExpr>() && declared.is(Type::Fun)) ctx.expected_lambda = declared;
      Type init = check_expr(ctx, *decl.init);
      expect_placed(ctx, declared, init, *decl.init);
    }
    ty = std::move(declared);
  }

  if (decl.is_flux) {
    if (decl.init) {
      std::vector<std::string> names;
      collect_expr_names(*decl.init, names);
      ctx.flux_deps.insert(decl.name, std::move(names));
      if (auto cycle = find_cycle(ctx.flux_deps, decl.name)) push_error(ctx, K::FluxCycle{std::move(*cycle)}, span);
    } else {
      push_error(ctx, K::FluxWithoutSource{decl.name}, span);
    }
  }

  if (!ctx.declare(Symbol{decl.name, std::move(ty), decl.is_const, decl.is_flux})) {
    push_error(ctx, K::AlreadyDefined{decl.name}, span);
  }
  record_local_declaration(ctx, decl.name, span);
}

// Narrowing between integers is refused although assignability allows it.
void check_return(CheckContext& ctx, const ReturnStmt& ret, Span span) {
  if (ctx.watch_depth > 0) {
    push_error(ctx, K::ControlInWatch{"return"}, span);
    return;
  }
  if (!ctx.parallel_loop_base.empty()) {
    push_error(ctx, K::ParallelForExit{"return"}, span);
    return;
  }
  if (!ctx.current_function) return;
  if (ret.value && ret.value->is<LambdaExpr>() && ctx.current_function->ret.is(Type::Fun)) {
    ctx.expected_lambda = ctx.current_function->ret;
  }
  Type found = ret.value ? check_expr(ctx, *ret.value) : Type(Type::Void);
  const CurrentFunction& fn = *ctx.current_function;
  if (ret.value) place_value(ctx, *ret.value, fn.ret);
  const bool narrowing = fn.ret.is_integer() && found.is_integer() && int_bit_width(fn.ret) < int_bit_width(found);
  if (narrowing || (!found.is_unknown() &&
                    !(ret.value ? fits_place(ctx, fn.ret, *ret.value) : Type::is_assignable(fn.ret, found)))) {
    push_error(ctx, K::ReturnTypeMismatch{fn.name, fn.ret, std::move(found)}, span);
  }
}

void check_if(CheckContext& ctx, const IfStmt& s) {
  check_condition(ctx, s.cond);
  check_block(ctx, s.then_block);
  for (const ElseIf& branch : s.else_ifs) {
    check_condition(ctx, branch.cond);
    check_block(ctx, branch.block);
  }
  if (s.else_block) check_block(ctx, *s.else_block);
}

void check_match_stmt(CheckContext& ctx, const MatchStmt& s) {
  Type scrutinee = check_expr(ctx, s.scrutinee);
  for (const MatchArm& arm : s.arms) {
    ctx.push_scope();
    check_match_pattern(ctx, arm, scrutinee, arm.body->span);
    if (arm.guard) check_condition(ctx, *arm.guard);
    check_expr(ctx, *arm.body);
    ctx.pop_scope();
  }
}

// The initialiser, condition, step and body share one scope.
void check_c_for(CheckContext& ctx, const CForStmt& s) {
  ctx.push_scope();
  if (s.init) check_stmt(ctx, *s.init);
  check_condition(ctx, s.cond);
  check_expr(ctx, s.step);
  ++ctx.loop_depth;
  for (const Stmt& stmt : s.body.stmts) check_stmt(ctx, stmt);
  --ctx.loop_depth;
  ctx.pop_scope();
}

// The loop variable takes the written type, never the iterable's.
void check_for_in(CheckContext& ctx, const ForInStmt& s, Span span) {
  const Expr* outer_range = std::exchange(ctx.for_range, &s.iterable);
  Type iterable = check_expr(ctx, s.iterable);
  ctx.for_range = outer_range;
  Type element = resolve_type(ctx, s.ty);
  if (iterable.is(Type::Int) || iterable.is(Type::Long)) {
    // a count: nothing more to check
  } else if (iterable.is(Type::Array)) {
    expect_type(ctx, element, iterable.inner(), s.iterable.span);
  } else {
    push_error(ctx, K::TypeMismatch{Type::array(element), std::move(iterable)}, s.iterable.span);
  }

  if (s.parallel) {
    std::vector<std::string> declared{s.name};
    std::vector<OuterWrite> writes;
    collect_outer_writes(s.body.stmts, declared, writes);
    for (OuterWrite& w : writes) push_error(ctx, K::ParallelForOuterWrite{std::move(w.name)}, w.span);
  }

  ctx.push_scope();
  ctx.declare(Symbol{s.name, std::move(element), false, false});
  record_local_declaration(ctx, s.name, span);
  ++ctx.loop_depth;
  if (s.parallel) {
    ++ctx.parallel_depth;
    ctx.parallel_reported.clear();
    ctx.parallel_loop_base.push_back(ctx.loop_depth);
  }
  for (const Stmt& stmt : s.body.stmts) check_stmt(ctx, stmt);
  if (s.parallel) {
    --ctx.parallel_depth;
    ctx.parallel_loop_base.pop_back();
  }
  --ctx.loop_depth;
  ctx.pop_scope();
}

void check_loop_body(CheckContext& ctx, const StmtBlock& body) {
  ++ctx.loop_depth;
  check_block(ctx, body);
  --ctx.loop_depth;
}

void check_loop_exit(CheckContext& ctx, std::string_view keyword, Span span) {
  if (ctx.watch_depth > 0) {
    push_error(ctx, K::ControlInWatch{std::string(keyword)}, span);
  } else if (keyword == "break" && !ctx.parallel_loop_base.empty() && ctx.loop_depth == ctx.parallel_loop_base.back()) {
    // The iterations run in pieces on several threads: none can end the rest.
    push_error(ctx, K::ParallelForExit{std::string(keyword)}, span);
  } else if (ctx.loop_depth == 0) {
    if (keyword == "break") {
      push_error(ctx, K::BreakOutsideLoop{}, span);
    } else {
      push_error(ctx, K::ContinueOutsideLoop{}, span);
    }
  }
}

void check_try_stmt(CheckContext& ctx, const TryStmt& s) {
  check_block(ctx, s.body);
  for (const CatchClause& c : s.catches) {
    ctx.push_scope();
    ctx.declare(Symbol{c.name, resolve_type(ctx, c.ty), false, false});
    for (const Stmt& stmt : c.body.stmts) check_stmt(ctx, stmt);
    ctx.pop_scope();
  }
  if (s.finally_block) check_block(ctx, *s.finally_block);
}

// A watch in a body sees only the writes of its own function, so watching a
// module variable from there is refused. The scopes are not consulted: a local
// that shares a module variable's name is reported too.
void check_watch_stmt(CheckContext& ctx, const WatchStmt& s, Span span) {
  for (const Expr& dep : s.deps) check_expr(ctx, dep);
  std::vector<std::string> names;
  for (const Expr& dep : s.deps) collect_expr_names(dep, names);
  for (const std::string& name : names) {
    if (ctx.module_vars.contains(name)) {
      push_error(ctx, K::WatchInFunction{name}, span);
      break;
    }
  }
  check_watch_self_write(ctx, s.deps, s.body.stmts, span);
  ++ctx.watch_depth;
  check_block(ctx, s.body);
  --ctx.watch_depth;
}

}  // namespace

void check_stmt(CheckContext& ctx, const Stmt& stmt) {
  switch (stmt.kind()) {
    case StmtKind::VarDecl: check_var_decl(ctx, stmt.as<VarDeclStmt>(), stmt.span); return;
    case StmtKind::ExprStmt: {
      const Expr& e = stmt.as<ExprStmt>().expr;
      check_expr(ctx, e);
      if (const SpawnExpr* spawn = e.get_if<SpawnExpr>()) warn_unkept_spawn(ctx, *spawn, e.span);
      return;
    }
    case StmtKind::Return: check_return(ctx, stmt.as<ReturnStmt>(), stmt.span); return;
    case StmtKind::If: check_if(ctx, stmt.as<IfStmt>()); return;
    case StmtKind::Match: check_match_stmt(ctx, stmt.as<MatchStmt>()); return;
    case StmtKind::CFor: check_c_for(ctx, stmt.as<CForStmt>()); return;
    case StmtKind::ForIn: check_for_in(ctx, stmt.as<ForInStmt>(), stmt.span); return;
    case StmtKind::While: {
      const WhileStmt& s = stmt.as<WhileStmt>();
      check_condition(ctx, s.cond);
      check_loop_body(ctx, s.body);
      return;
    }
    case StmtKind::DoWhile: {
      // The body's names are gone by the time the condition is checked.
      const DoWhileStmt& s = stmt.as<DoWhileStmt>();
      check_loop_body(ctx, s.body);
      check_condition(ctx, s.cond);
      return;
    }
    case StmtKind::Break: check_loop_exit(ctx, "break", stmt.span); return;
    case StmtKind::Continue: check_loop_exit(ctx, "continue", stmt.span); return;
    case StmtKind::Try: check_try_stmt(ctx, stmt.as<TryStmt>()); return;
    case StmtKind::Watch: check_watch_stmt(ctx, stmt.as<WatchStmt>(), stmt.span); return;
    case StmtKind::Unsafe:
      ++ctx.unsafe_depth;
      check_block(ctx, stmt.as<UnsafeStmt>().block);
      --ctx.unsafe_depth;
      return;
    case StmtKind::Batch: check_block(ctx, stmt.as<BatchStmt>().block); return;
    case StmtKind::Cleanup:
      if (ctx.watch_depth == 0) push_error(ctx, K::CleanupOutsideWatch{}, stmt.span);
      check_block(ctx, stmt.as<CleanupStmt>().block);
      return;
    case StmtKind::Block: check_block(ctx, stmt.as<BlockStmt>().block); return;
  }
}

// A `parallel for` body reports each module variable once; elsewhere the use
// feeds the thread-reachability walk through module_touches.
void record_module_use(CheckContext& ctx, std::string_view name, Span span) {
  if (!ctx.mutable_vars.contains(name) || !ctx.is_module_level(name)) return;
  if (ctx.parallel_depth > 0) {
    if (!ctx.parallel_reported.insert(std::string(name))) return;
    push_error(ctx, K::ModuleStateFromThread{"the body of `parallel for`", std::string(name), ""}, span);
    return;
  }
  if (ctx.current_function && !ctx.current_function->name.empty()) {
    std::string edge = ctx.current_function->name;
    edge += '\0';
    edge += name;
    if (!ctx.recorded_touches.insert(std::move(edge))) return;
    ctx.module_touches.get_or_insert(ctx.current_function->name).emplace_back(name);
  }
}

}  // namespace vevez
