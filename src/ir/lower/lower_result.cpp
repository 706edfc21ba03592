// Results and optionals: Ok and Err values, `?` on a Result, and `??`.
// A Result carries its payload at the payload's own width; which entry point
// makes or reads it follows the type of the Result in question, known from
// the declared type of the callee or variable that holds it.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

enum class PayloadWidth { Int, Long, Double, Text, Pointer };

PayloadWidth width_of(const IrType& t) {
  if (t == IrType::str()) return PayloadWidth::Text;
  if (t.is(IrTypeKind::I64) || t.is(IrTypeKind::U64)) return PayloadWidth::Long;
  if (is_float_type(t)) return PayloadWidth::Double;
  if (t.is(IrTypeKind::Ptr) || t.is(IrTypeKind::Array)) return PayloadWidth::Pointer;
  return PayloadWidth::Int;
}

// The runtime's carrier type for a payload width.
IrType carrier_of(PayloadWidth w) {
  switch (w) {
    case PayloadWidth::Int: return IrType::i32();
    case PayloadWidth::Long: return IrType::i64();
    case PayloadWidth::Double: return IrType::f64();
    case PayloadWidth::Text: return IrType::str();
    case PayloadWidth::Pointer: return IrType::ptr(IrType::void_());
  }
  VEVEZ_UNREACHABLE("payload width");
}

// The runtime's Ok maker and payload reader of a width.
std::pair<RuntimeFn, RuntimeFn> ok_fns(PayloadWidth w) {
  switch (w) {
    case PayloadWidth::Int: return {RuntimeFn::OkI, RuntimeFn::UnwrapI};
    case PayloadWidth::Long: return {RuntimeFn::OkL, RuntimeFn::UnwrapL};
    case PayloadWidth::Double: return {RuntimeFn::OkD, RuntimeFn::UnwrapD};
    case PayloadWidth::Text: return {RuntimeFn::OkS, RuntimeFn::UnwrapS};
    case PayloadWidth::Pointer: return {RuntimeFn::OkP, RuntimeFn::UnwrapP};
  }
  VEVEZ_UNREACHABLE("payload width");
}

// The runtime's codes for what a result record owns (vesk_result.c).
enum OwnedKind : int32_t {
  kOwnedData = 1,
  kOwnedTexts = 2,
  kOwnedStructs = 3,
  kOwnedRows = 4,
  kOwnedEnums = 5,
  kOwnedEnum = 6,
  kOwnedJson = 7,
  kOwnedMapSS = 8,
  kOwnedMapSI = 9,
  kOwnedAny = 10,
  kOwnedMapSP = 11,
  kOwnedMapBoxed = 12,
  kOwnedNested = 13,
  kOwnedNestedTexts = 14,
  kOwnedAnys = 15,
  kOwnedNestedAnys = 16,
};

// A payload the record owns a copy of (a collection, an enum, a Json
// handle): the runtime's kind code, the element size of an array of scalars,
// its copy (of one row, for arrays of arrays) and release, the struct of an
// array of structs or of rows, and the drop kind of a copy read back.
struct OwnedPayload {
  int32_t kind;
  int64_t elem_size;
  RuntimeFn copy;
  RuntimeFn release;
  std::optional<std::string> elem_struct;
  std::optional<DropKind> drop;
};

bool is_program_struct(const IrType& t) {
  return t.is(IrTypeKind::Struct) && t.name != kAny && !t.name.starts_with("__");
}

