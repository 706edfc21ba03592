// Statements: the statement-list rule, declarations, returns, if chains,
// nested blocks and try statements.

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

void FnLowerer::lower_stmts(const std::vector<Stmt>& stmts) {
  push_scope();
  for (const Stmt& s : stmts) {
    {
      SpanScope scope(*this, s.span);
      lower_stmt(s);
    }
    if (!is_open() || failed()) break;
  }
  pop_scope();
}

void FnLowerer::lower_block(const std::vector<Stmt>& stmts, BlockId block) {
  set_current(block);
  lower_stmts(stmts);
}

void FnLowerer::lower_stmt(const Stmt& s) {
  if (failed()) return;
  switch (s.kind()) {
    case StmtKind::VarDecl: lower_var_decl(s.as<VarDeclStmt>()); return;
    case StmtKind::ExprStmt: (void)lower_sub(s.as<ExprStmt>().expr); return;
    case StmtKind::Return: lower_return(s.as<ReturnStmt>()); return;
    case StmtKind::If: {
      const auto& i = s.as<IfStmt>();
      BlockId after = new_block("if_after");
      lower_if(i.cond, i.then_block, i.else_ifs, 0, i.else_block, after);
      set_current(after);
      return;
    }
    case StmtKind::Match: lower_match_stmt(s.as<MatchStmt>()); return;
    case StmtKind::CFor: lower_cfor(s.as<CForStmt>()); return;
    case StmtKind::ForIn: lower_for_in(s.as<ForInStmt>()); return;
    case StmtKind::While: lower_while(s.as<WhileStmt>()); return;
    case StmtKind::DoWhile: lower_do_while(s.as<DoWhileStmt>()); return;
    case StmtKind::Break: lower_break_continue(true); return;
    case StmtKind::Continue: lower_break_continue(false); return;
    case StmtKind::Try: {
      // Nothing raises inside a try body yet, so it runs straight through,
      // followed by its finally block; the catch clauses are never entered.
      const auto& t = s.as<TryStmt>();
      lower_stmts(t.body.stmts);
      if (is_open() && t.finally_block) lower_stmts(t.finally_block->stmts);
      return;
    }
    case StmtKind::Watch: lower_watch_stmt(s.as<WatchStmt>()); return;
    case StmtKind::Unsafe: {
      BlockId u = new_block("unsafe");
      terminate(Terminator::Jump{u});
      set_current(u);
      lower_stmts(s.as<UnsafeStmt>().block.stmts);
      BlockId d = new_block("unsafe_done");
      jump_if_open(d);
      set_current(d);
      return;
    }
    case StmtKind::Batch: lower_batch(s.as<BatchStmt>()); return;
    case StmtKind::Cleanup: return;  // run by the enclosing watch, never where it stands
    case StmtKind::Block: lower_stmts(s.as<BlockStmt>().block.stmts); return;
  }
  VEVEZ_UNREACHABLE("statement kind");
}

