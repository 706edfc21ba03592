// Model intrinsics: calls of reserved generic names with a model struct as
// the type argument (`__table_of<User>()`), expanded in place from the
// struct's layout and its model description. The database library reads and
// writes every model through them.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/model_info.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

// Each value needs three things kept in step: an entry in the name table of `intrinsic_named`, an
// argument count in `lower_model_intrinsic` (one unless listed there), and a case in its switch
// that returns. A value without a case would run into the unreachable check at the end.
enum class Intrinsic : uint8_t { TableOf, SoftDeletes, ColumnsOf, KeyOf, SetKey, ToMap, ToRow, RowTo, Validate };

// The prefix test turns ordinary names away before the linear scan. A name that starts with two
// underscores but is not in the table also gives nullopt, so it is still free to be a normal
// function.
std::optional<Intrinsic> intrinsic_named(const std::string& name) {
  if (name.size() < 2 || !name.starts_with("__")) return std::nullopt;
  static const std::pair<const char*, Intrinsic> names[] = {
      {"__table_of", Intrinsic::TableOf},     {"__soft_deletes", Intrinsic::SoftDeletes},
      {"__columns_of", Intrinsic::ColumnsOf}, {"__key_of", Intrinsic::KeyOf},
      {"__set_key", Intrinsic::SetKey},       {"__to_map", Intrinsic::ToMap},
      {"__row_to", Intrinsic::RowTo},         {"__validate", Intrinsic::Validate},
      {"__to_row", Intrinsic::ToRow},
  };
  for (const auto& [n, which] : names) {
    if (name == n) return which;
  }
  return std::nullopt;
}

IrType strings_type() { return IrType::ptr(IrType::str()); }
IrType any_record() { return IrType::struct_(std::string(kAny)); }
IrType any_pointer() { return IrType::ptr(any_record()); }

// Decides which field types can pass through an any-value: any-values themselves, scalars, texts
// and byte pointers. `__to_map` and `__to_row` leave out a field of another type, and `__row_to`
// stores nothing into it.
bool is_convertible(const IrType& t) {
  if (is_any_type(t) || is_scalar_type(t) || t == IrType::str()) return true;
  return t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::U8);
}

}  // namespace

