// Struct values as values: copies through the generated copy functions,
// releases before a slot is refilled, return slots, heap copies, and the
// declarations, assignments, parameters and returns that hold structs.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_runtime_name(const std::string& n) { return n.size() >= 2 && n.starts_with("__"); }

// Values whose storage is made fresh for this expression: a declaration takes
// it over instead of copying it.
bool is_fresh_value(ExprKind k) {
  return k == ExprKind::Call || k == ExprKind::StructLit || k == ExprKind::Conditional || k == ExprKind::MatchExpr;
}

}  // namespace

void FnLowerer::emit_drop_call(Place p, const std::string& struct_name) {
  if (is_runtime_name(struct_name)) return;
  push(Inst::Call{std::nullopt, drop_fn_name(struct_name), {Operand::use(std::move(p))}, IrType::void_()});
}

void FnLowerer::emit_struct_copy(Place dst, const Operand& src, const std::string& struct_name) {
  if (!module_.module.structs.contains(struct_name) || !src.is_use()) return;
  push(Inst::Call{std::nullopt, "__vesk_copy_" + struct_name, {Operand::use(std::move(dst)), src}, IrType::void_()});
}

Operand FnLowerer::copy_struct_to_heap(const Operand& src, const std::string& struct_name) {
  LocalId t = new_temp(IrType::ptr(IrType::struct_(struct_name)), DropKind::GenFree);
  push(Inst::Alloc{Place::of(t), IrType::struct_(struct_name)});
  emit_struct_copy(Place::of(t), src, struct_name);
  return Operand::use(t);
}

// The result slot of a struct-returning call site, passed as the last argument.
Operand FnLowerer::sret_slot(const std::string& struct_name) {
  LocalId s = new_temp(IrType::ptr(IrType::struct_(struct_name)));
  append_entry(Inst::StackAlloc{Place::of(s), IrType::struct_(struct_name)});
  // The struct left by this call site's previous run is released first.
  emit_drop_call(Place::of(s), struct_name);
  return Operand::use(s);
}

Operand FnLowerer::emit_sret_call(std::string callee, std::vector<Operand> args, const std::string& struct_name) {
  args.push_back(sret_slot(struct_name));
  LocalId r = new_temp(IrType::ptr(IrType::struct_(struct_name)));
  push(Inst::Call{Place::of(r), std::move(callee), std::move(args), body_.local(r).ty});
  return Operand::use(r);
}

Operand FnLowerer::emit_indirect_sret_call(const Place& closure, std::vector<Operand> args,
                                           const std::string& struct_name) {
  args.push_back(sret_slot(struct_name));
  LocalId r = new_temp(IrType::ptr(IrType::struct_(struct_name)));
  push(Inst::CallIndirect{Place::of(r), closure, std::move(args), body_.local(r).ty});
  return Operand::use(r);
}

bool FnLowerer::is_stack_struct_local(const Operand& v) const {
  if (!v.is_use() || !v.place().is_local()) return false;
  LocalId id = v.place().local;
  if (param_locals_.contains(id.index)) return false;
  for (const Block& b : body_.blocks) {
    for (const Inst& i : b.insts) {
      const auto* sa = i.get_if<Inst::StackAlloc>();
      if (sa && sa->dest.is_local() && sa->dest.local == id) return true;
    }
  }
  return false;
}

bool FnLowerer::is_optional_expr(const Expr& e) {
  // `null` is the checker's undetermined type; everything else says so itself.
  return e.is<NullExpr>() || module_.facts.type_of(e).is(Type::Optional);
}

void FnLowerer::note_optional(LocalId id, const TypeExpr& te) {
  if (te.kind == TypeExprKind::Optional) optional_locals_.insert(id.index);
}

void FnLowerer::lower_struct_var_decl(const VarDeclStmt& d, const std::string& struct_name,
                                      std::optional<Operand> value) {
  uint8_t iv = d.is_const ? 0 : 1;
  IrType st = IrType::struct_(struct_name);
  if (!d.init) {
    declare_var(d.name, st, iv);
    return;
  }
  Operand v = value ? std::move(*value) : lower_sub(*d.init);
  if (failed()) return;
  if (is_fresh_value(d.init->kind()) && v.is_use() && v.place().is_local() && !is_param(v.place().local)) {
    // The variable takes over the fresh value's storage.
    bind(d.name, v.place().local);
    if (!body_.local(v.place().local).name) body_.taken_over_names.emplace_back(v.place().local, d.name);
    return;
  }
  // Both written and inferred declarations copy: the new variable never
  // shares storage with the value it was made from.
  LocalId slot = declare_var(d.name, st, iv);
  emit_drop_call(Place::of(slot), struct_name);
  emit_struct_copy(Place::of(slot), v, struct_name);
}