std::optional<OwnedPayload> owned_payload(const IrType& t) {
  if (t.is(IrTypeKind::Array) && !t.len && is_any_type(t.elem())) {
    return OwnedPayload{kOwnedAnys, 0, RuntimeFn::AnyArrayDup, RuntimeFn::AnyArrayFree, {}, DropKind::ArrayFreeStructs};
  }
  if (t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Array) && !t.pointee().len &&
      is_any_type(t.pointee().elem())) {
    return OwnedPayload{kOwnedNestedAnys,          0, RuntimeFn::AnyArrayDupNested, RuntimeFn::AnyArrayFreeNested, {},
                        DropKind::ArrayFreeStructs};
  }
  if (t.is(IrTypeKind::Array) && !t.len && is_program_struct(t.elem())) {
    return OwnedPayload{kOwnedStructs,
                        0,
                        RuntimeFn::ArrayDupStructs,
                        RuntimeFn::ArrayFreeStructs,
                        t.elem().name,
                        DropKind::ArrayFreeStructs};
  }
  if (!t.is(IrTypeKind::Ptr)) return std::nullopt;
  const IrType& u = t.pointee();
  if (u.is(IrTypeKind::Struct)) {
    if (u.name == kJson)
      return OwnedPayload{kOwnedJson, 0, RuntimeFn::JsonRetain, RuntimeFn::JsonFree, {}, DropKind::JsonFree};
    if (u.name == kEnum)
      return OwnedPayload{kOwnedEnum, 0, RuntimeFn::EnumDup, RuntimeFn::EnumFree, {}, DropKind::EnumFree};
    if (u.name == kMapSS)
      return OwnedPayload{kOwnedMapSS, 0, RuntimeFn::MapSsDup, RuntimeFn::MapSsFree, {}, DropKind::MapSsFree};
    if (u.name == kMapSI)
      return OwnedPayload{kOwnedMapSI, 0, RuntimeFn::MapSiDup, RuntimeFn::MapSiFree, {}, DropKind::MapSiFree};
    if (is_map_type(t) && map_kind(t) == MapKind::SP) {
      if (boxed_map_value(t)) {
        return OwnedPayload{kOwnedMapBoxed, 0, RuntimeFn::MapAnyDup, RuntimeFn::MapSpFree, {}, DropKind::MapSpFree};
      }
      // A map of a program's structs copies each with its clone; the map
      // releases them with the drop it was made with.
      std::optional<std::string> v = map_value_type_name(t);
      if (!v || !is_program_struct(IrType::struct_(*v))) return std::nullopt;
      return OwnedPayload{kOwnedMapSP, 0, RuntimeFn::MapSpDupWith, RuntimeFn::MapSpFree, *v, DropKind::MapSpFree};
    }
    // Read back into a record of the function's own (see unwrap_ok).
    if (u.name == kAny)
      return OwnedPayload{kOwnedAny, 0, RuntimeFn::AnyHeapCopy, RuntimeFn::AnyHeapFree, {}, DropKind::Free};
    return std::nullopt;
  }
  if (u.is(IrTypeKind::Array) && !u.len && is_program_struct(u.elem())) {
    return OwnedPayload{
        kOwnedRows, 0, RuntimeFn::ArrayDupRows, RuntimeFn::ArrayFreeRows, u.elem().name, DropKind::ArrayFreeStructs};
  }
  if (u.is(IrTypeKind::Ptr)) {
    if (u == IrType::str()) {
      return OwnedPayload{kOwnedTexts, 0, RuntimeFn::ArrayDupPtr, RuntimeFn::ArrayFreePtr, {}, DropKind::ArrayFreePtr};
    }
    if (u.pointee().is(IrTypeKind::Struct) && u.pointee().name == kEnum) {
      return OwnedPayload{
          kOwnedEnums, 0, RuntimeFn::ArrayDupEnums, RuntimeFn::ArrayFreeEnums, {}, DropKind::ArrayFreeStructs};
    }
    if (u.pointee() == IrType::str()) {
      return OwnedPayload{kOwnedNestedTexts,           0, RuntimeFn::ArrayDupPtr, RuntimeFn::ArrayFreeNestedPtr, {},
                          DropKind::ArrayFreeNestedPtr};
    }
    const IrType& e = u.pointee();
    std::optional<uint64_t> size = is_scalar_type(e) && !e.is(IrTypeKind::I8) ? size_of(e) : std::nullopt;
    if (!size) return std::nullopt;
    return OwnedPayload{kOwnedNested, static_cast<int64_t>(*size), RuntimeFn::ArrayDupData, RuntimeFn::ArrayFreeNested,
                        {},           DropKind::ArrayFreeNested};
  }
  if (!is_scalar_type(u) || u.is(IrTypeKind::I8)) return std::nullopt;
  std::optional<uint64_t> size = size_of(u);
  if (!size) return std::nullopt;
  return OwnedPayload{kOwnedData, static_cast<int64_t>(*size), RuntimeFn::ArrayDupData, RuntimeFn::ArrayFreeData,
                      {},         DropKind::ArrayFreeData};
}

