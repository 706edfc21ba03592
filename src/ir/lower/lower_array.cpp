// Array values: new empty arrays, array literals, element reads and writes
// with their bounds check, copies of borrowed arrays, the printed form and
// for-in loops over arrays.
//
// An array value points at element 0; the signed 64-bit count sits in the 8
// bytes before it, at the start of one heap block. Scalars are stored at their
// own width (bools as one byte), strings, nested arrays and struct values as
// pointers. Arrays behave as values: a declaration, an assignment or a return
// that reads an array some other variable owns stores a copy (strings are
// copied too, nested arrays one level deep). Element writes through an array
// parameter reach the caller's array; a push onto a parameter works on the
// callee's own copy. Raw pointers (`ptr<T>`) have no count header and are
// indexed without a bounds check.

#include <string>
#include <utility>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/fn_symbols.h"
#include "ir/lower/type_map.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_user_struct_name(const std::string& n) { return !n.starts_with("__"); }

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

// The release of an array by its element type.
DropKind array_drop_kind(const IrType& elem) {
  // Inner any-value arrays are released one by one (see lower_any_array.cpp),
  // rows of structs with their structs (lower_struct_rows.cpp).
  if (FnLowerer::is_any_array_type(elem)) return DropKind::ArrayFreeStructs;
  if (elem.is(IrTypeKind::Array) && !elem.len && elem.elem().is(IrTypeKind::Struct) &&
      is_user_struct_name(elem.elem().name)) {
    return DropKind::ArrayFreeStructs;
  }
  if (!elem.is(IrTypeKind::Ptr)) return DropKind::ArrayFreeData;
  if (elem == IrType::str()) return DropKind::ArrayFreePtr;
  // Handles are released one by one, through their box (value_boxes.h).
  if (is_boxed_element(elem)) return DropKind::ArrayFreeStructs;
  const IrType& inner = elem.pointee();
  if (inner.is(IrTypeKind::Struct)) {
    if (inner.name == kClosure) return DropKind::ArrayFreeClosures;
    // Enum records are released one by one (see lower_enum_array.cpp).
    if (inner.name == kEnum) return DropKind::ArrayFreeStructs;
    return is_user_struct_name(inner.name) ? DropKind::ArrayFreeStructs : DropKind::ArrayFreeData;
  }
  if (inner == IrType::str()) return DropKind::ArrayFreeNestedPtr;
  return DropKind::ArrayFreeNested;
}

// The copy of an array whose elements are scalars, texts or arrays of them:
// rows are copied too, since the copy's release frees them.
Inst::Call plain_array_dup(LocalId dest, Operand value, const IrType& t, const IrType& elem) {
  if (elem == IrType::str()) return Inst::Call{Place::of(dest), RuntimeFn::ArrayDupPtr, {std::move(value)}, t};
  const DropKind kind = array_drop_kind(elem);
  if (kind == DropKind::ArrayFreeNestedPtr) {
    return Inst::Call{Place::of(dest), RuntimeFn::ArrayDupNestedPtr, {std::move(value)}, t};
  }
  const bool nested = kind == DropKind::ArrayFreeNested;
  const IrType& copied = nested ? elem.pointee() : elem;
  auto size = Operand::constant(Const::int_(static_cast<Int128>(size_of(copied).value_or(8))), IrType::i64());
  return Inst::Call{Place::of(dest),
                    nested ? RuntimeFn::ArrayDupNested : RuntimeFn::ArrayDupData,
                    {std::move(value), std::move(size)},
                    t};
}

bool is_number_type(const IrType& t) { return is_scalar_type(t) && !t.is(IrTypeKind::I1); }

}  // namespace

bool FnLowerer::is_array_type(const IrType& t) {
  if (t.is(IrTypeKind::Array)) return !t.len.has_value();
  if (!t.is(IrTypeKind::Ptr) || t == IrType::str()) return false;
  const IrType& p = t.pointee();
  return !p.is(IrTypeKind::Struct) && !p.is(IrTypeKind::Void) && !p.is(IrTypeKind::Fun);
}

