// Map literals, entry reads and writes, and the map methods, over the three
// runtime kinds; any-valued and boxed-scalar maps go through the any-map
// functions of the runtime.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_int_type(const IrType& t) { return t.is(IrTypeKind::I32) || t.is(IrTypeKind::I64); }

// Neighbouring values of different types, one of them no integer, need any-values.
bool values_mixed(const std::vector<IrType>& types) {
  for (size_t j = 0; j + 1 < types.size(); ++j) {
    if (types[j] == types[j + 1]) continue;
    if (!is_integer_type(types[j]) || !is_integer_type(types[j + 1]) || types[j].is(IrTypeKind::I1) ||
        types[j + 1].is(IrTypeKind::I1)) {
      return true;
    }
  }
  return false;
}

// Element code and size of a boxed-scalar array conversion in the runtime.
std::pair<int32_t, int64_t> element_code(const IrType& t) {
  if (t.is(IrTypeKind::I1)) return {1, 1};
  if (is_float_type(t)) return {4, static_cast<int64_t>(*size_of(t))};
  if (t == IrType::str()) return {5, 8};
  return {3, static_cast<int64_t>(size_of(t).value_or(4))};
}

// A field of a field ... of a variable: no calls, no indexes.
bool is_field_path(const Expr& e) {
  const FieldExpr* f = e.get_if<FieldExpr>();
  if (!f) return false;
  return f->object->is<IdentExpr>() || is_field_path(*f->object);
}

}  // namespace

Operand FnLowerer::lower_map_lit(const Expr& lit) {
  const MapLitExpr& e = lit.as<MapLitExpr>();
  // The map type its place gives the literal, if any.
  std::optional<IrType> hint;
  if (const Type* placed = module_.facts.placed_type_of(lit)) hint = module_.resolved_type(*placed);
  std::vector<Operand> keys;
  std::vector<Operand> values;
  std::vector<IrType> types;
  bool has_null = false;
  for (const MapEntry& entry : e.entries) {
    keys.push_back(lower_sub(entry.key));
    Operand v = lower_sub(entry.value);
    if (v.is_const() && v.constant().value.kind == ConstKind::Null) has_null = true;
    types.push_back(value_type(operand_type(v)));
    values.push_back(std::move(v));
  }
  IrType m;
  if (hint && is_map_type(*hint)) {
    m = *hint;
  } else if (!values.empty() && (has_null || values_mixed(types))) {
    m = map_sp_type(kAny);
  } else if (std::optional<std::string> s = values.empty() ? std::nullopt : struct_element_type(types[0])) {
    // Uniform struct values make a map of that struct (other values are refused when stored).
    m = map_sp_type(*s);
  } else if (!values.empty() && !is_scalar_type(types[0]) && types[0] != IrType::str() &&
             !types[0].is(IrTypeKind::Void)) {
    // Collections, records and handles: a map of boxes holding them.
    m = map_sp_type(box_struct_name(types[0], false));
  } else if (!values.empty() && is_int_type(types[0])) {
    // A long among ints makes the whole map hold longs.
    bool any_long = false;
    for (const IrType& t : types) any_long = any_long || t.is(IrTypeKind::I64);
    m = any_long ? boxed_scalar_map_type(IrType::i64()) : IrType::ptr(IrType::struct_(std::string(kMapSI)));
  } else if (!values.empty() && is_scalar_type(types[0])) {
    // Uniform doubles, floats, bools and wide integers are stored whole.
    m = boxed_scalar_map_type(types[0]);
  } else {
    m = IrType::ptr(IrType::struct_(std::string(kMapSS)));
  }
  Operand map = map_new(m);
  for (size_t i = 0; i < keys.size(); ++i) map_set(map, m, std::move(keys[i]), std::move(values[i]));
  return map;
}

