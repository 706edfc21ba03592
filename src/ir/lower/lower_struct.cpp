// Struct values: literals in stack slots, field reads and field places, and
// optional chains (a?.b).

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_runtime_name(const std::string& n) { return n.size() >= 2 && n.starts_with("__"); }

bool is_length_name(const std::string& n) { return n == "len" || n == "length"; }

// The struct name a field address records: the operand type's own shared
// text when it names that struct, so that a field read copies no name.
SharedText field_struct_name(const IrType& t, const std::string& struct_name) {
  const IrType& s = t.is(IrTypeKind::Ptr) ? t.pointee() : t;
  if (s.is(IrTypeKind::Struct) && s.name == struct_name) return s.name;
  return struct_name;
}

}  // namespace

std::optional<std::string> FnLowerer::user_struct_of(const IrType& t) const {
  const IrType* s = &t;
  if (t.is(IrTypeKind::Ptr)) s = &t.pointee();
  if (!s->is(IrTypeKind::Struct) || is_runtime_name(s->name)) return std::nullopt;
  // The any-value record is the runtime's, though the module declares its layout.
  if (is_any_type(*s)) return std::nullopt;
  if (!module_.module.structs.contains(s->name)) return std::nullopt;
  return s->name;
}

FnLowerer::FieldInfo FnLowerer::field_info(const Operand& v, const std::string& name) const {
  FieldInfo info;
  IrType t = operand_type(v);
  const IrType* s = &t;
  if (t.is(IrTypeKind::Ptr)) s = &t.pointee();
  if (!s->is(IrTypeKind::Struct)) {
    info.struct_name.clear();
    return info;
  }
  info.struct_name = s->name;
  const StructFields* fields = module_.module.structs.find(s->name);
  if (!fields) return info;
  for (size_t i = 0; i < fields->size(); ++i) {
    if ((*fields)[i].first == name) {
      info.index = static_cast<uint32_t>(i);
      info.ty = (*fields)[i].second;
      info.found = true;
      return info;
    }
  }
  return info;
}

Operand FnLowerer::lower_struct_lit(const StructLitExpr& e) {
  std::string n = e.name;
  if (!e.type_args.empty()) {
    std::optional<std::string> inst = module_.instantiate_generic_struct(n, module_.written_type_args(e.type_args));
    if (!inst) return unsupported("literals of generic structs");
    n = *inst;
  }
  if (!module_.module.structs.contains(n)) return unsupported("literals of unknown structs");
  LocalId p = new_temp(IrType::ptr(IrType::struct_(n)));
  append_entry(Inst::StackAlloc{Place::of(p), IrType::struct_(n)});
  // Inside a loop the slot still holds the previous iteration's struct.
  emit_drop_call(Place::of(p), n);
  std::vector<std::pair<std::string_view, const Expr*>> written;
  written.reserve(e.fields.size());
  for (const FieldInit& f : e.fields) written.emplace_back(std::string_view(f.name), &f.value);
  fill_struct(Place::of(p), n, written);
  if (failed()) return void_value();
  return Operand::use(p);
}

