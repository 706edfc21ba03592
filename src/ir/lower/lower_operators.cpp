// Binary operators: short-circuit logic through a slot, string operators
// through the runtime, and the plain arithmetic, bitwise and comparison forms,
// integer division and remainder behind their checks; structs compare by
// their generated order.

#include <optional>
#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/fn_symbols.h"
#include "ir/lower/module_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

// Turns a binary expression into IR in the current block and returns the operand that holds its
// result. lower_binary picks the route from the operator before it lowers either operand, because
// a short-circuit right side must land in a block of its own. The other operators lower left then
// right, and the left operand's type then selects struct comparison, a runtime string call or a
// plain instruction. Several helpers end the current block and make another current, so later
// pushes must follow whatever block is current, not one remembered from before the call.
IrBinOp lower_binop(BinOp op) {
  switch (op) {
    case BinOp::Add: return IrBinOp::Add;
    case BinOp::Sub: return IrBinOp::Sub;
    case BinOp::Mul: return IrBinOp::Mul;
    case BinOp::Div: return IrBinOp::Div;
    case BinOp::Mod: return IrBinOp::Rem;
    case BinOp::Pow: return IrBinOp::Pow;
    case BinOp::Eq: return IrBinOp::Eq;
    case BinOp::Ne: return IrBinOp::Ne;
    case BinOp::Lt: return IrBinOp::Lt;
    case BinOp::Le: return IrBinOp::Le;
    case BinOp::Gt: return IrBinOp::Gt;
    case BinOp::Ge: return IrBinOp::Ge;
    case BinOp::And: return IrBinOp::And;
    case BinOp::Or: return IrBinOp::Or;
    case BinOp::Coalesce: return IrBinOp::Or;
    case BinOp::BitAnd: return IrBinOp::BitAnd;
    case BinOp::BitOr: return IrBinOp::BitOr;
    case BinOp::BitXor: return IrBinOp::BitXor;
    case BinOp::Shl: return IrBinOp::Shl;
    case BinOp::Shr: return IrBinOp::Shr;
    case BinOp::Range: return IrBinOp::Add;
    case BinOp::RangeInclusive: return IrBinOp::Add;
  }
  VEVEZ_UNREACHABLE("binary operator");
}

bool is_ordering(BinOp op) { return op == BinOp::Lt || op == BinOp::Le || op == BinOp::Gt || op == BinOp::Ge; }

}  // namespace

// The slot is written twice, first with the left value and then with the right. For `false && f()`
// the first store leaves false and control jumps past the right side, so the load in the after
// block yields false without running f.
Operand FnLowerer::lower_short_circuit(const BinaryExpr& e) {
  const LocalId slot = short_circuit_slot();
  const BlockId after = short_circuit_branch(e.op == BinOp::And, slot, lower_sub(*e.lhs));
  return short_circuit_join(slot, lower_sub(*e.rhs), after);
}

LocalId FnLowerer::short_circuit_slot() {
  LocalId r = new_temp(IrType::ptr(IrType::i1()));
  // The slot goes in the entry block, not the current one, so an operator inside a loop reuses one
  // slot instead of allocating on each pass.
  append_entry(Inst::StackAlloc{Place::of(r), IrType::i1()});
  return r;
}

// Stores the left operand and leaves the right one's block current.
BlockId FnLowerer::short_circuit_branch(bool is_and, LocalId slot, Operand lhs) {
  Operand value = coerce_to(std::move(lhs), IrType::i1());
  // This store must come before the branch: on the path that skips the right operand it is the one
  // value the join will load.
  push(Inst::Store{Place::of(slot), value});
  BlockId rhs_bb = new_block(is_and ? "and_rhs" : "or_rhs");
  BlockId after = new_block(is_and ? "and_after" : "or_after");
  // The two operators differ in which outcome still needs the right side: true for `and`, false
  // for `or`.
  if (is_and) {
    terminate(Terminator::Branch{value, rhs_bb, after});
  } else {
    terminate(Terminator::Branch{value, after, rhs_bb});
  }
  set_current(rhs_bb);
  return after;
}

// Expects the right operand to be lowered already. If that opened further blocks, the store goes
// into the last of them, which is the one that must jump to the after block.
Operand FnLowerer::short_circuit_join(LocalId slot, Operand rhs, BlockId after) {
  push(Inst::Store{Place::of(slot), coerce_to(std::move(rhs), IrType::i1())});
  jump_if_open(after);
  set_current(after);
  LocalId v = new_temp(IrType::i1());
  push(Inst::Load{Place::of(v), Place::of(slot), IrType::i1()});
  return Operand::use(v);
}

