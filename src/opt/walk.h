#pragma once
// Where the locals of an instruction or terminator occur, by role. The passes
// that must prove a local is used only in a few known ways (a slot's own loads
// and stores, a field address's loads and stores) count every other occurrence
// as an escape, so a form they do not know can never be rewritten wrongly.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ir/body.h"
#include "ir/inst.h"
#include "ir/value.h"

namespace vevez::opt {

enum class Role : uint8_t {
  Dest,         // the instruction's destination is exactly Local(x)
  DestInner,    // x is the root of a destination that is not a plain local
  StoreTarget,  // a Store's dest_ptr is exactly Local(x)
  LoadSource,   // a Load's src_ptr is exactly Local(x)
  FieldBase,    // a GepField's base is exactly Local(x)
  DropPlace,    // a Drop's place is exactly Local(x)
  Other,        // every other occurrence: operands, nested places, slots
};

// The local of a place that is exactly Local(x).
inline std::optional<ir::LocalId> plain_local(const ir::Place& p) {
  if (p.is_local()) return p.local;
  return std::nullopt;
}
inline std::optional<ir::LocalId> plain_use(const ir::Operand& op) {
  if (op.is_use()) return plain_local(op.place());
  return std::nullopt;
}

// Calls f(LocalId, Role) once per occurrence.
template <class F>
void for_each_local(const ir::Inst& inst, F&& f);
template <class F>
void for_each_local(const ir::Terminator& term, F&& f);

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

namespace detail {

template <class F>
void place_locals(const ir::Place& p, F& f) {
  if (p.kind == ir::PlaceKind::Index) f(p.local, Role::Other);
  if (p.is_local()) {
    f(p.local, Role::Other);
    return;
  }
  place_locals(p.base(), f);
}
template <class F>
void operand_locals(const ir::Operand& op, F& f) {
  if (op.is_use()) place_locals(op.place(), f);
}
template <class F>
void dest_locals(const ir::Place& p, F& f) {
  if (p.is_local()) {
    f(p.local, Role::Dest);
    return;
  }
  f(p.root(), Role::DestInner);
  if (p.kind == ir::PlaceKind::Index) f(p.local, Role::Other);
  // The locals inside the place other than its root are read.
  const ir::Place* q = &p.base();
  while (!q->is_local()) {
    if (q->kind == ir::PlaceKind::Index) f(q->local, Role::Other);
    q = &q->base();
  }
}
template <class F>
void exact(const ir::Place& p, Role role, F& f) {
  if (p.is_local()) {
    f(p.local, role);
  } else {
    place_locals(p, f);
  }
}

}  // namespace detail

template <class F>
void for_each_local(const ir::Inst& inst, F&& f) {
  using ir::Inst;
  using namespace detail;
  switch (inst.kind()) {
    case ir::InstKind::Assign: {
      const auto& a = inst.as<Inst::Assign>();
      dest_locals(a.dest, f);
      operand_locals(a.value, f);
      return;
    }
    case ir::InstKind::InlineAsm: {
      const auto& a = inst.as<Inst::InlineAsm>();
      if (a.dest) dest_locals(*a.dest, f);
      for (const auto& x : a.args) operand_locals(x, f);
      return;
    }
    case ir::InstKind::BinOp: {
      const auto& b = inst.as<Inst::BinOp>();
      dest_locals(b.dest, f);
      operand_locals(b.lhs, f);
      operand_locals(b.rhs, f);
      return;
    }
    case ir::InstKind::UnaryOp: {
      const auto& u = inst.as<Inst::UnaryOp>();
      dest_locals(u.dest, f);
      operand_locals(u.operand, f);
      return;
    }
    case ir::InstKind::Call: {
      const auto& c = inst.as<Inst::Call>();
      if (c.dest) dest_locals(*c.dest, f);
      for (const auto& x : c.args) operand_locals(x, f);
      return;
    }
    case ir::InstKind::CallIndirect: {
      const auto& c = inst.as<Inst::CallIndirect>();
      if (c.dest) dest_locals(*c.dest, f);
      place_locals(c.callee, f);
      for (const auto& x : c.args) operand_locals(x, f);
      return;
    }
    case ir::InstKind::Alloc: dest_locals(inst.as<Inst::Alloc>().dest, f); return;
    case ir::InstKind::StackAlloc: dest_locals(inst.as<Inst::StackAlloc>().dest, f); return;
    case ir::InstKind::Store: {
      const auto& s = inst.as<Inst::Store>();
      exact(s.dest_ptr, Role::StoreTarget, f);
      operand_locals(s.value, f);
      return;
    }
    case ir::InstKind::Load: {
      const auto& l = inst.as<Inst::Load>();
      dest_locals(l.dest, f);
      exact(l.src_ptr, Role::LoadSource, f);
      return;
    }
    case ir::InstKind::Gep: {
      const auto& g = inst.as<Inst::Gep>();
      dest_locals(g.dest, f);
      place_locals(g.base, f);
      operand_locals(g.index, f);
      return;
    }
    case ir::InstKind::GepField: {
      const auto& g = inst.as<Inst::GepField>();
      dest_locals(g.dest, f);
      exact(g.base, Role::FieldBase, f);
      return;
    }
    case ir::InstKind::Cast: {
      const auto& c = inst.as<Inst::Cast>();
      dest_locals(c.dest, f);
      operand_locals(c.value, f);
      return;
    }
    case ir::InstKind::Phi: {
      const auto& p = inst.as<Inst::Phi>();
      dest_locals(p.dest, f);
      for (const auto& [bb, op] : p.incomings) operand_locals(op, f);
      return;
    }
    case ir::InstKind::Move: {
      const auto& m = inst.as<Inst::Move>();
      dest_locals(m.dest, f);
      place_locals(m.src, f);
      return;
    }
    case ir::InstKind::Drop: exact(inst.as<Inst::Drop>().place, Role::DropPlace, f); return;
    case ir::InstKind::GenCheck: {
      const auto& g = inst.as<Inst::GenCheck>();
      f(g.saw_slot, Role::Other);
      f(g.ref_slot, Role::Other);
      operand_locals(g.ptr, f);
      return;
    }
    case ir::InstKind::GenCapture: {
      const auto& g = inst.as<Inst::GenCapture>();
      f(g.saw_slot, Role::Other);
      f(g.ref_slot, Role::Other);
      operand_locals(g.ptr, f);
      return;
    }
    case ir::InstKind::Nop: return;
  }
}

template <class F>
void for_each_local(const ir::Terminator& term, F&& f) {
  using ir::Terminator;
  using namespace detail;
  switch (term.kind()) {
    case ir::TerminatorKind::Return: {
      const auto& r = term.as<Terminator::Return>();
      if (r.value) operand_locals(*r.value, f);
      return;
    }
    case ir::TerminatorKind::Branch: operand_locals(term.as<Terminator::Branch>().cond, f); return;
    case ir::TerminatorKind::Switch: operand_locals(term.as<Terminator::Switch>().value, f); return;
    case ir::TerminatorKind::TailCall:
      for (const auto& x : term.as<Terminator::TailCall>().args) operand_locals(x, f);
      return;
    case ir::TerminatorKind::Jump:
    case ir::TerminatorKind::Unreachable: return;
  }
}

}  // namespace vevez::opt
