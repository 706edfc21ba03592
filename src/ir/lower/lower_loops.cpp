// Loops: while, do-while, C-style for, for-in over a range, break and continue.
// Each loop is a fixed shape of labelled blocks; loop variables live in slots.

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "support/check.h"

namespace vevez::ir {

// Turns loops into labelled blocks joined by jumps: a condition block branches to the body or to
// the block after the loop, and loops that advance a variable get a step block as well. While its
// body is lowered, a loop keeps a pair on loop_stack_, break target first and continue target
// second, so the back entry is the innermost loop and break or continue jumps to one half of it.
// With no loop on the stack, neither emits anything. The while, do-while, C-style and counted
// loops finish with the after block current, where the next statements go.
void FnLowerer::lower_break_continue(bool is_break) {
  if (loop_stack_.empty()) return;
  const auto& [break_bb, continue_bb] = loop_stack_.back();
  terminate(Terminator::Jump{is_break ? break_bb : continue_bb});
}

void FnLowerer::lower_while(const WhileStmt& w) {
  BlockId cond = new_block("while_cond");
  BlockId body = new_block("while_body");
  BlockId after = new_block("while_after");
  terminate(Terminator::Jump{cond});
  set_current(cond);
  Operand c = lower_sub(w.cond);
  // Lowering the condition can open blocks of its own, as a string map read does, so this branch
  // closes whichever block is current by then. The back edge still enters at cond, which evaluates
  // the whole condition again.
  terminate(Terminator::Branch{std::move(c), body, after});
  loop_stack_.emplace_back(after, cond);
  lower_block(w.body.stmts, body);
  jump_if_open(cond);
  loop_stack_.pop_back();
  set_current(after);
}

void FnLowerer::lower_do_while(const DoWhileStmt& w) {
  BlockId body = new_block("do_body");
  BlockId cond = new_block("do_cond");
  BlockId after = new_block("do_after");
  terminate(Terminator::Jump{body});
  // A continue goes to the condition, not to the top of the body, so it can still end the loop.
  loop_stack_.emplace_back(after, cond);
  lower_block(w.body.stmts, body);
  jump_if_open(cond);
  loop_stack_.pop_back();
  set_current(cond);
  Operand c = lower_sub(w.cond);
  terminate(Terminator::Branch{std::move(c), body, after});
  set_current(after);
}

void FnLowerer::lower_cfor(const CForStmt& f) {
  // The loop's own variables are visible in the loop alone.
  push_scope();
  {
    SpanScope scope(*this, f.init->span);
    lower_stmt(*f.init);
  }
  BlockId cond = new_block("for_cond");
  BlockId body = new_block("for_body");
  BlockId step = new_block("for_step");
  BlockId after = new_block("for_after");
  terminate(Terminator::Jump{cond});
  set_current(cond);
  Operand c = lower_sub(f.cond);
  terminate(Terminator::Branch{std::move(c), body, after});
  // A continue must pass through the step; a jump straight to cond would skip the advance and
  // could repeat forever.
  loop_stack_.emplace_back(after, step);
  lower_block(f.body.stmts, body);
  jump_if_open(step);
  loop_stack_.pop_back();
  set_current(step);
  (void)lower_sub(f.step);
  terminate(Terminator::Jump{cond});
  set_current(after);
  pop_scope();
}

void FnLowerer::lower_for_in(const ForInStmt& f) {
  const BinaryExpr* range = f.iterable.get_if<BinaryExpr>();
  if (range && (range->op == BinOp::Range || range->op == BinOp::RangeInclusive)) {
    if (f.parallel) {
      lower_parallel_for(f, *range);
      return;
    }
    lower_range_loop(f, *range);
    return;
  }
  lower_array_loop(f);
}

void FnLowerer::lower_range_loop(const ForInStmt& f, const BinaryExpr& range) {
  // Both bounds are evaluated once, start first, before the loop is entered.
  Operand s = lower_sub(*range.lhs);
  Operand e = lower_sub(*range.rhs);
  lower_counted_loop(f, std::move(s), std::move(e), range.op == BinOp::RangeInclusive);
}

void FnLowerer::lower_counted_loop(const ForInStmt& f, Operand s, Operand e, bool inclusive) {
  IrType ty = module_.resolved_annotation_type(f.ty);
  // With no written type, the start bound alone decides the variable's type.
  if (f.ty.kind == TypeExprKind::Auto) ty = operand_type(s);
  push_scope();
  LocalId slot = declare_var(f.name, ty, 1);
  push(Inst::Store{Place::of(slot), coerce_to(std::move(s), ty)});
  BlockId cond = new_block("range_cond");
  BlockId body = new_block("range_body");
  BlockId step = new_block("range_step");
  BlockId after = new_block("range_after");
  terminate(Terminator::Jump{cond});
  set_current(cond);
  Operand v = read_local(slot);
  LocalId t = new_temp(IrType::i1());
  // The bound is compared at the variable's type, so that the operands agree.
  Operand bound = coerce_to(e, ty);
  // For bounds 0 and 3 the exclusive form runs 0, 1, 2 and the inclusive form also runs 3. A start
  // above the end skips the body.
  push(Inst::BinOp{Place::of(t), inclusive ? IrBinOp::Le : IrBinOp::Lt, v, bound});
  terminate(Terminator::Branch{Operand::use(t), body, after});
  loop_stack_.emplace_back(after, step);
  lower_block(f.body.stmts, body);
  jump_if_open(step);
  set_current(step);
  // Read from the slot again, so an assignment to the variable in the body affects the next value.
  Operand w = read_local(slot);
  LocalId u = new_temp(ty);
  push(Inst::BinOp{Place::of(u), IrBinOp::Add, w, Operand::constant(Const::int_(1), ty)});
  push(Inst::Store{Place::of(slot), Operand::use(u)});
  terminate(Terminator::Jump{cond});
  loop_stack_.pop_back();
  set_current(after);
  pop_scope();
}

}  // namespace vevez::ir
