// Needs: the drops the auto-drop pass placed.
// Leaves: no Drop of a local that can only ever hold null or nothing.
//
// A drop goes only when its local is provably empty: not a parameter (a sink
// parameter arrives owning its value), and used nowhere but in its own slot
// allocation, in stores of null or undef, and in drops. Any other occurrence
// (a store of a value, a move into it, a call's result or argument, a copy) may
// hand it an owned object, and its release stays.

#include "opt/dead_drops.h"

#include <unordered_set>

#include "opt/walk.h"

namespace vevez::opt {
namespace {

bool stores_nothing(const ir::Inst::Store& s) {
  if (!s.value.is_const()) return false;
  ir::ConstKind k = s.value.constant().value.kind;
  return k == ir::ConstKind::Null || k == ir::ConstKind::Undef;
}

// Locals that may hold a value: every occurrence outside the harmless ones.
std::unordered_set<ir::LocalId> filled_set(const ir::Body& body) {
  std::unordered_set<ir::LocalId> filled(body.params.begin(), body.params.end());
  for (const ir::Block& block : body.blocks) {
    for (const ir::Inst& inst : block.insts) {
      bool empty_store = false;
      if (const auto* s = inst.get_if<ir::Inst::Store>()) empty_store = stores_nothing(*s);
      bool slot = inst.is<ir::Inst::StackAlloc>();
      for_each_local(inst, [&](ir::LocalId x, LocalRole role) {
        if (role == LocalRole::Dropped) return;
        if (role == LocalRole::Def && slot) return;
        if (role == LocalRole::StoreTarget && empty_store) return;
        filled.insert(x);
      });
    }
    for_each_local(block.terminator, [&](ir::LocalId x, LocalRole) { filled.insert(x); });
  }
  return filled;
}

}  // namespace

uint32_t remove_dead_drops(ir::Body& body) {
  std::unordered_set<ir::LocalId> filled;
  bool computed = false;
  uint32_t removed = 0;
  for (ir::Block& block : body.blocks) {
    auto dead = [&](const ir::Inst& inst) {
      const auto* d = inst.get_if<ir::Inst::Drop>();
      if (!d || !d->place.is_local()) return false;
      if (!computed) {
        filled = filled_set(body);
        computed = true;
      }
      return !filled.contains(d->place.local);
    };
    bool any = false;
    for (const ir::Inst& inst : block.insts) any |= dead(inst);
    if (!any) continue;
    BlockRewrite out(body, block.id);
    for (uint32_t i = 0; i < out.old().size(); ++i) {
      if (dead(out.old()[i])) {
        ++removed;
      } else {
        out.keep(std::move(out.old()[i]), i);
      }
    }
    out.commit();
  }
  return removed;
}

}  // namespace vevez::opt