// Returns nullopt only when the name is no intrinsic, which leaves the call to the caller. From
// then on each exit gives an operand, a void one when the arguments are too few or the type
// argument is missing or no struct, so the call counts as handled.
std::optional<Operand> FnLowerer::lower_model_intrinsic(const std::string& name, std::span<const TypeExpr> type_args,
                                                        std::span<const Expr> args, Span span) {
  std::optional<Intrinsic> which = intrinsic_named(name);
  if (!which) return std::nullopt;
  // Refused here, before anything is emitted: the call would otherwise go on
  // as a call of a generic function that does not exist.
  size_t needed = *which == Intrinsic::SetKey ? 2
                  : *which == Intrinsic::TableOf || *which == Intrinsic::SoftDeletes || *which == Intrinsic::ColumnsOf
                      ? 0
                      : 1;
  // Only too few arguments are refused. `__set_key` with one argument fails with "takes 2
  // arguments (the model value and the new key), found 1", while a surplus argument passes this
  // test and is never lowered.
  if (args.size() < needed) {
    module_.fail("`" + name + "` takes " + std::to_string(needed) + (needed == 1 ? " argument" : " arguments") +
                     (*which == Intrinsic::SetKey ? " (the model value and the new key)" : " (the model value)") +
                     ", found " + std::to_string(args.size()),
                 span);
    return void_value();
  }
  if (type_args.empty()) return void_value();
  IrType t = module_.resolved_annotation_type(type_args[0]);
  // Inside a generic instance the type argument may be a type parameter, so it is bound before the
  // struct test below looks at it.
  if (!module_.type_bindings.empty()) t = module_.bind_type_params(t);
  // A model may be written as a pointer to its struct. One level is removed, so a pointer to a
  // pointer still fails the next test.
  if (t.is(IrTypeKind::Ptr)) t = IrType(t.pointee());
  if (!t.is(IrTypeKind::Struct)) return void_value();
  const std::string struct_name = t.name;
  StructFields fields;
  if (const StructFields* f = module_.module.structs.find(struct_name)) fields = *f;
  ModelInfo info;
  auto decl = module_.struct_decls.find(struct_name);
  // The written declaration is read only for a struct that is not generic and whose declared name
  // is the layout's name. Others, such as an instance of a generic struct, get a description
  // derived from the name and fields alone.
  if (decl != module_.struct_decls.end() && decl->second->type_params.empty() && decl->second->name == struct_name) {
    info = read_model_info(*decl->second);
  } else {
    info = default_model_info(struct_name, fields);
  }
  auto model_of = [&](const std::string& field) { return model_field_by_name(info.fields, field); };
  // `i` is the field's position in the struct's layout, not its rank among the mapped columns.
  // Loops that skip a field must therefore go on counting it.
  auto field_address = [&](const Place& base, uint32_t i) {
    LocalId g = new_temp(IrType::ptr(fields[i].second));
    push(Inst::GepField{Place::of(g), base, struct_name, i, fields[i].second});
    return g;
  };
  auto load = [&](LocalId address, const IrType& ty) {
    LocalId v = new_temp(ty);
    push(Inst::Load{Place::of(v), Place::of(address), ty});
    return Operand::use(v);
  };
  // Arguments are lowered on demand, so code for one is emitted only where a case asks for it. `k`
  // must stay below the count checked above.
  auto lower_arg = [&](size_t k) { return lower_sub(args[k]); };

  switch (*which) {
    case Intrinsic::TableOf: return Operand::constant(Const::str(info.table), IrType::str());
    case Intrinsic::SoftDeletes: return Operand::constant(Const::bool_(info.soft_deletes), IrType::i1());
    case Intrinsic::ColumnsOf: {
      // The list is threaded through the calls: a push takes the current list and returns the one
      // to use next, hence the reassignment. With fields id, cache (ignored) and name, two pushes
      // follow, in layout order.
      Operand list = call_runtime_owned(strings_type(), DropKind::ArrayFreePtr, RuntimeFn::ArrayNewPtr, {});
      for (const auto& [field, ty] : fields) {
        ModelField m = model_of(field);
        if (m.ignore) continue;
        list = call_runtime_owned(strings_type(), DropKind::ArrayFreePtr, RuntimeFn::ArrayPushPtr,
                                  {std::move(list), Operand::constant(Const::str(m.column), IrType::str())});
      }
      return list;
    }
    case Intrinsic::Validate: {
      Operand model = lower_arg(0);
      Operand errors = call_runtime_owned(strings_type(), DropKind::ArrayFreePtr, RuntimeFn::ArrayNewPtr, {});
      // A constant operand has no place to take field addresses from, so the result is the list as
      // created, still empty.
      if (!model.is_use()) return errors;
      for (uint32_t i = 0; i < fields.size(); ++i) {
        ModelField m = model_of(fields[i].first);
        if (m.rules.empty()) continue;
        const IrType& ty = fields[i].second;
        LocalId address = field_address(model.place(), i);
        // The field is boxed once and the same record serves all its rules. A field that is
        // already an any-value is passed by address instead.
        Operand value = is_any_type(ty) ? Operand::use(address) : box_any(load(address, ty));
        for (const ModelRule& rule : m.rules) {
          errors = call_runtime_owned(strings_type(), DropKind::ArrayFreePtr, RuntimeFn::RuleCheck,
                                      {std::move(errors), Operand::constant(Const::str(m.name), IrType::str()),
                                       Operand::constant(Const::str(rule.name), IrType::str()), value,
                                       Operand::constant(Const::float_(rule.arg), IrType::f64())});
        }
      }
      return errors;
    }
    case Intrinsic::KeyOf:
    case Intrinsic::SetKey: {
      Operand model = lower_arg(0);
      bool set = *which == Intrinsic::SetKey;
      Operand zero = Operand::constant(Const::int_(0), IrType::i64());
      if (!model.is_use()) return zero;
      auto key = model_field_position(fields, info.fields);
      // Without a key field the read gives 0 and the write does nothing; the new key's expression
      // is then not even lowered.
      if (!key) return set ? void_value() : zero;
      LocalId address = field_address(model.place(), static_cast<uint32_t>(key->first));
      const IrType& ty = key->second.second;
      // The key is read as a 64-bit integer whatever the field's width, and a write converts the
      // other way, to the field's own type. A 32-bit key holding 7 thus comes back as a 64-bit 7.
      if (!set) return coerce_to(load(address, ty), IrType::i64());
      Operand value = coerce_to(lower_arg(1), ty);
      push(Inst::Store{Place::of(address), std::move(value)});
      return void_value();
    }
    // `__to_row` is `__to_map` with the hidden fields: the row the database
    // library writes, where a map for the outside world leaves them out.
    case Intrinsic::ToMap:
    case Intrinsic::ToRow: {
      Operand model = lower_arg(0);
      IrType map_ty = map_sp_type(kAny);
      Operand map = map_new(map_ty);
      if (!model.is_use()) return map;
      for (uint32_t i = 0; i < fields.size(); ++i) {
        ModelField m = model_of(fields[i].first);
        const IrType& ty = fields[i].second;
        // An ignored field is left out of both forms, a hidden one only of `__to_map`.
        if (m.ignore || (m.hidden && *which == Intrinsic::ToMap) || !is_convertible(ty)) continue;
        LocalId address = field_address(model.place(), i);
        Operand key = Operand::constant(Const::str(m.column), IrType::str());
        // An optional text may be null, so it is turned into a record by the null-aware call. As
        // it is already boxed, it is set directly rather than through `map_set`.
        if (m.optional && ty == IrType::str()) {
          Operand record = call_into_temp(any_pointer(), RuntimeFn::AnyFromStrOrNull, {load(address, ty)});
          push(
              Inst::Call{std::nullopt, RuntimeFn::MapSpSet, {map, std::move(key), std::move(record)}, IrType::void_()});
          continue;
        }
        Operand value = is_any_type(ty) ? Operand::use(address) : load(address, ty);
        map_set(map, map_ty, std::move(key), std::move(value));
      }
      return map;
    }
    case Intrinsic::RowTo: {
      Operand row = lower_arg(0);
      LocalId slot = new_temp(IrType::ptr(t));
      // The slot is allocated once in the entry block, so a loop does not grow the stack. The
      // operand returned is this slot's address: a later pass overwrites the earlier model, and a
      // caller that keeps one needs a copy.
      append_entry(Inst::StackAlloc{Place::of(slot), t});
      // A pass of a loop refills the slot: what the last one left goes first.
      emit_drop_call(Place::of(slot), struct_name);
      for (uint32_t i = 0; i < fields.size(); ++i) {
        ModelField m = model_of(fields[i].first);
        if (m.ignore) continue;
        const IrType& ty = fields[i].second;
        // The program's own `__cell` (the database library's), under its symbol.
        Operand cell = emit_sret_call(module_.fn_symbol("__cell"),
                                      {row, Operand::constant(Const::str(m.column), IrType::str())}, std::string(kAny));
        LocalId address = field_address(Place::of(slot), i);
        // The cell's record is copied into the field, since the next call refills the cell.
        if (is_any_type(ty)) {
          emit_struct_copy(Place::of(address), cell, std::string(kAny));
        } else if (m.optional && ty == IrType::str()) {
          Operand text = call_runtime_owned(IrType::str(), DropKind::Free, RuntimeFn::AnyAsStrOrNull, {cell});
          push(Inst::Store{Place::of(address), std::move(text)});
        } else if (ty == IrType::str()) {
          // A missing or NULL cell is an empty text, not the text "null",
          // which a save would write back as data.
          Operand text = call_runtime_owned(IrType::str(), DropKind::Free, RuntimeFn::AnyAsStrOrEmpty, {cell});
          push(Inst::Store{Place::of(address), std::move(text)});
        } else if (ty == IrType::ptr(IrType::u8())) {
          // The cell lends its bytes and is refilled by the next call: the
          // struct keeps a copy of its own.
          Operand lent = unbox_any(cell, ty);
          Operand copy = call_into_temp(ty, RuntimeFn::ArrayDupData,
                                        {std::move(lent), Operand::constant(Const::int_(1), IrType::i64())});
          push(Inst::Store{Place::of(address), std::move(copy)});
        } else if (is_convertible(ty)) {
          // Only scalars get this far, the other convertible types being handled above. They hold
          // no memory of their own, so the unboxed value is stored as it is.
          push(Inst::Store{Place::of(address), unbox_any(cell, ty)});
        }
      }
      return Operand::use(slot);
    }
  }
  VEVEZ_UNREACHABLE("an intrinsic outside the list");
}

// Marks the temporary that receives the result with `drop`. The kind must fit what the callee
// returns: here `ArrayFreePtr` goes with the string lists and `Free` with the texts.
Operand FnLowerer::call_runtime_owned(const IrType& ret, DropKind drop, SharedText callee, std::vector<Operand> args) {
  LocalId t = new_temp(ret, drop);
  push(Inst::Call{Place::of(t), std::move(callee), std::move(args), ret});
  return Operand::use(t);
}

}  // namespace vevez::ir