Operand FnLowerer::lower_binary(const BinaryExpr& e) {
  // A range has a meaning only as what a for loop walks.
  if (e.op == BinOp::Range || e.op == BinOp::RangeInclusive) return unsupported("ranges outside a for loop");
  if (e.op == BinOp::And || e.op == BinOp::Or) return lower_short_circuit(e);
  // The right side is handed over unlowered, so its code can be placed where the left value turns
  // out to be null.
  if (e.op == BinOp::Coalesce) return lower_null_coalesce(lower_sub(*e.lhs), *e.rhs);
  return lower_plain_binary(e);
}

Operand FnLowerer::lower_plain_binary(const BinaryExpr& e) {
  // Null tests are tried on the whole expression first; when one applies, the operands are not
  // lowered again here.
  if (std::optional<Operand> v = lower_any_null_test(e)) return *v;
  Operand lhs = lower_sub(*e.lhs);
  if (!is_struct_operand(lhs)) return emit_binary(e.op, std::move(lhs), lower_sub(*e.rhs));
  Operand rhs = lower_sub(*e.rhs);
  if (failed()) return void_value();
  if (std::optional<Operand> v = compare_structs(e.op, lhs, rhs)) return *v;
  return unsupported("operators on structs and runtime objects");
}

// Returns nothing, with no instruction emitted, unless the operator is a comparison and both sides
// are the same user struct; the caller then reports the refusal.
std::optional<Operand> FnLowerer::compare_structs(BinOp op, Operand lhs, Operand rhs) {
  const bool equality = op == BinOp::Eq || op == BinOp::Ne;
  if (!equality && op != BinOp::Lt && op != BinOp::Le && op != BinOp::Gt && op != BinOp::Ge) return std::nullopt;
  std::optional<std::string> s = user_struct_of(operand_type(lhs));
  if (!s || is_any_type(operand_type(lhs)) || user_struct_of(operand_type(rhs)) != s) return std::nullopt;
  // Two values of a struct compare field by field, in declaration order:
  // equal when every field is, else ordered by the first that differs.
  if (std::optional<std::string> refusal = module_.want_struct_order(*s, "comparisons of structs")) {
    return unsupported(*refusal);
  }
  // The generated function answers with a sign, and the operator is applied to that sign and zero.
  // For fields (1, 5) and (1, 7) the answer is negative, so `<` gives true and `>=` gives false.
  LocalId order = new_temp(IrType::i32());
  push(Inst::Call{Place::of(order), struct_order_fn_name(*s), {std::move(lhs), std::move(rhs)}, IrType::i32()});
  LocalId d = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(d), lower_binop(op), Operand::use(order),
                   Operand::constant(Const::int_(0), IrType::i32())});
  return Operand::use(d);
}

// Accepts a struct held directly or behind one pointer. Runtime objects can match too, which is
// why compare_structs checks for a user struct again.
bool FnLowerer::is_struct_operand(const Operand& v) const {
  const IrType t = operand_type(v);
  return t.is(IrTypeKind::Struct) || (t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct));
}

Operand FnLowerer::emit_binary(BinOp op, Operand lhs, Operand rhs) {
  const IrType t = operand_type(lhs);
  // Only a pointer can be the string type: numbers skip building one to compare with.
  if (t.is(IrTypeKind::Ptr) && t == IrType::str()) return emit_string_binary(op, std::move(lhs), std::move(rhs));
  IrBinOp o = lower_binop(op);
  LocalId d = new_temp(binop_result_type(o, t, operand_type(rhs)));
  push_arith(Place::of(d), o, std::move(lhs), std::move(rhs));
  return Operand::use(d);
}

Operand FnLowerer::emit_string_binary(BinOp op, Operand lhs, Operand rhs) {
  if (op == BinOp::Add) {
    // Concatenation yields a new string, so its temporary is marked to be freed; the comparison
    // results below are plain numbers and carry no drop.
    LocalId d = new_temp(IrType::str(), DropKind::Free);
    push(Inst::Call{Place::of(d), RuntimeFn::StrConcat, {lhs, rhs}, IrType::str()});
    return Operand::use(d);
  }
  if (op == BinOp::Eq || op == BinOp::Ne) {
    LocalId eq = new_temp(IrType::i1());
    push(Inst::Call{Place::of(eq), RuntimeFn::StrEq, {lhs, rhs}, IrType::i1()});
    if (op == BinOp::Eq) return Operand::use(eq);
    LocalId d = new_temp(IrType::i1());
    // Exclusive or with true flips the equality answer: 1 becomes 0 and 0 becomes 1.
    push(Inst::BinOp{Place::of(d), IrBinOp::BitXor, Operand::use(eq),
                     Operand::constant(Const::bool_(true), IrType::i1())});
    return Operand::use(d);
  }
  if (is_ordering(op)) {
    // Strings order by their contents: compare strcmp's result with zero.
    LocalId c = new_temp(IrType::i32());
    push(Inst::Call{Place::of(c), RuntimeFn::CStrcmp, {lhs, rhs}, IrType::i32()});
    LocalId d = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(d), lower_binop(op), Operand::use(c), Operand::constant(Const::int_(0), IrType::i32())});
    return Operand::use(d);
  }
  IrBinOp o = lower_binop(op);
  LocalId d = new_temp(binop_result_type(o, IrType::str(), operand_type(rhs)));
  push(Inst::BinOp{Place::of(d), o, std::move(lhs), std::move(rhs)});
  return Operand::use(d);
}