Operand FnLowerer::assign_struct(const Place& p, Operand v, const std::string& struct_name) {
  bool self_assign = p.is_local() && v.is_use() && v.place().is_local() && v.place().local == p.local;
  if (!self_assign) emit_drop_call(p, struct_name);
  emit_struct_copy(p, v, struct_name);
  return v;
}

Operand FnLowerer::replace_field_value(const Place& p, Operand n) {
  IrType ft = place_type(p).pointee();
  if (is_json_type(ft)) {
    // The new reference is taken before the old one is given back: both may
    // be the same node.
    Operand held = own_json(std::move(n));
    LocalId o = new_temp(ft);
    push(Inst::Load{Place::of(o), p, ft});
    push(Inst::Call{std::nullopt, RuntimeFn::JsonFree, {Operand::use(o)}, IrType::void_()});
    return held;
  }
  if (ft == IrType::str()) {
    // Copied before the old text is freed: `b.s = b.s` reads the old text.
    Operand copy = Operand::constant(Const::null(), ft);
    if (!n.is_const() || n.constant().value.kind != ConstKind::Null) {
      LocalId t = new_temp(ft);
      push(Inst::Call{Place::of(t), RuntimeFn::StrDup, {std::move(n)}, ft});
      copy = Operand::use(t);
    }
    LocalId o = new_temp(ft);
    push(Inst::Load{Place::of(o), p, ft});
    push(Inst::Call{std::nullopt, RuntimeFn::CFree, {Operand::use(o)}, IrType::void_()});
    return copy;
  }
  std::optional<std::string> owned = owned_optional_field(p);
  if (user_struct_of(ft) && ft.is(IrTypeKind::Ptr) && is_stack_struct_local(n)) {
    n = copy_struct_to_heap(n, *user_struct_of(ft));
  } else if (owned) {
    n = own_optional_struct(std::move(n), *owned);
  }
  if (owned) {
    // The field's old struct goes once the new one is in hand (it may be
    // the source of the copy).
    LocalId o = new_temp(ft);
    push(Inst::Load{Place::of(o), p, ft});
    push(Inst::Call{std::nullopt,
                    RuntimeFn::OptRelease,
                    {Operand::use(o), Operand::constant(Const::fun_ptr(drop_fn_name(*owned)), IrType::str())},
                    IrType::void_()});
  }
  return n;
}

bool FnLowerer::lower_struct_return(const ReturnStmt& r) {
  if (!r.value) return false;
  if (sret_local_) {
    Operand v = lower_sub(*r.value);
    if (failed()) return true;
    const std::string name = body_.local(*sret_local_).ty.pointee().name;
    // A plain value returned where the result is an any-value is boxed first:
    // copying its bits as a record would read past them.
    if (name == kAny) v = box_any(std::move(v));
    emit_struct_copy(Place::of(*sret_local_), v, name);
    terminate(Terminator::Return{Operand::use(*sret_local_)});
    return true;
  }
  std::optional<std::string> s = user_struct_of(body_.ret);
  if (!s || !body_.ret.is(IrTypeKind::Ptr)) return false;
  // A struct reference result outlives the frame: a frame struct goes to the heap.
  Operand v = lower_sub(*r.value);
  if (failed()) return true;
  if (is_stack_struct_local(v)) {
    v = copy_struct_to_heap(v, *s);
  } else if (ret_annotation_ && ret_annotation_->kind == TypeExprKind::Optional && v.is_use() && v.place().is_local() &&
             !body_.local(v.place().local).drop_kind) {
    // An optional read from a variable stays that variable's (it is released
    // at the return): the caller receives a copy of its own, as with a text.
    LocalId held = new_temp(body_.ret, DropKind::GenFree);
    push(Inst::Call{Place::of(held),
                    RuntimeFn::OptClone,
                    {std::move(v), Operand::constant(Const::fun_ptr("__vesk_clone_" + *s), IrType::str())},
                    body_.ret});
    v = Operand::use(held);
  }
  terminate(Terminator::Return{std::move(v)});
  return true;
}

void FnLowerer::bind_struct_param(const std::string& name, LocalId param, const std::string& struct_name) {
  // A parameter the body writes gets a copy of its own, so the caller's struct
  // keeps its value.
  LocalId slot = declare_var(name, IrType::struct_(struct_name), 1);
  Inst copy = Inst::Call{
      std::nullopt, "__vesk_copy_" + struct_name, {Operand::use(slot), Operand::use(param)}, IrType::void_()};
  append_entry(std::move(copy));
}

}  // namespace vevez::ir