Operand FnLowerer::map_new(const IrType& map_ty) {
  if (std::optional<std::string> s = map_struct_value(map_ty)) return struct_map_new(map_ty, *s);
  MapKind k = map_kind(map_ty);
  DropKind drop = k == MapKind::SS ? DropKind::MapSsFree : k == MapKind::SI ? DropKind::MapSiFree : DropKind::MapSpFree;
  // Any-valued and boxed-scalar maps are sp maps that release their records
  // as any-values.
  RuntimeFn callee = boxed_map_value(map_ty) ? RuntimeFn::MapAnyNew : map_fn(k, MapOp::New);
  LocalId t = new_temp(map_ty, drop);
  push(Inst::Call{Place::of(t), callee, {}, map_ty});
  return Operand::use(t);
}

namespace {

// Whether the map as written holds optional values (`map<string, string?>`).
bool holds_optionals(const LowerFacts& facts, const Expr* map_expr) {
  if (!map_expr) return false;
  const Type& t = facts.type_of(*map_expr);
  return t.is(Type::Map) && t.value().is(Type::Optional);
}

}  // namespace

Operand FnLowerer::map_get(Operand map, const IrType& map_ty, Operand key, const Expr* map_expr) {
  if (std::optional<IrType> boxed = boxed_map_value(map_ty)) {
    IrType any = IrType::ptr(IrType::struct_(std::string(kAny)));
    LocalId r = new_temp(any);
    push(Inst::Call{Place::of(r), RuntimeFn::MapAnyGet, {std::move(map), std::move(key)}, any});
    if (is_any_type(*boxed)) return Operand::use(r);
    return unbox_any(Operand::use(r), *boxed);
  }
  if (std::optional<std::string> s = map_struct_value(map_ty)) {
    Operand entry = struct_map_get(std::move(map), std::move(key), *s);
    // A boxed value is read out of its box, lent by the map.
    if (std::optional<BoxedValue> boxed = boxed_value_of(*s)) {
      LocalId f = new_temp(IrType::ptr(boxed->ty));
      push(Inst::GepField{Place::of(f), entry.place(), *s, 0, boxed->ty});
      return load_through_ptr(Place::of(f));
    }
    return entry;
  }
  MapKind k = map_kind(map_ty);
  IrType ret = map_value_ir_type(map_ty);
  LocalId r = new_temp(ret);
  push(Inst::Call{Place::of(r), map_fn(k, MapOp::Get), {std::move(map), std::move(key)}, ret});
  if (k != MapKind::SS || holds_optionals(module_.facts, map_expr)) return Operand::use(r);
  // The runtime answers null for an absent key: a plain string reads as "".
  LocalId z = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(z), IrBinOp::Eq, Operand::use(r), Operand::constant(Const::null(), ret)});
  BlockId empty_b = new_block("map_absent");
  BlockId val_b = new_block("map_present");
  BlockId after = new_block("map_read");
  terminate(Terminator::Branch{Operand::use(z), empty_b, val_b});
  set_current(empty_b);
  return coalesce_pointers(Operand::use(r), Operand::constant(Const::str(""), ret), ret, val_b, after);
}

void FnLowerer::map_set(Operand map, const IrType& map_ty, Operand key, Operand value) {
  if (std::optional<IrType> boxed = boxed_map_value(map_ty)) {
    // The map keeps a deep copy of the record.
    if (!is_any_type(*boxed)) value = coerce_to(std::move(value), *boxed);
    Operand record = box_any(std::move(value));
    push(Inst::Call{
        std::nullopt, RuntimeFn::MapAnySet, {std::move(map), std::move(key), std::move(record)}, IrType::void_()});
    return;
  }
  MapKind k = map_kind(map_ty);
  if (std::optional<std::string> s = map_struct_value(map_ty)) {
    if (std::optional<BoxedValue> boxed = boxed_value_of(*s)) {
      // The map owns a box holding a value of its own.
      IrType bt = IrType::struct_(*s);
      LocalId h = new_temp(IrType::ptr(bt));
      push(Inst::Alloc{Place::of(h), bt});
      LocalId f = new_temp(IrType::ptr(boxed->ty));
      push(Inst::GepField{Place::of(f), Place::of(h), *s, 0, boxed->ty});
      push(Inst::Store{Place::of(f), value_for_holder(coerce_to(std::move(value), boxed->ty), boxed->optional)});
      push(Inst::Call{
          std::nullopt, RuntimeFn::MapSpSet, {std::move(map), std::move(key), Operand::use(h)}, IrType::void_()});
      return;
    }
    struct_map_set(std::move(map), std::move(key), value, *s);
    return;
  }
  if (k == MapKind::SP) {
    unsupported("maps of struct values");
    return;
  }
  value = coerce_to(std::move(value), map_value_ir_type(map_ty));
  // A string map copies its values as C strings: an array, a closure or any
  // other object stored there would be read as text and cut or overrun.
  const bool null_value = value.is_const() && value.constant().value.kind == ConstKind::Null;
  if (k == MapKind::SS && operand_type(value) != IrType::str() && !null_value) {
    unsupported("maps of values of this type");
    return;
  }
  push(Inst::Call{
      std::nullopt, map_fn(k, MapOp::Set), {std::move(map), std::move(key), std::move(value)}, IrType::void_()});
}