bool FnLowerer::is_array_lowering_value_type(const IrType& t) {
  if (is_array_type(t)) return true;
  return t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct) && t.pointee().name == kProc;
}

bool FnLowerer::refuses_optional(const TypeExpr& te, Span span) {
  if (te.kind != TypeExprKind::Optional || te.inner().kind == TypeExprKind::String) return false;
  // Scalars are boxed in a cell of their own, structs held by reference; an
  // optional array would share the IR type of an array of arrays.
  IrType inner = module_.resolved_annotation_type(te.inner());
  // A type parameter may stand for a string.
  if (is_scalar_type(inner) || user_struct_of(inner) || inner == IrType::str()) return false;
  unsupported("optional values of this type", written_span(te, span));
  return true;
}

Span written_span(const TypeExpr& te, Span fallback) { return te.span.end > te.span.start ? te.span : fallback; }

Operand FnLowerer::new_array_value(const IrType& array_ty) {
  IrType elem = element_type_of(array_ty);
  IrType ty = array_ty.is(IrTypeKind::Array) ? array_ty : IrType::ptr(elem);
  DropKind dk = array_drop_kind(elem);
  if (elem == IrType::str()) {
    LocalId d = new_temp(ty, dk);
    push(Inst::Call{Place::of(d), RuntimeFn::ArrayNewPtr, {}, ty});
    fresh_arrays_.insert(d.index);
    return Operand::use(d);
  }
  // The prelude's allocator ends the program when memory runs out.
  LocalId raw = new_temp(IrType::str());
  push(Inst::Call{
      Place::of(raw), RuntimeFn::PreludeAlloc, {Operand::constant(Const::int_(8), IrType::i64())}, IrType::str()});
  push(Inst::Store{Place::of(raw), Operand::constant(Const::int_(0), IrType::i64())});
  // Only the array value owns the block, so that it is released once.
  LocalId data = new_temp(ty, dk);
  push(Inst::Gep{Place::of(data), Place::of(raw), Operand::constant(Const::int_(8), IrType::i64()), IrType::i8()});
  fresh_arrays_.insert(data.index);
  return Operand::use(data);
}