void FnLowerer::lower_var_decl(const VarDeclStmt& d) {
  if (d.is_flux && d.init) {
    IrType ty = d.ty.kind == TypeExprKind::Auto ? IrType() : module_.resolved_annotation_type(d.ty);
    if (d.ty.kind == TypeExprKind::Auto) {
      unsupported("flux variables without a type");
      return;
    }
    if (ty.is(IrTypeKind::Struct) || ty.is(IrTypeKind::Array) || d.ty.kind == TypeExprKind::Fun) {
      unsupported("flux variables of this type");
      return;
    }
    declare_flux_var(d.name, std::move(ty), *d.init);
    return;
  }
  uint8_t iv = d.is_const ? 0 : 1;
  if (d.ty.kind == TypeExprKind::Fun) {
    lower_fn_var_decl(d);
    return;
  }
  IrType ty = module_.resolved_annotation_type(d.ty);
  if (d.ty.kind == TypeExprKind::Auto) {
    if (!d.init) {
      declare_var(d.name, IrType::str(), iv);
      return;
    }
    bool optional = is_optional_expr(*d.init);
    Operand v = lower_sub(*d.init);
    if (!optional) v = own_array(std::move(v), *d.init);
    IrType t = operand_type(v);
    if (std::optional<std::string> s = user_struct_of(t); s && !optional) {
      lower_struct_var_decl(d, *s, std::move(v));
      return;
    }
    if (t.is(IrTypeKind::Struct) || t.is(IrTypeKind::Fun) || t.is(IrTypeKind::Void)) {
      unsupported("inferred declarations of this type");
      return;
    }
    LocalId slot = declare_var(d.name, t, iv);
    if (optional) {
      optional_locals_.insert(slot.index);
      v = share_optional_cell(std::move(v));
    }
    push(Inst::Store{Place::of(slot), own_json(coerce_to(std::move(v), t))});
    return;
  }
  if (is_any_type(ty)) {
    lower_any_var_decl(d);
    return;
  }
  if (std::optional<std::string> s = user_struct_of(ty); s && ty.is(IrTypeKind::Struct)) {
    lower_struct_var_decl(d, *s, std::nullopt);
    return;
  }
  if (ty.is(IrTypeKind::Struct)) {
    unsupported("variables of this type");
    return;
  }
  if (!d.init) {
    LocalId slot = declare_var(d.name, ty, iv);
    // A raw pointer has no count header: its element accesses are not checked.
    if (d.ty.kind == TypeExprKind::Ptr) no_bounds_check_.insert(slot.index);
    // An array declared without a value starts empty.
    if (d.ty.kind == TypeExprKind::Array) push(Inst::Store{Place::of(slot), new_array_value(ty)});
    return;
  }
  const ExprKind k = d.init->kind();
  // The initial value is lowered before the new name is bound, so a name it
  // shares with the declaration still denotes the outer variable.
  Operand v = retain_value(lower_sub(*d.init), k);
  if (d.ty.kind == TypeExprKind::Array) v = own_array(std::move(v), *d.init);
  LocalId slot = declare_var(d.name, ty, iv);
  if (d.ty.kind == TypeExprKind::Ptr) no_bounds_check_.insert(slot.index);
  note_optional(slot, d.ty);
  if (std::optional<std::string> s = user_struct_of(ty); s && is_stack_struct_local(v)) {
    // A struct reference variable keeps its struct beyond the value's slot.
    v = copy_struct_to_heap(v, *s);
  }
  if (d.ty.kind == TypeExprKind::Optional) v = share_optional_cell(std::move(v));
  Operand c = coerce_to(std::move(v), ty);
  if (ty == IrType::str()) c = dup_string(std::move(c));
  push(Inst::Store{Place::of(slot), own_json(std::move(c))});
}

void FnLowerer::lower_return(const ReturnStmt& r) {
  if (!r.value) {
    terminate(Terminator::Return{std::nullopt});
    return;
  }
  if (lower_struct_return(r)) return;
  Operand v = retain_value(lower_sub(*r.value), r.value->kind());
  if (failed()) return;
  const IrType ret = body_.ret;
  // The caller owns the array it receives; an optional is no array.
  if (!ret_annotation_ || ret_annotation_->kind != TypeExprKind::Optional) v = own_array(std::move(v), *r.value);
  if (!ret.is(IrTypeKind::Void)) {
    v = coerce_to(std::move(v), ret);
    if (ret == IrType::str()) v = dup_string(std::move(v));
    v = own_returned_json(*r.value, std::move(v));
    v = own_map_value(*r.value, std::move(v), false);
    // A function value read from a variable, a field or an element stays
    // its holder's: the caller receives a reference of its own, so that a
    // function value's answer is always its caller's. A named function
    // makes a new record, which is the caller's already.
    const ExprKind rk = r.value->kind();
    const bool holder_read =
        rk == ExprKind::Ident || rk == ExprKind::Field || rk == ExprKind::Index || rk == ExprKind::OptionalField;
    if (ret == closure_ptr_type() && holder_read && v.is_use() && v.place().is_local() &&
        !body_.local(v.place().local).drop_kind) {
      LocalId held = new_temp(ret, DropKind::ClosureRelease);
      push(Inst::Call{Place::of(held), RuntimeFn::ClosureRetain, {std::move(v)}, ret});
      v = Operand::use(held);
    }
    terminate(Terminator::Return{std::move(v)});
    return;
  }
  // A void function returns no value, even after `return f()` of a void call.
  terminate(Terminator::Return{std::nullopt});
}

void FnLowerer::lower_if(const Expr& cond, const StmtBlock& then_block, const std::vector<ElseIf>& else_ifs,
                         size_t next_else_if, const std::optional<StmtBlock>& else_block, BlockId after) {
  BlockId t = new_block("if_then");
  BlockId e = new_block("if_else");
  Operand c = lower_sub(cond);
  terminate(Terminator::Branch{std::move(c), t, e});
  set_current(t);
  lower_stmts(then_block.stmts);
  jump_if_open(after);
  set_current(e);
  if (next_else_if < else_ifs.size()) {
    const ElseIf& ei = else_ifs[next_else_if];
    lower_if(ei.cond, ei.block, else_ifs, next_else_if + 1, else_block, after);
  } else if (!else_block) {
    terminate(Terminator::Jump{after});
  } else {
    lower_stmts(else_block->stmts);
    jump_if_open(after);
  }
}

}  // namespace vevez::ir
