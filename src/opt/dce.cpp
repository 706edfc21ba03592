// Needs: nothing computed beforehand.
// Leaves: no Assign, BinOp, UnaryOp, Load, Gep, GepField, Cast or Phi into a
// plain local that nothing reads; calls, stores, drops and slots all stay.

#include "opt/dce.h"

#include <vector>

#include "opt/walk.h"

namespace vevez::opt {
namespace {

constexpr int kMaxSweeps = 8;

// Every local read anywhere, and the parameters. A destination is no read,
// except the root of a destination that writes into memory or a part.
// Indexed by local id.
using UsedSet = std::vector<bool>;

UsedSet used_set(const ir::Body& body) {
  UsedSet used(body.locals.size(), false);
  auto mark = [&](ir::LocalId x) {
    if (x.index < used.size()) used[x.index] = true;
  };
  for (ir::LocalId p : body.params) mark(p);
  auto note = [&](ir::LocalId x, LocalRole role) {
    if (role != LocalRole::Def) mark(x);
  };
  for (const ir::Block& block : body.blocks) {
    for (const ir::Inst& inst : block.insts) {
      for_each_local(inst, note);
      // A move may release what its destination held, so that value is read.
      if (const auto* m = inst.get_if<ir::Inst::Move>()) mark(m->dest.root());
    }
    for_each_local(block.terminator, note);
  }
  return used;
}

bool is_dead_inst(const ir::Inst& inst, const UsedSet& used) {
  if (!ir::is_pure(inst.kind())) return false;
  const ir::Place* dest = inst.dest();
  return dest && dest->is_local() && dest->local.index < used.size() && !used[dest->local.index];
}

}  // namespace

uint32_t dce(ir::Body& body) {
  uint32_t total = 0;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    UsedSet used = used_set(body);
    uint32_t removed = 0;
    for (ir::Block& block : body.blocks) {
      bool any = false;
      for (const ir::Inst& inst : block.insts) any |= is_dead_inst(inst, used);
      if (!any) continue;
      BlockRewrite out(body, block.id);
      for (uint32_t i = 0; i < out.old().size(); ++i) {
        if (is_dead_inst(out.old()[i], used)) {
          ++removed;
        } else {
          out.keep(std::move(out.old()[i]), i);
        }
      }
      out.commit();
    }
    total += removed;
    if (removed == 0) break;
  }
  return total;
}

}  // namespace vevez::opt