Operand fn_or_null(const std::optional<std::string>& name) {
  if (!name) return Operand::constant(Const::null(), IrType::str());
  return Operand::constant(Const::fun_ptr(*name), IrType::str());
}

}  // namespace

std::optional<IrType> ModuleLowerer::result_payload_type(const TypeExpr& te) const {
  if (te.kind != TypeExprKind::Result) return std::nullopt;
  return value_type(resolved_annotation_type(te.result_value()));
}

std::optional<IrType> FnLowerer::result_payload_of(const Expr& e) const {
  const Type& t = module_.facts.type_of(e);
  if (!t.is(Type::Result) || t.ok().is_unknown()) return std::nullopt;
  return value_type(module_.resolved_type(t.ok()));
}

Operand FnLowerer::lower_ok(const Expr& call, const Expr& arg) {
  // The payload type of the Result being made: the value's as the checker
  // typed it; for a value of no type of its own (`null`), that of the Result
  // its place makes, else the enclosing function's result, else the value's own.
  std::optional<IrType> payload;
  if (const Type& t = module_.facts.type_of(arg); !t.is_unknown()) payload = value_type(module_.resolved_type(t));
  if (!payload) {
    const Type* placed = module_.facts.placed_type_of(call);
    if (placed && placed->is(Type::Result) && !placed->ok().is_unknown()) {
      payload = value_type(module_.resolved_type(placed->ok()));
    }
  }
  if (!payload && ret_annotation_) payload = module_.result_payload_type(*ret_annotation_);
  Operand v = lower_sub(arg);
  if (failed()) return void_value();
  IrType pt = payload ? *payload : operand_type(v);
  if (pt.is(IrTypeKind::Void)) pt = IrType::i32();
  v = coerce_to(std::move(v), pt);
  PayloadWidth w = width_of(pt);
  if (w == PayloadWidth::Pointer) {
    if (std::optional<std::string> s = user_struct_of(pt)) {
      // The Result owns a heap copy of the struct.
      LocalId h = new_temp(IrType::ptr(IrType::struct_(*s)));
      push(Inst::Alloc{Place::of(h), IrType::struct_(*s)});
      emit_struct_copy(Place::of(h), v, *s);
      // The record takes the copy over, with what copies and releases it.
      LocalId r = new_temp(result_ptr_type());
      push(Inst::Call{Place::of(r),
                      RuntimeFn::OkStruct,
                      {Operand::use(h), Operand::constant(Const::fun_ptr("__vesk_clone_" + *s), IrType::str()),
                       Operand::constant(Const::fun_ptr(drop_fn_name(*s)), IrType::str())},
                      result_ptr_type()});
      return Operand::use(r);
    }
    if (std::optional<OwnedPayload> o = owned_payload(pt)) {
      // The record keeps a copy of its own, released with it: the value
      // stays its owner's, and what unwraps it gets a copy in turn.
      std::optional<std::string> clone;
      std::optional<std::string> drop;
      if (o->elem_struct) {
        clone = "__vesk_clone_" + *o->elem_struct;
        // A map of structs releases them with its own drop.
        if (o->kind != kOwnedMapSP) drop = drop_fn_name(*o->elem_struct);
      }
      LocalId r = new_temp(result_ptr_type());
      push(Inst::Call{
          Place::of(r),
          RuntimeFn::OkOwned,
          {std::move(v), Operand::constant(Const::int_(o->kind), IrType::i32()),
           Operand::constant(Const::int_(o->elem_size), IrType::i64()), fn_or_null(std::string(runtime_name(o->copy))),
           fn_or_null(std::string(runtime_name(o->release))), fn_or_null(clone), fn_or_null(drop)},
          result_ptr_type()});
      return Operand::use(r);
    }
  } else {
    v = coerce_to(std::move(v), carrier_of(w));
  }
  LocalId r = new_temp(result_ptr_type());
  push(Inst::Call{Place::of(r), ok_fns(w).first, {std::move(v)}, result_ptr_type()});
  return Operand::use(r);
}

