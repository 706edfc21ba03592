// Who owns a map that changes hands: a function's caller receives a map of
// its own, and so does a struct field, which its struct's drop releases.

#include <string>
#include <vector>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

// How a map of the type is copied and released; empty names for a map whose
// values cannot be stored (nothing a struct or a caller could own).
struct MapOwning {
  SharedText dup;
  SharedText release;
  std::string clone;  // the value struct's clone, for a map of structs
  DropKind drop = DropKind::MapSpFree;
};

MapOwning map_owning(const IrType& t, const std::optional<std::string>& value_struct) {
  if (value_struct) return {RuntimeFn::MapSpDupWith, RuntimeFn::MapSpFree, "__vesk_clone_" + *value_struct};
  if (boxed_map_value(t)) return {RuntimeFn::MapAnyDup, RuntimeFn::MapSpFree, {}};
  switch (map_kind(t)) {
    case MapKind::SS: return {RuntimeFn::MapSsDup, RuntimeFn::MapSsFree, {}, DropKind::MapSsFree};
    case MapKind::SI: return {RuntimeFn::MapSiDup, RuntimeFn::MapSiFree, {}, DropKind::MapSiFree};
    case MapKind::SP: return {};
  }
  VEVEZ_UNREACHABLE("map kind");
}

}  // namespace

Operand FnLowerer::own_map_value(const Expr& e, Operand v, bool moves_variables) {
  const IrType t = operand_type(v);
  if (!is_map_type(t) || !v.is_use() || !v.place().is_local()) return v;
  // A literal or a runtime answer is the holder's own already; so is what a
  // function of the program returns. A sink parameter is released at the
  // returns, so its holder takes a copy.
  const LocalId x = v.place().local;
  if (body_.local(x).drop_kind && !is_param(x)) return v;
  if (const CallExpr* c = e.get_if<CallExpr>()) {
    const IdentExpr* id = c->callee->get_if<IdentExpr>();
    if (id && module_.fn_signatures.contains(module_.scoped_fn_name(id->name))) return v;
  }
  // The ownership check sees a local variable handed on as moved, and the
  // drop pass empties its slot.
  if (moves_variables && names_local_variable(e)) return v;
  return copy_map(std::move(v));
}

Operand FnLowerer::copy_map(Operand v) {
  const IrType t = operand_type(v);
  if (!is_map_type(t)) return v;
  MapOwning o = map_owning(t, map_struct_value(t));
  if (o.dup.empty()) return v;
  std::vector<Operand> args{std::move(v)};
  if (!o.clone.empty()) args.push_back(Operand::constant(Const::fun_ptr(o.clone), IrType::ptr(IrType::void_())));
  LocalId d = new_temp(t, o.drop);
  push(Inst::Call{Place::of(d), o.dup, std::move(args), t});
  return Operand::use(d);
}

Operand FnLowerer::replace_map_field(const Place& p, const Expr& e, Operand n) {
  const IrType ft = place_type(p).pointee();
  MapOwning o = map_owning(ft, map_struct_value(ft));
  if (o.release.empty()) return n;
  // Copied before the old map goes: `a.m = a.m` reads the old map.
  Operand held = own_map_value(e, std::move(n), true);
  LocalId old = new_temp(ft);
  push(Inst::Load{Place::of(old), p, ft});
  push(Inst::Call{std::nullopt, o.release, {Operand::use(old)}, IrType::void_()});
  return held;
}

}  // namespace vevez::ir
