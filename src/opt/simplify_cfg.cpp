// Needs: terminators as the other passes left them; computes the predecessor
// lists itself.
// Leaves: every phi naming only current predecessors (a phi that lost all of
// them assigns undef); unreachable blocks empty and ending in Unreachable, and
// no phi incoming naming one of them.

#include "opt/simplify_cfg.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "opt/walk.h"

namespace vevez::opt {

bool simplify_cfg(ir::Body& body) {
  body.compute_preds();
  bool changed = false;
  for (ir::Block& block : body.blocks) {
    const std::vector<ir::BlockId>& preds = block.preds;
    for (ir::Inst& inst : block.insts) {
      auto* phi = inst.get_if<ir::Inst::Phi>();
      if (!phi) continue;
      size_t before = phi->incomings.size();
      std::erase_if(phi->incomings,
                    [&](const auto& in) { return std::find(preds.begin(), preds.end(), in.first) == preds.end(); });
      if (phi->incomings.size() == before) continue;
      changed = true;
      if (phi->incomings.empty()) {
        ir::Inst::Phi old = std::move(*phi);
        inst = ir::Inst::Assign{std::move(old.dest), ir::Operand::constant(ir::Const::undef(), std::move(old.ty))};
      }
    }
  }
  return changed;
}

uint32_t remove_unreachable_blocks(ir::Body& body) {
  if (body.blocks.empty()) return 0;
  std::vector<bool> reached(body.blocks.size(), false);
  std::deque<ir::BlockId> work{ir::BlockId{0}};
  reached[0] = true;
  while (!work.empty()) {
    ir::BlockId id = work.front();
    work.pop_front();
    if (id.index >= body.blocks.size()) continue;
    for (ir::BlockId s : body.blocks[id.index].terminator.successors()) {
      if (s.index < reached.size() && !reached[s.index]) {
        reached[s.index] = true;
        work.push_back(s);
      }
    }
  }
  uint32_t emptied = 0;
  for (ir::Block& block : body.blocks) {
    if (reached[block.id.index]) continue;
    if (block.insts.empty() && block.terminator.is_open()) continue;
    BlockRewrite(body, block.id).commit();
    block.terminator = ir::Terminator::Unreachable{};
    ++emptied;
  }
  // An incoming from an emptied block would name a value whose definition just
  // went; such edges no longer exist, so their incomings go with them.
  if (emptied != 0) {
    for (ir::Block& block : body.blocks) {
      if (!reached[block.id.index]) continue;
      for (ir::Inst& inst : block.insts) {
        if (auto* phi = inst.get_if<ir::Inst::Phi>()) {
          std::erase_if(phi->incomings,
                        [&](const auto& in) { return in.first.index < reached.size() && !reached[in.first.index]; });
        }
      }
    }
  }
  return emptied;
}

}  // namespace vevez::opt