Operand FnLowerer::lower_err(const Expr& arg) {
  Operand v = lower_sub(arg);
  if (failed()) return void_value();
  if (is_json_type(operand_type(v))) {
    // The record carries its error as text: a Json error is its JSON text,
    // never the address of its node.
    v = call_runtime_owned(IrType::str(), DropKind::Free, RuntimeFn::JsonStringify, {std::move(v)});
  } else if (operand_type(v) != IrType::str()) {
    v = to_string_value(std::move(v), arg);
  }
  LocalId r = new_temp(result_ptr_type());
  push(Inst::Call{Place::of(r), RuntimeFn::ErrS, {std::move(v)}, result_ptr_type()});
  return Operand::use(r);
}

Operand FnLowerer::lower_try(const TryExpr& e) {
  Operand r = lower_sub(*e.operand);
  if (failed()) return void_value();
  if (operand_type(r) != result_ptr_type()) return unsupported("`?` on values that are not results");
  IrType pt = result_payload_of(*e.operand).value_or(IrType::i32());
  // Branches on whether r holds an Ok; the Err side becomes the current block.
  auto split_on_ok = [&] {
    LocalId s = new_temp(IrType::i32());
    push(Inst::Call{Place::of(s), RuntimeFn::IsOk, {r}, IrType::i32()});
    LocalId c = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(c), IrBinOp::Ne, Operand::use(s), Operand::constant(Const::int_(0), IrType::i32())});
    BlockId ok = new_block("try_ok");
    BlockId err = new_block("try_err");
    terminate(Terminator::Branch{Operand::use(c), ok, err});
    set_current(err);
    return ok;
  };
  // Where the function itself returns a Result the error goes back to the
  // caller; elsewhere the unwrap below ends the program with the error.
  if (body_.ret == result_ptr_type()) {
    BlockId ok = split_on_ok();
    // Every path hands the caller a record of its own: a parameter's stays
    // with the caller that lent it, so the error goes back as a copy.
    Operand back = r;
    if (r.is_use() && r.place().is_local() && is_param(r.place().local)) {
      back = call_runtime_owned(result_ptr_type(), DropKind::ResultFree, RuntimeFn::ResultDup, {r});
    }
    terminate(Terminator::Return{std::move(back)});
    set_current(ok);
  } else if (module_.test_mode && body_.name.starts_with("__vesk_test_")) {
    // Inside a test the Err fails that test with its place and text, and the
    // harness goes on to the next test.
    BlockId ok = split_on_ok();
    Operand where = Operand::constant(Const::str(module_.location_text(e.operand->span)), IrType::str());
    LocalId text = new_temp(IrType::str());
    push(Inst::Call{Place::of(text), RuntimeFn::UnwrapErr, {r}, IrType::str()});
    push(Inst::Call{std::nullopt, RuntimeFn::TestTryFailed, {std::move(where), Operand::use(text)}, IrType::void_()});
    terminate(Terminator::Return{std::nullopt});
    set_current(ok);
  }
  return unwrap_ok(r, pt);
}