std::optional<Operand> FnLowerer::lower_map_method(const std::string& name, Operand map, const IrType& map_ty,
                                                   std::span<const Expr> args, const Expr* map_expr) {
  const MapKind kind = map_kind(map_ty);
  std::optional<IrType> boxed = boxed_map_value(map_ty);
  if (name == "keys" && args.empty()) {
    IrType t = IrType::ptr(IrType::str());
    LocalId r = new_temp(t, DropKind::ArrayFreePtr);
    push(Inst::Call{Place::of(r), map_fn(kind, MapOp::Keys), {std::move(map)}, t});
    return Operand::use(r);
  }
  if (name == "values" && args.empty()) {
    if (boxed && !is_any_type(*boxed)) {
      auto [elem_code, size] = element_code(*boxed);
      IrType t = IrType::ptr(*boxed);
      LocalId r = new_temp(t, DropKind::ArrayFreeData);
      push(Inst::Call{Place::of(r),
                      RuntimeFn::MapAnyValuesAs,
                      {std::move(map), Operand::constant(Const::int_(elem_code), IrType::i32()),
                       Operand::constant(Const::int_(size), IrType::i64())},
                      t});
      return Operand::use(r);
    }
    if (std::optional<std::string> s = map_struct_value(map_ty)) {
      if (std::optional<BoxedValue> boxed = boxed_value_of(*s)) {
        // The values out of their boxes, still the map's: the array's
        // release frees only its block, and a holder copies it.
        IrType t = IrType::ptr(boxed->ty);
        LocalId r = new_temp(t, DropKind::ArrayFreeData);
        const uint64_t size = is_scalar_type(boxed->ty) ? size_of(boxed->ty).value_or(8) : 8;
        push(Inst::Call{Place::of(r),
                        RuntimeFn::MapBoxValues,
                        {std::move(map), Operand::constant(Const::int_(static_cast<Int128>(size)), IrType::i64())},
                        t});
        return Operand::use(r);
      }
      return struct_map_values(std::move(map), *s);
    }
    IrType elem = map_value_ir_type(map_ty);
    IrType t = IrType::ptr(elem);
    // String values are copies the array owns; sp values stay the map's.
    DropKind drop = elem == IrType::str() ? DropKind::ArrayFreePtr : DropKind::ArrayFreeData;
    LocalId r = new_temp(t, drop);
    push(Inst::Call{Place::of(r), map_fn(kind, MapOp::Values), {std::move(map)}, t});
    return Operand::use(r);
  }
  if ((name == "len" || name == "length") && args.empty()) {
    LocalId r = new_temp(IrType::i64());
    push(Inst::Call{Place::of(r), map_fn(kind, MapOp::Len), {std::move(map)}, IrType::i64()});
    return Operand::use(r);
  }
  if (name == "has" && args.size() == 1) {
    Operand key = lower_sub(args[0]);
    LocalId r = new_temp(IrType::i32());
    push(Inst::Call{Place::of(r), map_fn(kind, MapOp::Has), {std::move(map), std::move(key)}, IrType::i32()});
    LocalId b = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(b), IrBinOp::Ne, Operand::use(r), Operand::constant(Const::int_(0), IrType::i32())});
    return Operand::use(b);
  }
  if (name == "get" && args.size() == 1) {
    Operand key = lower_sub(args[0]);
    return map_get(std::move(map), map_ty, std::move(key), map_expr);
  }
  if (name == "set" && args.size() == 2) {
    Operand key = lower_sub(args[0]);
    Operand value = lower_sub(args[1]);
    map_set(std::move(map), map_ty, std::move(key), std::move(value));
    return void_value();
  }
  if (name == "delete" && args.size() == 1) {
    Operand key = lower_sub(args[0]);
    push(Inst::Call{std::nullopt, map_fn(kind, MapOp::Delete), {std::move(map), std::move(key)}, IrType::void_()});
    return void_value();
  }
  return std::nullopt;
}