void FnLowerer::push_arith(Place dest, IrBinOp op, Operand lhs, Operand rhs) {
  // The check takes the operands by reference, so it must run before they are moved into the
  // instruction. It may leave a new block current, and the division then lands there, behind the
  // test.
  if (op == IrBinOp::Div || op == IrBinOp::Rem) emit_division_check(lhs, rhs);
  push(Inst::BinOp{std::move(dest), op, std::move(lhs), std::move(rhs)});
}

namespace {

// The value of an integer constant at the operation's type, read as the
// printed instruction reads its bits.
std::optional<Int128> constant_at(const Operand& v, uint32_t width, bool is_signed) {
  // No value means the operand is unknown at compile time, and the division check must then assume
  // the worst.
  if (!v.is_const() || v.constant().value.kind != ConstKind::Int) return std::nullopt;
  using U = unsigned __int128;
  // Shifting a 128-bit value by 128 is undefined, so the full width gets its mask separately.
  U mask = width >= 128 ? ~U(0) : (U(1) << width) - 1;
  U bits = static_cast<U>(v.constant().value.int_value) & mask;
  // Copies the sign bit upward. At width 8, a stored 255 reads as -1 when signed and stays 255
  // when unsigned.
  if (is_signed && width < 128 && ((bits >> (width - 1)) & 1)) bits |= ~mask;
  return static_cast<Int128>(bits);
}

}  // namespace

// Emits just the tests that constants cannot rule out. For signed operands, `x / 3` needs none,
// `10 / y` needs the zero test, and `x / -1` needs the overflow test.
void FnLowerer::emit_division_check(const Operand& lhs, const Operand& rhs) {
  const IrType t = promote_types(operand_type(lhs), operand_type(rhs));
  if (!is_integer_type(t)) return;  // a float division has a defined result
  const uint32_t width = int_bit_width(t);
  const bool is_signed = is_signed_type(t);
  const std::optional<Int128> divisor = constant_at(rhs, width, is_signed);
  // Width 8 gives -128. At 128 bits the shift is done unsigned, since the signed form would
  // overflow.
  const Int128 min = width >= 128 ? static_cast<Int128>(static_cast<unsigned __int128>(1) << 127)
                                  : -(static_cast<Int128>(1) << (width - 1));
  const std::optional<Int128> dividend = constant_at(lhs, width, is_signed);
  const bool may_be_zero = !divisor || *divisor == 0;
  const bool may_overflow = is_signed && (!divisor || *divisor == -1) && (!dividend || *dividend == min);
  const Operand where = Operand::constant(Const::str(std::string(source_fn_name(body_.name))), IrType::str());
  // Splits the current block on the condition and leaves the passing block current, so a second
  // test chains after the first. The failing block also jumps there, which gives it a terminator.
  auto fail_if = [&](Operand cond, std::string_view label, const char* why) {
    BlockId fail = new_block(label);
    BlockId pass = new_block("div_ok");
    terminate(Terminator::Branch{std::move(cond), fail, pass});
    set_current(fail);
    push(Inst::Call{
        std::nullopt, RuntimeFn::DivFail, {Operand::constant(Const::str(why), IrType::str()), where}, IrType::void_()});
    terminate(Terminator::Jump{pass});
    set_current(pass);
  };
  if (may_be_zero) {
    LocalId zero = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(zero), IrBinOp::Eq, rhs, Operand::constant(Const::int_(0), t)});
    fail_if(Operand::use(zero), "div_zero", "division by zero");
  }
  if (may_overflow) {
    LocalId smallest = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(smallest), IrBinOp::Eq, lhs, Operand::constant(Const::int_(min), t)});
    LocalId minus_one = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(minus_one), IrBinOp::Eq, rhs, Operand::constant(Const::int_(-1), t)});
    LocalId both = new_temp(IrType::i1());
    // Overflow needs both facts at once: for 8 bits, -128 divided by -1 would be 128, past the
    // largest value 127. Both comparisons are free of side effects, so a bitwise and avoids
    // another branch.
    push(Inst::BinOp{Place::of(both), IrBinOp::BitAnd, Operand::use(smallest), Operand::use(minus_one)});
    fail_if(Operand::use(both), "div_overflow", "division overflow: the smallest value divided by -1");
  }
}

}  // namespace vevez::ir