Operand FnLowerer::unwrap_ok(const Operand& r, const IrType& payload) {
  PayloadWidth w = width_of(payload);
  if (std::optional<OwnedPayload> o = w == PayloadWidth::Pointer ? owned_payload(payload) : std::nullopt) {
    // A copy of the caller's own: the record keeps its payload.
    if (is_any_type(payload)) {
      // An any-value moves into a record of the function's own, released at
      // the returns like any other any-value variable's.
      LocalId h = new_temp(payload);
      push(Inst::Call{Place::of(h), RuntimeFn::UnwrapOwned, {r}, payload});
      LocalId w = new_temp(payload);
      append_entry(Inst::StackAlloc{Place::of(w), IrType::struct_(std::string(kAny))});
      push(Inst::Call{std::nullopt, RuntimeFn::AnyAssign, {Operand::use(w), Operand::use(h)}, IrType::void_()});
      push(Inst::Call{std::nullopt, RuntimeFn::AnyHeapFree, {Operand::use(h)}, IrType::void_()});
      return Operand::use(w);
    }
    LocalId c = new_temp(payload, o->drop);
    push(Inst::Call{Place::of(c), RuntimeFn::UnwrapOwned, {r}, payload});
    // A variable takes the copy as it is, as it takes a new array.
    if (is_array_type(payload)) fresh_arrays_.insert(c.index);
    return Operand::use(c);
  }
  IrType carrier = w == PayloadWidth::Pointer ? payload : carrier_of(w);
  LocalId v = new_temp(carrier);
  push(Inst::Call{Place::of(v), ok_fns(w).second, {r}, carrier});
  if (std::optional<std::string> s = user_struct_of(payload); s && w == PayloadWidth::Pointer) {
    // The record releases its struct with itself: the answer is a copy of
    // its own, a struct value like a literal's, so that whatever keeps it
    // copies it and no reference into the record outlives the record.
    LocalId copy = new_temp(IrType::ptr(IrType::struct_(*s)));
    append_entry(Inst::StackAlloc{Place::of(copy), IrType::struct_(*s)});
    // Inside a loop the slot still holds the previous round's copy.
    emit_drop_call(Place::of(copy), *s);
    emit_struct_copy(Place::of(copy), Operand::use(v), *s);
    return Operand::use(copy);
  }
  // A text is copied out as well: the record may be replaced or released
  // while the answer is still read.
  if (payload == IrType::str()) return dup_string(Operand::use(v));
  Operand out = Operand::use(v);
  if (carrier != payload) out = coerce_to(std::move(out), payload);
  return out;
}

Operand FnLowerer::unwrap_err(const Operand& r) {
  LocalId v = new_temp(IrType::str());
  push(Inst::Call{Place::of(v), RuntimeFn::UnwrapErr, {r}, IrType::str()});
  // The bound error is a text of its own: the record may be replaced or
  // released while it is still read.
  return dup_string(Operand::use(v));
}

// The result of `a ?? b` for pointer values lends whichever side it picks,
// as a read of that side would: it joins in a Phi, since a store into a slot
// would count as giving the side away.
Operand FnLowerer::coalesce_pointers(Operand lhs, Operand rhs, const IrType& result, BlockId val_b, BlockId after) {
  std::vector<std::pair<BlockId, Operand>> incomings;
  if (body_.block(current_block()).terminator.is_open()) {
    incomings.emplace_back(current_block(), std::move(rhs));
    terminate(Terminator::Jump{after});
  }
  set_current(val_b);
  incomings.emplace_back(val_b, std::move(lhs));
  terminate(Terminator::Jump{after});
  set_current(after);
  LocalId v = new_temp(result);
  push(Inst::Phi{Place::of(v), result, std::move(incomings)});
  return Operand::use(v);
}

