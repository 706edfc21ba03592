// Any-values: boxing into a record, reading it back, its tag, `is` tests, and
// variables of type any (a record in the frame that assignments copy into).

#include <string>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/lower/type_map.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

IrType any_ptr() { return IrType::ptr(IrType::struct_(std::string(kAny))); }

}  // namespace

// Returns the address of a record in the frame that holds the value; an any-value passes through
// as it is, without a copy. The record belongs to the boxing site, which refills it on its next
// run, so whoever keeps the value must copy it out, as assign_any does.
Operand FnLowerer::box_any(Operand value) {
  IrType s = operand_type(value);
  if (is_any_type(s)) return value;
  if (s.is(IrTypeKind::I128) || s.is(IrTypeKind::U128)) {
    // The runtime keeps the high word beside the record's 64-bit integer.
    LocalId w = new_temp(any_ptr());
    append_entry(Inst::StackAlloc{Place::of(w), IrType::struct_(std::string(kAny))});
    push(Inst::Call{std::nullopt, RuntimeFn::AnyClear, {Operand::use(w)}, IrType::void_()});
    // Both 128-bit types travel as the same bits, so a flag carries the signedness: 1 for U128, 0
    // for I128.
    Operand is_unsigned = Operand::constant(Const::int_(s.is(IrTypeKind::U128) ? 1 : 0), IrType::i32());
    push(Inst::Call{
        std::nullopt, RuntimeFn::AnySetW128, {Operand::use(w), std::move(value), is_unsigned}, IrType::void_()});
    return Operand::use(w);
  }
  // A null literal is tag 0 whatever type its operand carries. A null typed as a string thus never
  // reaches the string copy below.
  bool is_null = value.is_const() && value.constant().value.kind == ConstKind::Null;
  int32_t tag = is_null ? 0 : any_tag_code(s);
  LocalId w = new_temp(any_ptr());
  append_entry(Inst::StackAlloc{Place::of(w), IrType::struct_(std::string(kAny))});
  // A boxing site in a loop refills its record: what it held is released first.
  push(Inst::Call{std::nullopt, RuntimeFn::AnyClear, {Operand::use(w)}, IrType::void_()});
  // In the record's field order: tag, integer, float, text, bytes. At most one payload is replaced
  // below; the others are stored as zero or null, so nothing from an earlier fill stays behind.
  Operand fields[5] = {
      Operand::constant(Const::int_(tag), IrType::i32()), Operand::constant(Const::int_(0), IrType::i64()),
      Operand::constant(Const::float_(0), IrType::f64()), Operand::constant(Const::null(), IrType::str()),
      Operand::constant(Const::null(), IrType::ptr(IrType::u8()))};
  // Tags 1 to 3 share the 64-bit integer field, and the tag alone tells them apart.
  if (tag >= 1 && tag <= 3) {
    fields[1] = coerce_to(std::move(value), IrType::i64());
  } else if (tag == 4) {
    fields[2] = coerce_to(std::move(value), IrType::f64());
  } else if (tag == 5) {
    // The record needs a text of its own: clearing it releases what it holds, which must not be
    // the source's string.
    LocalId c = new_temp(IrType::str());
    push(Inst::Call{Place::of(c), RuntimeFn::StrDup, {std::move(value)}, IrType::str()});
    fields[3] = Operand::use(c);
  } else if (tag == 6) {
    IrType bytes = IrType::ptr(IrType::u8());
    LocalId c = new_temp(bytes);
    push(Inst::Call{Place::of(c),
                    RuntimeFn::ArrayDupData,
                    {std::move(value), Operand::constant(Const::int_(1), IrType::i64())},
                    bytes});
    fields[4] = Operand::use(c);
  }
  // The field types come from the module's layout of the record, which must be registered by now
  // and list its five fields in the order used above.
  const StructFields* layout = module_.module.structs.find(std::string(kAny));
  for (uint32_t i = 0; i < 5; ++i) {
    IrType ft = (*layout)[i].second;
    LocalId f = new_temp(IrType::ptr(ft));
    push(Inst::GepField{Place::of(f), Place::of(w), std::string(kAny), i, ft});
    push(Inst::Store{Place::of(f), std::move(fields[i])});
  }
  return Operand::use(w);
}

