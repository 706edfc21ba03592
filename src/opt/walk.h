#pragma once
// What the value passes share beyond the IR's own walk (ir/operands.h): the
// passes that must prove a local is used only in a few known ways (a slot's
// own loads and stores, a field address's loads and stores) count every other
// occurrence as an escape, so a form they do not know is never rewritten.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ir/body.h"
#include "ir/inst.h"
#include "ir/operands.h"
#include "ir/value.h"

namespace vevez::opt {

using ir::LocalRole;

// The local of a place that is exactly Local(x).
inline std::optional<ir::LocalId> plain_local(const ir::Place& p) {
  if (p.is_local()) return p.local;
  return std::nullopt;
}
inline std::optional<ir::LocalId> plain_use(const ir::Operand& op) {
  if (op.is_use()) return plain_local(op.place());
  return std::nullopt;
}

// How many times each local is written: plain destinations, the roots of other
// destinations and the sources of moves count, and a parameter's incoming value.
// Indexed by local id.
using DefCounts = std::vector<uint32_t>;
DefCounts count_defs(const ir::Body& body);

// Whether reading local x later gives the value it had when a copy of it was
// taken: it is written at most once in the whole body.
// A local made after the count is written once.
bool is_stable(const DefCounts& defs, ir::LocalId x);

// Rebuilds one block's instruction list, carrying each kept instruction's span
// to its new position.
class BlockRewrite {
 public:
  BlockRewrite(ir::Body& body, ir::BlockId block);
  // The old instruction list, to read while the new one is built.
  std::vector<ir::Inst>& old() { return old_; }
  void keep(ir::Inst inst, uint32_t old_index);
  void add(ir::Inst inst);
  void commit();

 private:
  ir::Body& body_;
  ir::BlockId block_;
  std::vector<ir::Inst> old_;
  std::vector<ir::Inst> insts_;
  std::vector<std::pair<uint32_t, Span>> spans_;
};

// I1 to F64: the types the value passes work on.
bool is_scalar(const ir::IrType& t);

}  // namespace vevez::opt
