#pragma once
// Where owned variable slots escape: a call that may keep or hand back the
// value, or a store that shares it. Before its first escape a slot is the
// only holder of its value, so an overwrite there may still release the old
// one; from an escape on (also around a loop) it may not.

#include <cstdint>
#include <vector>

#include "ir/body.h"
#include "ir/passes/local_table.h"

namespace vevez::ir::passes {

class EscapePoints {
 public:
  // The slot's value escapes at instruction `index` of block `block`.
  void note(LocalId slot, BlockId block, uint32_t index);
  bool escaped(LocalId slot) const { return points_.contains(slot); }
  bool empty() const { return points_.empty(); }

  // Works out, per escaped slot, the blocks some escape reaches; call once
  // after the last note and before the first after_escape.
  void settle(const Body& body);
  // Whether instruction `index` of block `block` may run after an escape of
  // the slot on some path.
  bool after_escape(LocalId slot, BlockId block, uint32_t index) const;

 private:
  struct Reach {
    std::vector<std::pair<uint32_t, uint32_t>> points;  // (block position, instruction)
    std::vector<uint8_t> reached;                       // blocks entered after an escape
    std::vector<uint32_t> first_in_block;               // earliest escape per block
  };
  LocalMap<Reach> points_;
};

}  // namespace vevez::ir::passes
