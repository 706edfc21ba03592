// Address-of, `alloc` and the conditional expression.

#include <algorithm>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

Operand FnLowerer::lower_address_of(const AddressOfExpr& e) {
  // The address of a variable, a field or an element: its place. A variable
  // whose address is taken stays in memory, where the pointer reaches it.
  Place p = lower_place(*e.operand);
  if (failed()) return void_value();
  if (p.is_local()) {
    auto& taken = body_.address_taken;
    if (std::find(taken.begin(), taken.end(), p.local) == taken.end()) taken.push_back(p.local);
  }
  return Operand::use(p);
}

Operand FnLowerer::lower_alloc(const AllocExpr& e) {
  IrType t = value_type(module_.resolved_annotation_type(e.ty));
  Operand count = coerce_to(lower_sub(*e.count), IrType::i64());
  // Elements at their own width; structs, arrays and every pointer take a word.
  uint64_t size = is_scalar_type(t) ? size_of(t).value_or(8) : 8;
  LocalId bytes = new_temp(IrType::i64());
  push(Inst::BinOp{Place::of(bytes), IrBinOp::Mul, std::move(count),
                   Operand::constant(Const::int_(static_cast<Int128>(size)), IrType::i64())});
  // The prelude's allocator ends the program when memory runs out. The block
  // has no count header and no owner: free_ptr releases it.
  LocalId p = new_temp(IrType::ptr(t));
  push(Inst::Call{Place::of(p), RuntimeFn::PreludeAlloc, {Operand::use(bytes)}, IrType::ptr(t)});
  no_bounds_check_.insert(p.index);
  return Operand::use(p);
}

Operand FnLowerer::lower_conditional(const ConditionalExpr& e) {
  Operand c = coerce_to(lower_sub(*e.cond), IrType::i1());
  BlockId then_b = new_block("cond_then");
  BlockId else_b = new_block("cond_else");
  BlockId after = new_block("cond_after");
  terminate(Terminator::Branch{std::move(c), then_b, else_b});
  // Both values go through one slot, of the first value's type.
  set_current(then_b);
  Operand a = lower_sub(*e.then_value);
  IrType t = operand_type(a);
  LocalId slot = new_temp(IrType::ptr(t));
  append_entry(Inst::StackAlloc{Place::of(slot), t});
  if (is_open()) push(Inst::Store{Place::of(slot), std::move(a)});
  jump_if_open(after);
  set_current(else_b);
  Operand b = coerce_to(lower_sub(*e.else_value), t);
  if (is_open()) push(Inst::Store{Place::of(slot), std::move(b)});
  jump_if_open(after);
  set_current(after);
  LocalId v = new_temp(t);
  push(Inst::Load{Place::of(v), Place::of(slot), t});
  return Operand::use(v);
}

}  // namespace vevez::ir