Operand FnLowerer::lower_array_lit(const Expr& lit) {
  const ArrayLitExpr& e = lit.as<ArrayLitExpr>();
  // The element type its place gives the literal, if any; else the elements'.
  std::optional<IrType> hint;
  if (const Type* placed = module_.facts.placed_type_of(lit)) {
    if (IrType t = module_.resolved_type(*placed); is_array_type(t)) hint = element_type_of(t);
  }
  std::vector<Operand> values;
  for (const Expr& x : e.elements) {
    values.push_back(lower_sub(x));
    if (failed()) return void_value();
  }
  IrType elem = IrType::i32();
  if (hint) {
    elem = *hint;
    if (is_any_type(elem)) return any_array_from(std::move(values));
  } else if (!values.empty()) {
    const Operand& first = values[0];
    if (first.is_const() && first.constant().value.kind == ConstKind::Null) return any_array_from(std::move(values));
    elem = value_type(operand_type(first));
    for (const Operand& v : values) {
      if (v.is_const() && v.constant().value.kind == ConstKind::Null) continue;
      IrType t = value_type(operand_type(v));
      if (t == elem) continue;
      bool widens = is_number_type(elem) && is_number_type(t) && !(is_integer_type(elem) && is_float_type(t));
      if (!widens) return any_array_from(std::move(values));
      // The elements take the widest of their types, as the checker's type of the literal says.
      if ((is_integer_type(elem) && is_integer_type(t) && int_bit_width(t) > int_bit_width(elem)) ||
          (elem == IrType::f32() && t == IrType::f64())) {
        elem = t;
      }
    }
  }
  if (std::optional<std::string> s = struct_element_type(elem)) return lower_struct_array_lit(std::move(values), *s);
  // An empty literal of any element type is the empty array of that type.
  if (values.empty() && !elem.is(IrTypeKind::Struct)) return new_array_value(IrType::ptr(elem));
  const bool enums = is_enum_array_type(IrType::ptr(elem));
  const bool handles = is_boxed_element(elem) || elem == closure_ptr_type();
  if (elem.is(IrTypeKind::Struct) ||
      (!enums && !handles && elem.is(IrTypeKind::Ptr) && elem.pointee().is(IrTypeKind::Struct))) {
    return unsupported("array literals of structs, closures and runtime objects");
  }

  // An array of struct arrays holds pointers, which the element type's size does not say.
  uint64_t size = elem.is(IrTypeKind::Array) && !elem.len ? 8 : size_of(elem).value_or(4);
  Int128 total = static_cast<Int128>(values.size()) * size + 8;
  DropKind dk = array_drop_kind(elem);
  LocalId raw = new_temp(IrType::str());
  push(Inst::Call{
      Place::of(raw), RuntimeFn::PreludeAlloc, {Operand::constant(Const::int_(total), IrType::i64())}, IrType::str()});
  push(Inst::Store{Place::of(raw), Operand::constant(Const::int_(static_cast<Int128>(values.size())), IrType::i64())});
  LocalId data = new_temp(IrType::ptr(elem), dk);
  push(Inst::Gep{Place::of(data), Place::of(raw), Operand::constant(Const::int_(8), IrType::i64()), IrType::i8()});
  for (size_t i = 0; i < values.size(); ++i) {
    Operand v = coerce_to(std::move(values[i]), elem);
    if (elem == IrType::str()) {
      v = dup_string(std::move(v));
    } else if (is_array_type(elem)) {
      v = own_array(std::move(v), e.elements[i]);
    } else if (enums) {
      v = enum_element_copy(std::move(v));
    } else if (handles) {
      v = value_for_holder(std::move(v), false);
    }
    LocalId slot = new_temp(IrType::ptr(elem));
    push(Inst::Gep{Place::of(slot), Place::of(data),
                   Operand::constant(Const::int_(static_cast<Int128>(i)), IrType::i64()), elem});
    push(Inst::Store{Place::of(slot), std::move(v)});
  }
  fresh_arrays_.insert(data.index);
  return Operand::use(data);
}

void FnLowerer::emit_bounds_check(const Place& array, const Operand& index) {
  LocalId h = new_temp(IrType::ptr(IrType::i64()));
  push(Inst::Gep{Place::of(h), array, Operand::constant(Const::int_(-1), IrType::i64()), IrType::i64()});
  LocalId n = new_temp(IrType::i64());
  push(Inst::Load{Place::of(n), Place::of(h), IrType::i64()});
  LocalId iu = new_temp(IrType::u64());
  push(Inst::Cast{Place::of(iu), index, IrType::u64()});
  LocalId nu = new_temp(IrType::u64());
  push(Inst::Cast{Place::of(nu), Operand::use(n), IrType::u64()});
  // Unsigned, so that a negative index fails too.
  LocalId ok = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(ok), IrBinOp::Lt, Operand::use(iu), Operand::use(nu)});
  BlockId fail = new_block("bounds_fail");
  BlockId pass = new_block("bounds_ok");
  terminate(Terminator::Branch{Operand::use(ok), pass, fail});
  set_current(fail);
  push(Inst::Call{
      std::nullopt,
      RuntimeFn::BoundsFail,
      {index, Operand::use(n), Operand::constant(Const::str(std::string(source_fn_name(body_.name))), IrType::str())},
      IrType::void_()});
  terminate(Terminator::Jump{pass});
  set_current(pass);
}