void FnLowerer::fill_struct(const Place& base, const std::string& n,
                            std::span<const std::pair<std::string_view, const Expr*>> written_fields) {
  const StructFields* fields = module_.module.structs.find(n);
  if (!fields) return;
  const StructDecl* decl = nullptr;
  if (auto it = module_.struct_decls.find(n); it != module_.struct_decls.end()) decl = it->second;
  auto declared_field = [&](size_t index) -> const StructField* {
    if (decl && index < decl->fields.size() && decl->fields[index].name == (*fields)[index].first) {
      return &decl->fields[index];
    }
    return nullptr;
  };
  auto field_address = [&](size_t index) {
    const IrType& fty = (*fields)[index].second;
    LocalId g = new_temp(IrType::ptr(fty));
    push(Inst::GepField{Place::of(g), base, n, static_cast<uint32_t>(index), fty});
    return g;
  };

  auto store_field = [&](size_t index, const Expr& value_expr) {
    const IrType fty = (*fields)[index].second;
    // An array field (by its declared type, not the optional scalars that
    // share its IR type) owns its own copy of the array.
    const StructField* declared = declared_field(index);
    bool array_field = declared && declared->ty.kind == TypeExprKind::Array;
    Operand v = lower_sub(value_expr);
    if (array_field) v = own_array(std::move(v), value_expr);
    if (failed()) return;
    LocalId g = field_address(index);
    if (fty.is(IrTypeKind::Struct)) {
      // An any-typed field is a record of its own: the value is boxed into it.
      if (is_any_type(fty)) {
        assign_any(Place::of(g), std::move(v));
        return;
      }
      emit_struct_copy(Place::of(g), v, fty.name);
      return;
    }
    v = coerce_to(std::move(v), fty);
    if (fty == IrType::str()) {
      v = dup_string(std::move(v));
    } else if (is_json_type(fty)) {
      // The field holds a reference of its own, given back by the struct's drop.
      v = own_json(std::move(v));
    } else if (user_struct_of(fty) && is_stack_struct_local(v)) {
      // A reference field keeps its struct beyond this frame.
      v = copy_struct_to_heap(v, *user_struct_of(fty));
    } else if (std::optional<std::string> s = optional_struct_field(n, static_cast<uint32_t>(index))) {
      v = own_optional_struct(std::move(v), *s);
    } else if (is_map_type(fty)) {
      v = own_map_value(value_expr, std::move(v), true);
    } else if (is_counted_handle(fty)) {
      // The field holds a reference of its own, given back by the struct's drop.
      v = value_for_holder(std::move(v), false);
    } else if (fty == enum_ptr_type()) {
      // The field owns its record: a fresh one moves in, any other is copied.
      v = enum_element_copy(std::move(v));
    }
    push(Inst::Store{Place::of(g), std::move(v)});
  };

  std::vector<bool> written(fields->size(), false);
  for (const auto& [name, value] : written_fields) {
    size_t index = fields->size();
    for (size_t i = 0; i < fields->size(); ++i) {
      if ((*fields)[i].first == name) {
        index = i;
        break;
      }
    }
    // The checker reports a field the struct does not declare.
    if (index == fields->size()) continue;
    written[index] = true;
    store_field(index, *value);
    if (failed()) return;
  }
  // Fields left out take their declared default, then the defaults of their
  // type: empty strings, arrays and maps, null optionals and references,
  // zero scalars (the storage starts zeroed).
  for (size_t i = 0; i < fields->size(); ++i) {
    if (written[i]) continue;
    const StructField* declared = declared_field(i);
    if (declared && declared->default_value) {
      ImportedCode code(module_.facts, &*declared->default_value);
      store_field(i, *declared->default_value);
      if (failed()) return;
      continue;
    }
    if (declared && declared->ty.kind == TypeExprKind::Optional) continue;
    const IrType& fty = (*fields)[i].second;
    if (fty.is(IrTypeKind::Struct) && user_struct_of(fty)) {
      // An embedded struct left out takes the defaults of its own fields.
      LocalId g = field_address(i);
      fill_struct(Place::of(g), fty.name, {});
      if (failed()) return;
      continue;
    }
    std::optional<Operand> d;
    if (fty == IrType::str()) {
      d = dup_string(Operand::constant(Const::str(""), IrType::str()));
    } else if (is_map_type(fty)) {
      d = map_new(fty);
    } else if ((declared && declared->ty.kind == TypeExprKind::Array && is_array_type(fty)) ||
               fty.is(IrTypeKind::Array)) {
      d = new_array_value(fty);
    }
    if (!d || failed()) continue;
    LocalId g = field_address(i);
    push(Inst::Store{Place::of(g), std::move(*d)});
  }
}

Operand FnLowerer::lower_field(const FieldExpr& e) {
  Operand obj = lower_sub(*e.object);
  if (failed()) return void_value();
  return field_value(std::move(obj), e.name);
}

std::optional<Operand> FnLowerer::field_closure(const Operand& obj, const std::string& name) {
  FieldInfo info = field_info(obj, name);
  if (!info.found || info.ty != closure_ptr_type() || !obj.is_use()) return std::nullopt;
  return field_value(obj, name);
}

Operand FnLowerer::field_value(Operand obj, const std::string& name) {
  IrType ot = operand_type(obj);
  FieldInfo info = field_info(obj, name);
  // A struct's own member wins over the length rule.
  if (!info.found && is_length_name(name)) {
    if (ot == IrType::str() || is_array_type(ot)) {
      LocalId t = new_temp(IrType::i64());
      push(Inst::Call{Place::of(t),
                      ot == IrType::str() ? RuntimeFn::CStrlen : RuntimeFn::ArrayLen,
                      {std::move(obj)},
                      IrType::i64()});
      return Operand::use(t);
    }
    if (is_map_type(ot)) return *lower_map_method(name, std::move(obj), ot, {});
    return unsupported("lengths of this type");
  }
  if (!info.found) return unsupported("fields of this kind of value");
  if (!obj.is_use()) return Operand::constant(Const::int_(0), info.ty);
  LocalId f = new_temp(IrType::ptr(info.ty));
  push(Inst::GepField{Place::of(f), obj.place(), field_struct_name(ot, info.struct_name), info.index, info.ty});
  // An embedded struct is read as its address.
  if (info.ty.is(IrTypeKind::Struct)) return Operand::use(f);
  LocalId v = new_temp(info.ty);
  push(Inst::Load{Place::of(v), Place::of(f), info.ty});
  return Operand::use(v);
}

