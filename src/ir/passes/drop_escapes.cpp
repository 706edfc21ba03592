/*
 * Answers whether an instruction may run after a slot's value has escaped. settle spreads the
 * noted points along the block successors, and after_escape then only reads the resulting tables.
 */
#include "ir/passes/drop_escapes.h"

#include <algorithm>

namespace vevez::ir::passes {

namespace {
// No instruction index is greater than this, so a block without an escape fails the comparison in
// after_escape.
constexpr uint32_t kNoEscape = UINT32_MAX;
}

void EscapePoints::note(LocalId slot, BlockId block, uint32_t index) {
  points_[slot].points.emplace_back(block.index, index);
}

void EscapePoints::settle(const Body& body) {
  const size_t n = body.blocks.size();
  std::vector<uint32_t> work;
  for (auto& [slot, r] : points_) {
    r.reached.assign(n, 0);
    r.first_in_block.assign(n, kNoEscape);
    work.clear();
    for (const auto& [b, i] : r.points) {
      VEVEZ_CHECK(b < n, "an escape point outside the body's blocks");
      r.first_in_block[b] = std::min(r.first_in_block[b], i);
      work.push_back(b);
    }
    // Everything a successor of an escaping block reaches runs after it,
    // including the escaping block itself when a loop leads back to it.
    while (!work.empty()) {
      const uint32_t b = work.back();
      work.pop_back();
      body.blocks[b].terminator.for_each_successor([&](BlockId s) {
        VEVEZ_CHECK(s.index < n, "a branch to a block outside the body");
        // Each block is queued here at most once per slot, so loops end.
        if (!r.reached[s.index]) {
          r.reached[s.index] = 1;
          work.push_back(s.index);
        }
      });
    }
  }
}

bool EscapePoints::after_escape(LocalId slot, BlockId block, uint32_t index) const {
  auto it = points_.find(slot);
  if (it == points_.end()) return false;
  const Reach& r = it->second;
  VEVEZ_CHECK(block.index < r.reached.size(), "escape reach asked before it was settled");
  // The comparison is strict: with an escape at 3, instruction 3 is not after it but 4 is. In a
  // reached block even instruction 0 is.
  return r.reached[block.index] || r.first_in_block[block.index] < index;
}

}  // namespace vevez::ir::passes