Place FnLowerer::lower_index_place(const IndexExpr& e) { return index_place_on(lower_sub(*e.object), e); }

Place FnLowerer::index_place_on(Operand base, const IndexExpr& e) {
  Place dummy = Place::of(new_temp(IrType::ptr(IrType::i32())));
  IrType bt = operand_type(base);
  if (is_map_type(bt)) {
    // A boxed value is a place in its box; the other kinds are read and
    // written through the map's functions.
    std::optional<std::string> s = map_struct_value(bt);
    std::optional<BoxedValue> boxed = s ? boxed_value_of(*s) : std::nullopt;
    if (!boxed) {
      unsupported("map element reads and writes", e.object->span);
      return dummy;
    }
    Operand entry = struct_map_get(std::move(base), lower_sub(*e.index), *s);
    LocalId f = new_temp(IrType::ptr(boxed->ty));
    push(Inst::GepField{Place::of(f), entry.place(), *s, 0, boxed->ty});
    return Place::of(f);
  }
  if (!is_array_type(bt)) {
    unsupported(bt == IrType::str() ? "index expressions on strings" : "index expressions on this type",
                e.object->span);
    return dummy;
  }
  Operand idx = coerce_to(lower_sub(*e.index), IrType::i64());
  if (failed()) return dummy;
  IrType elem = element_type_of(bt);
  if (base.is_const()) {
    // A literal null array: every index is out of range.
    LocalId t = new_temp(bt);
    push(Inst::Assign{Place::of(t), base});
    base = Operand::use(t);
  }
  Place q = base.place();
  // A raw pointer has no count header: its elements are not checked.
  bool raw =
      (q.is_local() && no_bounds_check_.contains(q.local.index)) || module_.facts.type_of(*e.object).is(Type::Ptr);
  if (!raw) emit_bounds_check(q, idx);
  LocalId p = new_temp(IrType::ptr(elem));
  push(Inst::Gep{Place::of(p), q, std::move(idx), elem});
  return Place::of(p);
}

Operand FnLowerer::lower_index(const IndexExpr& e) {
  Operand base = lower_sub(*e.object);
  if (is_map_type(operand_type(base))) return lower_map_index(std::move(base), *e.index);
  Place p = index_place_on(std::move(base), e);
  if (failed()) return void_value();
  IrType elem = place_type(p).pointee();
  LocalId v = new_temp(elem);
  push(Inst::Load{Place::of(v), p, elem});
  // The element stays the array's: a string read is a copy the reader owns.
  if (elem == IrType::str()) return dup_string(Operand::use(v));
  if (is_enum_array_type(IrType::ptr(elem))) return dup_enum(Operand::use(v));
  return Operand::use(v);
}

bool FnLowerer::is_fresh_array(const Operand& value, const Expr& source) const {
  if (value.is_use() && value.place().is_local() && fresh_arrays_.contains(value.place().local.index)) return true;
  // A function of the program returns an array its caller owns.
  if (const CallExpr* c = source.get_if<CallExpr>()) {
    if (const IdentExpr* id = c->callee->get_if<IdentExpr>()) {
      return module_.fn_signatures.contains(id->name);
    }
  }
  return false;
}

Operand FnLowerer::own_array(Operand value, const Expr& source) {
  IrType t = operand_type(value);
  // An optional scalar's cell shares the IR type of an array.
  if (!is_array_type(t) || is_fresh_array(value, source) || is_optional_expr(source)) return value;
  if (value.is_const()) return value;
  if (value.place().is_local() && no_bounds_check_.contains(value.place().local.index)) return value;
  return copy_array(std::move(value));
}