// The target picks the accessor, and r is the type that accessor returns; where the two differ,
// the result is converted at the end. For an I32 target the runtime returns an I64, which is then
// coerced to I32. The 128-bit case is tested before the general integer one, which reads only 64
// bits.
Operand FnLowerer::unbox_any(Operand value, const IrType& target) {
  RuntimeFn accessor;
  IrType r;
  if (target.is(IrTypeKind::I1)) {
    accessor = RuntimeFn::AnyAsBool;
    r = IrType::i32();
  } else if (int_bit_width(target) == 128) {
    accessor = RuntimeFn::AnyAsW128;
    r = IrType::i128();
  } else if (is_integer_type(target)) {
    accessor = RuntimeFn::AnyAsI64;
    r = IrType::i64();
  } else if (is_float_type(target)) {
    accessor = RuntimeFn::AnyAsF64;
    r = IrType::f64();
  } else if (target == IrType::str()) {
    accessor = RuntimeFn::AnyAsStr;
    r = IrType::str();
  } else if (target == IrType::ptr(IrType::u8())) {
    accessor = RuntimeFn::AnyAsBytes;
    r = target;
  } else {
    return Operand::constant(Const::undef(), target);
  }
  // The text of a value is a new string; the bytes are lent.
  std::optional<DropKind> drop;
  if (r == IrType::str()) drop = DropKind::Free;
  LocalId g = new_temp(r, drop);
  push(Inst::Call{Place::of(g), accessor, {std::move(value)}, r});
  if (r == target) return Operand::use(g);
  // The runtime gives a bool as an I32; comparing it with 0 makes the I1 the target asks for.
  if (target.is(IrTypeKind::I1)) {
    LocalId b = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(b), IrBinOp::Ne, Operand::use(g), Operand::constant(Const::int_(0), IrType::i32())});
    return Operand::use(b);
  }
  return coerce_to(Operand::use(g), target);
}

Operand FnLowerer::load_any_tag(const Operand& value) {
  // Through the runtime, so that a null record (a missing map entry) is the
  // null value, tag 0, instead of a crash.
  LocalId t = new_temp(IrType::i32());
  push(Inst::Call{Place::of(t), RuntimeFn::AnyTag, {value}, IrType::i32()});
  return Operand::use(t);
}

Operand FnLowerer::lower_type_test(const TypeTestExpr& e) {
  Operand v = lower_sub(*e.operand);
  IrType t = module_.written_ir_type(e.ty);
  IrType s = operand_type(v);
  // Without an any-value the answer is known now, from the IR types alone. The operand has been
  // lowered already, so its side effects still happen.
  if (!is_any_type(s)) return Operand::constant(Const::bool_(s == t), IrType::i1());
  Operand tag = load_any_tag(v);
  LocalId d = new_temp(IrType::i1());
  // Compares tag codes, not types: two types that share a code get the same answer.
  push(Inst::BinOp{Place::of(d), IrBinOp::Eq, std::move(tag),
                   Operand::constant(Const::int_(any_tag_code(t)), IrType::i32())});
  return Operand::use(d);
}

std::optional<Operand> FnLowerer::lower_any_null_test(const BinaryExpr& e) {
  // Only a null literal on the right is handled. The refusal comes before anything is lowered, so
  // the caller can lower the whole expression itself without evaluating an operand twice.
  if ((e.op != BinOp::Eq && e.op != BinOp::Ne) || !e.rhs->is<NullExpr>()) return std::nullopt;
  Operand lhs = lower_sub(*e.lhs);
  IrType t = operand_type(lhs);
  if (!is_any_type(t)) {
    // Not an any-value: compare with null as the operator does for pointers.
    LocalId d = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(d), e.op == BinOp::Eq ? IrBinOp::Eq : IrBinOp::Ne, std::move(lhs),
                     Operand::constant(Const::null(), t)});
    return Operand::use(d);
  }
  // The tag is compared, not the address: a record that holds null still has an address of its
  // own. So x != null becomes tag != 0.
  Operand tag = load_any_tag(lhs);
  LocalId d = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(d), e.op == BinOp::Eq ? IrBinOp::Eq : IrBinOp::Ne, std::move(tag),
                   Operand::constant(Const::int_(0), IrType::i32())});
  return Operand::use(d);
}

void FnLowerer::lower_any_var_decl(const VarDeclStmt& d) {
  std::optional<Operand> v;
  // Lowered before the name is declared, so that the same name inside the initialiser still means
  // an outer variable.
  if (d.init) v = box_any(lower_sub(*d.init));
  LocalId slot = declare_var(d.name, IrType::struct_(std::string(kAny)), d.is_const ? 0 : 1);
  // Copied into the variable's own record, since the boxed one may be another variable's or be
  // refilled later. Without an initialiser no assignment is emitted.
  if (v) push(Inst::Call{std::nullopt, RuntimeFn::AnyAssign, {Operand::use(slot), std::move(*v)}, IrType::void_()});
}

// The slot holds the address of an existing record, which is written through and not replaced;
// array elements are assigned this way too.
void FnLowerer::assign_any(const Place& slot, Operand value) {
  Operand boxed = box_any(std::move(value));
  push(Inst::Call{std::nullopt, RuntimeFn::AnyAssign, {Operand::use(slot), std::move(boxed)}, IrType::void_()});
}

}  // namespace vevez::ir
