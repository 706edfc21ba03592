// Optional struct fields own their struct, as a string field owns its text:
// what is stored there is a heap copy of its own, released with the field.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/module_lowerer.h"
#include "ir/runtime_fns.h"

namespace vevez::ir {

namespace {

// A heap struct made for whoever takes it: a heap copy, a clone, or a
// program function's answer (functions return structs of their own).
bool made_for_holder(const Body& body, LocalId x) {
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      const Place* d = inst.dest();
      if (!d || !d->is_local() || d->local != x) continue;
      if (inst.is<Inst::Alloc>()) return true;
      const auto* c = inst.get_if<Inst::Call>();
      return c && (!c->callee.starts_with("__") || c->callee == RuntimeFn::OptClone);
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> FnLowerer::owned_optional_field(const Place& p) const {
  if (!p.is_local()) return std::nullopt;
  // The field's address is computed just before it is written.
  const Block& here = body_.block(current_block());
  for (size_t i = here.insts.size(); i-- > 0;) {
    const Place* d = here.insts[i].dest();
    if (!d || !d->is_local() || d->local != p.local) continue;
    const auto* g = here.insts[i].get_if<Inst::GepField>();
    if (!g) return std::nullopt;
    return optional_struct_field(g->struct_name, g->field_idx);
  }
  return std::nullopt;
}

std::optional<std::string> FnLowerer::optional_struct_field(const std::string& struct_name, uint32_t index) const {
  auto decl = module_.struct_decls.find(struct_name);
  const StructFields* fields = module_.module.structs.find(struct_name);
  if (decl == module_.struct_decls.end() || !fields || index >= fields->size()) return std::nullopt;
  const std::vector<StructField>& declared = decl->second->fields;
  if (index >= declared.size() || declared[index].name != (*fields)[index].first) return std::nullopt;
  if (declared[index].ty.kind != TypeExprKind::Optional) return std::nullopt;
  const IrType& f = (*fields)[index].second;
  if (!f.is(IrTypeKind::Ptr)) return std::nullopt;
  return user_struct_of(f);
}

Operand FnLowerer::own_optional_struct(Operand v, const std::string& struct_name) {
  if (!v.is_use() || !v.place().is_local()) return v;
  const LocalId x = v.place().local;
  // A heap copy made here or a program function's answer is the caller's
  // already (functions return structs of their own); anything read from a
  // variable, a field or a parameter is copied.
  if (!param_locals_.contains(x.index)) {
    const Block& here = body_.block(current_block());
    for (size_t i = here.insts.size(); i-- > 0;) {
      const Place* d = here.insts[i].dest();
      if (!d || !d->is_local() || d->local != x) continue;
      if (here.insts[i].is<Inst::Alloc>()) return v;
      // `a ?? b` picks one side: each side the holder would not own is copied
      // where it is picked, so the join is always the holder's own and no
      // side is left unreleased.
      if (here.insts[i].is<Inst::Phi>()) return own_joined_sides(current_block(), i, struct_name);
      if (const auto* c = here.insts[i].get_if<Inst::Call>()) {
        if (!c->callee.starts_with("__") || c->callee == RuntimeFn::OptClone) return v;
      }
      break;
    }
  }
  const IrType t = operand_type(v);
  LocalId copy = new_temp(t, DropKind::GenFree);
  push(Inst::Call{Place::of(copy),
                  RuntimeFn::OptClone,
                  {std::move(v), Operand::constant(Const::fun_ptr("__vesk_clone_" + struct_name), IrType::str())},
                  t});
  return Operand::use(copy);
}

Operand FnLowerer::own_joined_sides(BlockId block, size_t phi_index, const std::string& struct_name) {
  const Inst::Phi& phi = *body_.block(block).insts[phi_index].get_if<Inst::Phi>();
  const LocalId x = phi.dest.local;
  const IrType t = phi.ty;
  std::vector<std::pair<BlockId, Operand>> incomings = phi.incomings;
  for (auto& [pred, op] : incomings) {
    if (!op.is_use() || !op.place().is_local() || made_for_holder(body_, op.place().local)) continue;
    // A side that is itself a join (`a ?? b ?? c`) is made the holder's the same way.
    if (std::optional<std::pair<BlockId, size_t>> inner = phi_defining(op.place().local)) {
      (void)own_joined_sides(inner->first, inner->second, struct_name);
      body_.local(op.place().local).drop_kind.reset();
      continue;
    }
    LocalId copy = new_temp(t);
    Block& from = body_.block(pred);
    body_.insert_inst(
        pred, static_cast<uint32_t>(from.insts.size()),
        Inst::Call{Place::of(copy),
                   RuntimeFn::OptClone,
                   {std::move(op), Operand::constant(Const::fun_ptr("__vesk_clone_" + struct_name), IrType::str())},
                   t});
    op = Operand::use(copy);
  }
  body_.block(block).insts[phi_index].get_if<Inst::Phi>()->incomings = std::move(incomings);
  body_.local(x).drop_kind = DropKind::GenFree;
  return Operand::use(x);
}

std::optional<std::pair<BlockId, size_t>> FnLowerer::phi_defining(LocalId x) const {
  for (size_t b = 0; b < body_.blocks.size(); ++b) {
    const Block& block = body_.blocks[b];
    for (size_t i = 0; i < block.insts.size(); ++i) {
      const Place* d = block.insts[i].dest();
      if (!d || !d->is_local() || d->local != x) continue;
      if (!block.insts[i].is<Inst::Phi>()) return std::nullopt;
      return std::pair{BlockId{static_cast<uint32_t>(b)}, i};
    }
  }
  return std::nullopt;
}

}  // namespace vevez::ir