Operand FnLowerer::copy_array(Operand value) {
  IrType t = operand_type(value);
  if (!is_array_type(t) || value.is_const()) return value;
  if (is_any_array_type(t)) return any_array_copy(std::move(value));
  if (std::optional<std::string> s = struct_element_of(t)) return dup_struct_array(std::move(value), *s);
  if (is_enum_array_type(t)) return enum_array_copy(std::move(value));
  if (is_nested_any_array_type(t)) return nested_any_array_copy(std::move(value));
  if (std::optional<std::string> s = struct_rows_of(t)) return struct_rows_copy(std::move(value), *s);
  IrType elem = element_type_of(t);
  if (is_boxed_element(elem) || elem == closure_ptr_type()) {
    // Each handle copied in place by its box's copy: another reference.
    std::string box = box_struct_name(elem, false);
    module_.ensure_box(box);
    LocalId d = new_temp(t, elem == closure_ptr_type() ? DropKind::ArrayFreeClosures : DropKind::ArrayFreeStructs);
    push(Inst::Call{Place::of(d), RuntimeFn::ArrayDupBoxed, {std::move(value), fun_ptr("__vesk_copy_" + box)}, t});
    fresh_arrays_.insert(d.index);
    return Operand::use(d);
  }
  if (t.is(IrTypeKind::Array) || (elem.is(IrTypeKind::Ptr) && elem.pointee().is(IrTypeKind::Struct))) {
    return unsupported("copies of arrays of structs and closures");
  }
  LocalId d = new_temp(t, array_drop_kind(elem));
  push(plain_array_dup(d, std::move(value), t, elem));
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::array_text(Operand array) {
  if (is_any_array_type(operand_type(array))) return any_array_text(std::move(array));
  if (is_nested_any_array_type(operand_type(array))) return nested_any_array_text(std::move(array));
  IrType e = element_type_of(operand_type(array));
  int32_t depth = 0;
  while (is_array_type(e)) {
    ++depth;
    e = element_type_of(e);
  }
  std::optional<int32_t> kind = array_print_kind(e);
  if (!kind) return unsupported("printing arrays of this element type");
  LocalId d = new_temp(IrType::str(), DropKind::Free);
  push(Inst::Call{Place::of(d),
                  RuntimeFn::ArrayToS,
                  {std::move(array), Operand::constant(Const::int_(*kind), IrType::i32()),
                   Operand::constant(Const::int_(depth), IrType::i32())},
                  IrType::str()});
  return Operand::use(d);
}

Operand FnLowerer::param_entry_value(LocalId param, const TypeExpr& ty) {
  IrType t = body_.local(param).ty;
  if (ty.kind != TypeExprKind::Array || !is_array_type(t)) return Operand::use(param);
  if (is_any_array_type(t)) return any_array_copy(Operand::use(param));
  // Pushes may move the block: they must not move the caller's.
  if (std::optional<std::string> s = struct_element_of(t)) return dup_struct_array(Operand::use(param), *s);
  if (is_enum_array_type(t)) return enum_array_copy(Operand::use(param));
  if (is_nested_any_array_type(t)) return nested_any_array_copy(Operand::use(param));
  if (std::optional<std::string> s = struct_rows_of(t)) return struct_rows_copy(Operand::use(param), *s);
  IrType elem = element_type_of(t);
  LocalId d = new_temp(t, array_drop_kind(elem));
  push(plain_array_dup(d, Operand::use(param), t, elem));
  return Operand::use(d);
}

void FnLowerer::lower_array_loop(const ForInStmt& f) {
  // A loop over a variable reads it again on every step, so that a push in
  // the body (which may move the block) never leaves the loop on a stale one.
  const IdentExpr* var = f.iterable.get_if<IdentExpr>();
  std::optional<LocalId> var_slot;
  if (var && !flux_in_scope(var->name)) var_slot = resolve_var_slot(var->name);
  if (var_slot && is_param(*var_slot) && !inout_params_.contains(var_slot->index)) var_slot.reset();

  Operand arr = lower_sub(f.iterable);
  if (failed()) return;
  IrType at = operand_type(arr);
  // A count: the loop runs from 0 up to it.
  if (is_integer_type(at) && !at.is(IrTypeKind::I1)) {
    lower_counted_loop(f, Operand::constant(Const::int_(0), at), std::move(arr), false);
    return;
  }
  if (!is_array_type(at)) {
    unsupported(at == IrType::str() ? "for-in loops over strings" : "for-in loops over this type", f.iterable.span);
    return;
  }
  if (arr.is_const()) {
    LocalId t = new_temp(at);
    push(Inst::Assign{Place::of(t), arr});
    arr = Operand::use(t);
  }
  // An array the loop's own call produced belongs to nothing else: a hidden
  // variable holds it, so that a return or a break out of the body releases
  // it as it does any variable. A borrowed one (sort returns its argument)
  // is not held.
  std::optional<LocalId> own_slot;
  if (!var_slot && f.iterable.is<CallExpr>() && is_fresh_array(arr, f.iterable)) {
    own_slot = declare_var("__iter_" + f.name, at, 1);
    push(Inst::Store{Place::of(*own_slot), arr});
    var_slot = own_slot;
  }
  IrType elem = element_type_of(at);
  if (f.ty.kind != TypeExprKind::Auto) elem = value_type(module_.resolved_annotation_type(f.ty));
  IrType stored = element_type_of(at);
  std::optional<std::string> elem_struct = struct_element_of(at);

  push_scope();
  LocalId idx = declare_var("__idx_" + f.name, IrType::i64(), 1);
  LocalId x = declare_var(f.name, elem_struct ? IrType::struct_(*elem_struct) : elem, 1);
  push(Inst::Store{Place::of(idx), Operand::constant(Const::int_(0), IrType::i64())});
  BlockId cond = new_block("for_cond");
  BlockId body = new_block("for_body");
  BlockId step = new_block("for_step");
  BlockId after = new_block("for_after");
  terminate(Terminator::Jump{cond});
  set_current(cond);
  Operand a = var_slot ? read_local(*var_slot) : arr;
  LocalId len = new_temp(IrType::i64());
  push(Inst::Call{Place::of(len), RuntimeFn::ArrayLen, {a}, IrType::i64()});
  Operand i = read_local(idx);
  LocalId c = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(c), IrBinOp::Lt, i, Operand::use(len)});
  terminate(Terminator::Branch{Operand::use(c), body, after});

  loop_stack_.emplace_back(after, step);
  set_current(body);
  Operand b = var_slot ? read_local(*var_slot) : arr;
  Operand j = read_local(idx);
  LocalId p = new_temp(IrType::ptr(stored));
  push(Inst::Gep{Place::of(p), b.place(), j, stored});
  LocalId el = new_temp(stored);
  push(Inst::Load{Place::of(el), Place::of(p), stored});
  Operand value = Operand::use(el);
  if (stored == IrType::str()) value = dup_string(std::move(value));
  // A row of structs is a copy, as a struct element is, and so is a row the
  // body grows: growing the loop's variable must not move the row the array
  // still holds.
  value = loop_row_value(f, at, std::move(value));
  if (elem_struct) {
    store_struct_loop_value(x, value, *elem_struct);
  } else {
    push(Inst::Store{Place::of(x), coerce_to(std::move(value), elem)});
  }
  lower_stmts(f.body.stmts);
  jump_if_open(step);
  set_current(step);
  Operand k = read_local(idx);
  LocalId t = new_temp(IrType::i64());
  push(Inst::BinOp{Place::of(t), IrBinOp::Add, k, Operand::constant(Const::int_(1), IrType::i64())});
  push(Inst::Store{Place::of(idx), Operand::use(t)});
  terminate(Terminator::Jump{cond});
  loop_stack_.pop_back();
  set_current(after);
  pop_scope();
  // Emptied at once: the pass releases what it held before the store.
  if (own_slot) push(Inst::Store{Place::of(*own_slot), Operand::constant(Const::null(), at)});
}

}  // namespace vevez::ir