Operand FnLowerer::share_optional_cell(Operand v) {
  if (!v.is_use() || !v.place().is_local()) return v;
  IrType t = operand_type(v);
  std::optional<std::string> st = t.is(IrTypeKind::Ptr) ? user_struct_of(t) : std::nullopt;
  // An optional struct variable owns its struct: one of another owner (a
  // variable, a field, a parameter) is copied, a fresh one adopted.
  if (st) return own_optional_struct(std::move(v), *st);
  if (!t.is(IrTypeKind::Ptr) || t == IrType::str() || !is_scalar_type(t.pointee())) return v;
  // The value of another variable gets a cell of its own: the one it came
  // from is released with that variable while this one may still be read.
  // Other values (a place inside a struct, a call's answer) stay shared.
  const LocalId from = v.place().local;
  const Block& here = body_.block(current_block());
  const Inst::Load* load = nullptr;
  // The read is among the block's last instructions (the slot of the new
  // variable may follow it).
  for (size_t i = here.insts.size(); i-- > 0 && here.insts.size() - i <= 4;) {
    const Place* d = here.insts[i].dest();
    if (d && d->is_local() && d->local == from) {
      load = here.insts[i].get_if<Inst::Load>();
      break;
    }
  }
  const bool of_variable =
      load && load->src_ptr.is_local() && body_.local(load->src_ptr.local).name && !is_param(load->src_ptr.local);
  if (!of_variable) {
    LocalId shared = new_temp(t);
    push(Inst::Cast{Place::of(shared), std::move(v), t});
    return Operand::use(shared);
  }
  LocalId copy = new_temp(t);
  push(Inst::Call{Place::of(copy),
                  RuntimeFn::CellDup,
                  {std::move(v), Operand::constant(Const::int_(static_cast<Int128>(size_of(t.pointee()).value_or(8))),
                                                   IrType::i64())},
                  t});
  return Operand::use(copy);
}

Operand FnLowerer::lower_null_coalesce(Operand lhs, const Expr& rhs) {
  IrType t = operand_type(lhs);
  if (!t.is(IrTypeKind::Ptr)) {
    // A value that cannot be null: the right side is evaluated and discarded.
    (void)lower_sub(rhs);
    return lhs;
  }
  // An optional scalar is a pointer to its value; the result is the value.
  bool scalar = t != IrType::str() && is_scalar_type(t.pointee());
  IrType result = scalar ? t.pointee() : t;
  // A struct either way (`find() ?? P {...}`): the side taken is copied into
  // a struct of the expression's own, so a call's answer is only read.
  std::optional<std::string> st = scalar ? std::nullopt : user_struct_of(result);
  std::optional<Operand> own;
  if (st && !is_optional_expr(rhs)) own = sret_slot(*st);
  LocalId z = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(z), IrBinOp::Eq, lhs, Operand::constant(Const::null(), t)});
  BlockId null_b = new_block("nc_null");
  BlockId val_b = new_block("nc_val");
  BlockId after = new_block("nc_after");
  terminate(Terminator::Branch{Operand::use(z), null_b, val_b});

  set_current(null_b);
  Operand b = lower_sub(rhs);
  if (failed()) return void_value();
  if (b.is_const() && b.constant().value.kind == ConstKind::Null) b = Operand::constant(Const::null(), result);
  b = coerce_to(std::move(b), result);
  if (own) {
    emit_struct_copy(own->place(), b, *st);
    jump_if_open(after);
    set_current(val_b);
    emit_struct_copy(own->place(), lhs, *st);
    terminate(Terminator::Jump{after});
    set_current(after);
    return *own;
  }
  if (!scalar) {
    Operand joined = coalesce_pointers(std::move(lhs), std::move(b), result, val_b, after);
    // Two optional structs (`find(a) ?? find(b)`): the join owns the side it
    // picks, so it is released where it is only read and adopted where it is kept.
    if (!st) return joined;
    return own_joined_sides(current_block(), body_.block(current_block()).insts.size() - 1, *st);
  }
  LocalId r = new_temp(IrType::ptr(result));
  append_entry(Inst::StackAlloc{Place::of(r), result});
  push(Inst::Store{Place::of(r), std::move(b)});
  jump_if_open(after);

  set_current(val_b);
  LocalId x = new_temp(result);
  push(Inst::Load{Place::of(x), lhs.is_use() ? lhs.place() : Place::of(new_temp(t)), result});
  push(Inst::Store{Place::of(r), Operand::use(x)});
  terminate(Terminator::Jump{after});

  set_current(after);
  LocalId v = new_temp(result);
  push(Inst::Load{Place::of(v), Place::of(r), result});
  return Operand::use(v);
}

}  // namespace vevez::ir