Operand FnLowerer::lower_map_index(Operand map, const IndexExpr& e) {
  IrType t = operand_type(map);
  Operand key = lower_sub(*e.index);
  return map_get(std::move(map), t, std::move(key), e.object.get());
}

std::optional<IrType> FnLowerer::named_map_type(const Expr& e) {
  const IdentExpr* id = e.get_if<IdentExpr>();
  if (!id || flux_in_scope(id->name)) return std::nullopt;
  IrType t = module_.resolved_type(module_.facts.type_of(e));
  if (!is_map_type(t)) return std::nullopt;
  return t;
}

std::optional<Operand> FnLowerer::lower_map_entry_assign(const AssignExpr& e) {
  const IndexExpr* ix = e.target->get_if<IndexExpr>();
  if (!ix) return std::nullopt;
  std::optional<IrType> m = named_map_type(*ix->object);
  if (!m) {
    // A map held anywhere else (an entry of a map of maps, an element, a
    // call's answer): its declared type says so before anything is lowered.
    std::optional<Type> st = source_type(*ix->object);
    if (st && st->is(Type::Map)) {
      Operand map = lower_sub(*ix->object);
      IrType t = operand_type(map);
      if (failed() || !is_map_type(t)) return unsupported("map writes through this kind of value", e.target->span);
      return lower_map_entry_set(e, std::move(map), t);
    }
  }
  if (!m && is_field_path(*ix->object)) {
    // A map field.
    IrType t = module_.resolved_type(module_.facts.type_of(*ix->object));
    if (is_map_type(t)) m = t;
  }
  if (!m) return std::nullopt;
  return lower_map_entry_set(e, lower_sub(*ix->object), *m);
}

Operand FnLowerer::lower_map_entry_set(const AssignExpr& e, Operand map, IrType map_ty) {
  const IndexExpr* ix = e.target->get_if<IndexExpr>();
  const std::optional<IrType> m = std::move(map_ty);
  Operand key = lower_sub(*ix->index);
  Operand value = lower_sub(*e.value);
  if (e.op != AssignOp::Set) {
    // m[k] += v reads the entry, combines and writes it back.
    Operand old = map_get(map, *m, key, ix->object.get());
    IrBinOp o = IrBinOp::Add;
    switch (e.op) {
      case AssignOp::Set: VEVEZ_UNREACHABLE("plain assignment");
      case AssignOp::AddSet: o = IrBinOp::Add; break;
      case AssignOp::SubSet: o = IrBinOp::Sub; break;
      case AssignOp::MulSet: o = IrBinOp::Mul; break;
      case AssignOp::DivSet: o = IrBinOp::Div; break;
      case AssignOp::PowSet: o = IrBinOp::Pow; break;
    }
    IrType ot = operand_type(old);
    if (ot == IrType::str()) {
      if (o != IrBinOp::Add) return unsupported("compound assignments on strings other than +=");
      LocalId d = new_temp(IrType::str(), DropKind::Free);
      push(Inst::Call{Place::of(d), RuntimeFn::StrConcat, {old, value}, IrType::str()});
      value = Operand::use(d);
    } else if (is_any_type(ot)) {
      return unsupported("compound assignments on any-values");
    } else {
      LocalId d = new_temp(binop_result_type(o, ot, operand_type(value)));
      push_arith(Place::of(d), o, old, value);
      value = Operand::use(d);
    }
  }
  map_set(std::move(map), *m, std::move(key), value);
  return value;
}

}  // namespace vevez::ir
