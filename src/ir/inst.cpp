/*
 * Visits the variant inside an instruction or terminator to tell which place it defines or which
 * blocks control may go to next. Each visitor has one overload per record type and no catch-all,
 * so a record added to the variant stops the build here until its answer is written.
 */
#include "ir/inst.h"

namespace vevez::ir {

// The pointer aims into this instruction's own record, so it goes stale once the instruction is
// destroyed or given another record.
const Place* Inst::dest() const {
  struct Visitor {
    const Place* operator()(const Assign& i) const { return &i.dest; }
    const Place* operator()(const InlineAsm& i) const { return i.dest ? &*i.dest : nullptr; }
    const Place* operator()(const BinOp& i) const { return &i.dest; }
    const Place* operator()(const UnaryOp& i) const { return &i.dest; }
    const Place* operator()(const Call& i) const { return i.dest ? &*i.dest : nullptr; }
    const Place* operator()(const CallIndirect& i) const { return i.dest ? &*i.dest : nullptr; }
    const Place* operator()(const Alloc& i) const { return &i.dest; }
    const Place* operator()(const StackAlloc& i) const { return &i.dest; }
    // A store writes through the address in dest_ptr and defines no place, so dest_ptr is not
    // reported.
    const Place* operator()(const Store&) const { return nullptr; }
    const Place* operator()(const Load& i) const { return &i.dest; }
    const Place* operator()(const Gep& i) const { return &i.dest; }
    const Place* operator()(const GepField& i) const { return &i.dest; }
    const Place* operator()(const Cast& i) const { return &i.dest; }
    const Place* operator()(const Phi& i) const { return &i.dest; }
    const Place* operator()(const Move& i) const { return &i.dest; }
    const Place* operator()(const Drop&) const { return nullptr; }
    const Place* operator()(const GenCheck&) const { return nullptr; }
    const Place* operator()(const GenCapture&) const { return nullptr; }
    const Place* operator()(const Nop&) const { return nullptr; }
  };
  return std::visit(Visitor{}, data);
}

std::vector<BlockId> Terminator::successors() const {
  struct Visitor {
    std::vector<BlockId> operator()(const Return&) const { return {}; }
    std::vector<BlockId> operator()(const Jump& t) const { return {t.target}; }
    std::vector<BlockId> operator()(const Branch& t) const { return {t.then_bb, t.else_bb}; }
    // Three cases give four entries; for_each_successor walks the same order, so the two must
    // change together.
    std::vector<BlockId> operator()(const Switch& t) const {
      std::vector<BlockId> out;
      out.reserve(t.cases.size() + 1);
      for (const auto& c : t.cases) out.push_back(c.second);
      out.push_back(t.default_bb);
      return out;
    }
    // Control leaves the body with the call, so no block follows.
    std::vector<BlockId> operator()(const TailCall&) const { return {}; }
    std::vector<BlockId> operator()(const Unreachable&) const { return {}; }
  };
  return std::visit(Visitor{}, data);
}

}  // namespace vevez::ir
