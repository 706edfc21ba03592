/*
 * Counts the writes to each local for the stability test, and rebuilds a block by emptying it,
 * collecting kept and added instructions, and storing them with their spans on commit; until then
 * the block stays empty.
 */
#include "opt/walk.h"

#include "ir/types.h"

namespace vevez::opt {

DefCounts count_defs(const ir::Body& body) {
  DefCounts defs(body.locals.size(), 0);
  auto bump = [&](ir::LocalId x) {
    if (x.index < defs.size()) ++defs[x.index];
  };
  // A parameter holds the caller's value before any instruction runs.
  for (ir::LocalId p : body.params) bump(p);
  for (const ir::Block& b : body.blocks) {
    for (const ir::Inst& inst : b.insts) {
      // A move may clear its source, so the source counts as written too.
      if (const auto* m = inst.get_if<ir::Inst::Move>()) bump(m->src.root());
      for_each_local(inst, [&](ir::LocalId x, LocalRole role) {
        if (role == LocalRole::Def || role == LocalRole::DefInner) bump(x);
      });
    }
  }
  return defs;
}

// A parameter that is moved from once counts 2, its incoming value plus the move, so it is not
// stable.
bool is_stable(const DefCounts& defs, ir::LocalId x) { return x.index >= defs.size() || defs[x.index] <= 1; }

BlockRewrite::BlockRewrite(ir::Body& body, ir::BlockId block)
    : body_(body), block_(block), old_(std::move(body.block(block).insts)) {
  body.block(block).insts.clear();
}

void BlockRewrite::keep(ir::Inst inst, uint32_t old_index) {
  // Spans are looked up by old position, so call this before commit erases them.
  if (std::optional<Span> span = body_.span_of(block_, old_index)) {
    spans_.emplace_back(static_cast<uint32_t>(insts_.size()), *span);
  }
  insts_.push_back(std::move(inst));
}

void BlockRewrite::add(ir::Inst inst) { insts_.push_back(std::move(inst)); }

void BlockRewrite::commit() {
  // Erase first, as old and new positions overlap: with instruction 1 of three dropped, the span
  // of 2 is stored at 1.
  for (uint32_t i = 0; i < old_.size(); ++i) body_.spans.erase(ir::InstPosition{block_, i});
  for (const auto& [index, span] : spans_) body_.spans[ir::InstPosition{block_, index}] = span;
  body_.block(block_).insts = std::move(insts_);
}

bool is_scalar(const ir::IrType& t) { return ir::is_scalar_type(t); }

}  // namespace vevez::opt