const TypeExpr* FnLowerer::declared_field_type(const std::string& struct_name, const std::string& field) const {
  auto it = module_.struct_decls.find(struct_name);
  if (it == module_.struct_decls.end()) return nullptr;
  for (const StructField& f : it->second->fields) {
    if (f.name == field) return &f.ty;
  }
  return nullptr;
}

Place FnLowerer::lower_field_place(const FieldExpr& e) {
  Operand obj = lower_sub(*e.object);
  FieldInfo info = field_info(obj, e.name);
  if (!info.found || !obj.is_use()) {
    unsupported("assignments to this field", e.object->span);
    return Place::of(new_temp(IrType::ptr(IrType::i32())));
  }
  LocalId d = new_temp(IrType::ptr(info.ty));
  push(Inst::GepField{Place::of(d), obj.place(), field_struct_name(operand_type(obj), info.struct_name), info.index,
                      info.ty});
  return Place::of(d);
}

Operand FnLowerer::lower_optional_field(const OptionalFieldExpr& e) {
  Operand obj = lower_sub(*e.object);
  if (failed()) return void_value();
  IrType ot = operand_type(obj);
  bool length = is_length_name(e.name) && ot == IrType::str();
  FieldInfo info = field_info(obj, e.name);
  if (!length && !info.found) return unsupported("optional reads of this member");
  if (!ot.is(IrTypeKind::Ptr)) {
    // A value that cannot be null: the plain field read.
    if (!obj.is_use()) return Operand::constant(Const::null(), IrType::ptr(info.ty));
    LocalId f = new_temp(IrType::ptr(info.ty));
    push(Inst::GepField{Place::of(f), obj.place(), info.struct_name, info.index, info.ty});
    LocalId v = new_temp(info.ty);
    push(Inst::Load{Place::of(v), Place::of(f), info.ty});
    return Operand::use(v);
  }
  // The result has the checker's optional type: a pointer-valued member is
  // its own optional form; a scalar member is reached through its address
  // (the length of a string through a cell of the frame), an embedded struct
  // through the address of the struct.
  IrType member = length ? IrType::i64() : info.ty;
  bool by_value = member.is(IrTypeKind::Ptr);
  IrType result = by_value ? member : IrType::ptr(member);

  LocalId z = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(z), IrBinOp::Eq, obj, Operand::constant(Const::null(), ot)});
  BlockId null_b = new_block("of_null");
  BlockId val_b = new_block("of_val");
  BlockId after = new_block("of_after");
  terminate(Terminator::Branch{Operand::use(z), null_b, val_b});
  LocalId r = new_temp(IrType::ptr(result));
  append_entry(Inst::StackAlloc{Place::of(r), result});

  set_current(null_b);
  push(Inst::Store{Place::of(r), Operand::constant(Const::null(), result)});
  terminate(Terminator::Jump{after});

  set_current(val_b);
  if (length) {
    LocalId cell = new_temp(IrType::ptr(IrType::i64()));
    append_entry(Inst::StackAlloc{Place::of(cell), IrType::i64()});
    LocalId n = new_temp(IrType::i64());
    push(Inst::Call{Place::of(n), RuntimeFn::CStrlen, {obj}, IrType::i64()});
    push(Inst::Store{Place::of(cell), Operand::use(n)});
    push(Inst::Store{Place::of(r), Operand::use(cell)});
  } else {
    VEVEZ_CHECK(obj.is_use(), "a pointer-typed object is held in a place");
    LocalId f = new_temp(IrType::ptr(info.ty));
    push(Inst::GepField{Place::of(f), obj.place(), info.struct_name, info.index, info.ty});
    if (by_value) {
      LocalId v = new_temp(info.ty);
      push(Inst::Load{Place::of(v), Place::of(f), info.ty});
      push(Inst::Store{Place::of(r), Operand::use(v)});
    } else {
      push(Inst::Store{Place::of(r), Operand::use(f)});
    }
  }
  terminate(Terminator::Jump{after});

  set_current(after);
  LocalId o = new_temp(result);
  push(Inst::Load{Place::of(o), Place::of(r), result});
  return Operand::use(o);
}

}  // namespace vevez::ir
