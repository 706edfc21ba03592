/*
 * Decides by counting which stack variables alone hold the cell of an optional scalar. CellOwners
 * first collects the candidate slots, the locals that define cells and the loads out of slots,
 * then walks the body again and counts every mention of a local beside the mentions of approved
 * kinds. A slot can qualify only when the two counts agree for it, its cells and its loads, so an
 * unlisted use blocks ownership by itself. Only drop kinds are written; the instructions stay as
 * they are. read_only_cell_params applies the same count to parameters.
 */
#include "ir/passes/drop_cells.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ir/operands.h"
#include "ir/passes/drop_shapes.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir::passes {
namespace {

using detail::find_local;
using detail::use_local;

constexpr RuntimeFn kCellCopy = RuntimeFn::CellDup;

bool is_null(const Operand& op) { return op.is_const() && op.constant().value.kind == ConstKind::Null; }

// Text is ruled out by name, so a string is not taken for an optional scalar's cell.
bool is_cell_type(const IrType& t) {
  return t.kind == IrTypeKind::Ptr && t != IrType::str() && is_scalar_type(t.pointee());
}

class CellOwners {
 public:
  CellOwners(Body& body, const ModuleFacts& module) : body_(body), module_(module) {}

  // The shapes must be found first, since note_allowed looks slots, cells and loads up in those
  // maps. The unordered walk over the slots is harmless: a cell listed by two slots disqualifies
  // both, so marking one slot's cells does not change another's answer.
  uint32_t run() {
    find_shapes();
    if (slots_.empty()) return 0;
    count_mentions();
    uint32_t owned = 0;
    for (auto& [id, s] : slots_) {
      if (!qualifies(id, s)) continue;
      ++owned;
      for (LocalId c : s.cells) find_local(body_, c)->drop_kind = DropKind::Free;
      find_local(body_, LocalId{id})->drop_kind = DropKind::Free;
    }
    return owned;
  }

 private:
  // cells gets one entry per store, duplicates kept, because qualifies counts them. other_store is
  // never reset: one value that is neither a tracked cell nor null rules the slot out.
  struct Slot {
    bool other_store = false;
    std::vector<LocalId> cells;
    std::vector<LocalId> loads;
  };
  // A store through a FreshCell is accepted, as it needs its first value; one through a CellCopy
  // is not.
  enum class Def : uint8_t { FreshCell, CellCopy };

  Local* local(LocalId x) const { return find_local(body_, x); }
  // Call this once per mention that for_each_mention reports; an extra call could cancel out a
  // mention that ought to block ownership.
  void allow(LocalId x) { ++allowed_[x.index]; }

  void find_shapes() {
    for (const Block& b : body_.blocks) {
      for (const Inst& inst : b.insts) {
        if (const auto* a = inst.get_if<Inst::StackAlloc>(); a && a->dest.is_local() && is_cell_type(a->ty)) {
          const Local* l = local(a->dest.local);
          bool param = false;
          for (LocalId p : body_.params) param = param || p == a->dest.local;
          // Parameters and locals that already carry a drop kind are left out, so no earlier
          // release decision is overwritten.
          if (l && !l->drop_kind && !param) slots_.try_emplace(a->dest.local.index);
        } else if (const auto* al = inst.get_if<Inst::Alloc>(); al && al->dest.is_local() && is_scalar_type(al->ty)) {
          defs_[al->dest.local.index] = Def::FreshCell;
        } else if (const auto* c = inst.get_if<Inst::Call>();
                   c && c->callee == kCellCopy && c->dest && c->dest->is_local()) {
          defs_[c->dest->local.index] = Def::CellCopy;
        }
      }
    }
    // Loads apart, so that a read through one is known in any block order.
    for (const Block& b : body_.blocks) {
      for (const Inst& inst : b.insts) {
        const auto* l = inst.get_if<Inst::Load>();
        if (!l || !is_slot(l->src_ptr) || !l->dest.is_local()) continue;
        load_of_[l->dest.local.index] = l->src_ptr.local;
        slots_[l->src_ptr.local.index].loads.push_back(l->dest.local);
      }
    }
  }

  void count_mentions() {
    auto count = [&](LocalId x) { ++mentions_[x.index]; };
    for (const Block& b : body_.blocks) {
      for (const Inst& inst : b.insts) {
        for_each_mention(inst, count);
        note_allowed(inst);
      }
      // Terminator mentions are counted but never allowed, so returning a loaded cell address
      // makes its counts differ.
      for_each_mention(b.terminator, count);
    }
  }

  bool is_slot(const Place& p) const { return p.is_local() && slots_.contains(p.local.index); }
  bool is_slot_load(std::optional<LocalId> x) const { return x && load_of_.contains(x->index); }
  bool is_cell(std::optional<LocalId> x) const { return x && defs_.contains(x->index); }

  // The mentions that leave a variable sole holder of its cell.
  void note_allowed(const Inst& inst) {
    if (const auto* a = inst.get_if<Inst::StackAlloc>()) {
      if (is_slot(a->dest)) allow(a->dest.local);
    } else if (const auto* s = inst.get_if<Inst::Store>()) {
      if (is_slot(s->dest_ptr)) {
        allow(s->dest_ptr.local);
        Slot& slot = slots_[s->dest_ptr.local.index];
        auto v = use_local(s->value);
        // A variable's cell lent through a slot to a text function, which only reads it.
        if (is_slot_load(v) &&
            std::find(body_.address_taken.begin(), body_.address_taken.end(), *v) != body_.address_taken.end()) {
          // The slot that borrows the cell still gets other_store below, so it does not become a
          // second owner; only the lending variable stays eligible.
          allow(*v);
        }
        if (is_cell(v)) {
          allow(*v);
          slot.cells.push_back(*v);
        } else if (!is_null(s->value)) {
          slot.other_store = true;
        }
      } else if (s->dest_ptr.is_local() && defs_.contains(s->dest_ptr.local.index) &&
                 defs_.at(s->dest_ptr.local.index) == Def::FreshCell) {
        // The cell's first value.
        allow(s->dest_ptr.local);
      }
    } else if (const auto* l = inst.get_if<Inst::Load>()) {
      if (is_slot(l->src_ptr) && l->dest.is_local()) {
        allow(l->src_ptr.local);
        allow(l->dest.local);
      } else if (l->src_ptr.is_local() && is_slot_load(l->src_ptr.local)) {
        allow(l->src_ptr.local);  // the value read through
      }
    } else if (const auto* bo = inst.get_if<Inst::BinOp>()) {
      if ((bo->op == IrBinOp::Eq || bo->op == IrBinOp::Ne)) {
        // Null may stand on either side, and only the loaded address is allowed. Comparing two
        // loaded addresses allows neither, which leaves both variables unowned.
        if (is_null(bo->rhs) && is_slot_load(use_local(bo->lhs))) allow(*use_local(bo->lhs));
        if (is_null(bo->lhs) && is_slot_load(use_local(bo->rhs))) allow(*use_local(bo->rhs));
      }
    } else if (const auto* c = inst.get_if<Inst::Call>(); c && c->callee == RuntimeFn::Memcpy) {
      // A `parallel for` lends the variable's word to its capture block and
      // is done with it before the next statement.
      if (c->args.size() == 3) {
        // Only the source, the second argument, is allowed. A slot that memcpy writes to keeps an
        // unmatched mention, since its new word could be any address.
        if (auto from = use_local(c->args[1]); from && slots_.contains(from->index)) allow(*from);
      }
    } else if (const auto* c = inst.get_if<Inst::Call>(); c && c->callee == kCellCopy) {
      if (c->dest && c->dest->is_local()) allow(c->dest->local);
      if (!c->args.empty() && is_slot_load(use_local(c->args[0]))) allow(*use_local(c->args[0]));
    } else if (const auto* c = inst.get_if<Inst::Call>()) {
      // A variable's cell lent to a parameter that only reads it.
      auto f = module_.find(c->callee);
      // A callee without recorded facts may keep the cell, so nothing is allowed and the load's
      // counts differ.
      if (f == module_.end()) return;
      for (uint64_t k : f->second.read_cell_positions) {
        if (k < c->args.size() && is_slot_load(use_local(c->args[k]))) allow(*use_local(c->args[k]));
      }
    } else if (const auto* al = inst.get_if<Inst::Alloc>(); al && al->dest.is_local()) {
      if (defs_.contains(al->dest.local.index)) allow(al->dest.local);
    }
  }

  // For example, a load tested against null once has two mentions, its definition and the test,
  // and both are allowed. Handing it to an unknown call as well makes three against two, and the
  // answer is false. A local absent from either map also gives false.
  bool sole(LocalId x) const {
    auto m = mentions_.find(x.index);
    auto a = allowed_.find(x.index);
    return m != mentions_.end() && a != allowed_.end() && m->second == a->second;
  }

  // A slot that is only ever given null has no cells and is refused, as there would be nothing to
  // release.
  bool qualifies(uint32_t id, const Slot& s) const {
    if (s.other_store || s.cells.empty() || !sole(LocalId{id})) return false;
    for (LocalId c : s.cells) {
      const Local* l = local(c);
      if (!l || l->drop_kind || !sole(c)) return false;
      // A cell stored into two variables would be released twice.
      size_t stores = 0;
      // The count runs over all slots, this one included, so a cell stored twice into the same
      // variable gives 2 and is refused too.
      for (const auto& [other, o] : slots_) {
        for (LocalId d : o.cells) stores += d == c ? 1 : 0;
      }
      if (stores != 1) return false;
    }
    // A load is another copy of the cell's address, so a leak through it is as bad as one through
    // the slot.
    for (LocalId t : s.loads) {
      if (!sole(t)) return false;
    }
    return true;
  }

  Body& body_;
  const ModuleFacts& module_;
  std::unordered_map<uint32_t, Slot> slots_;
  std::unordered_map<uint32_t, Def> defs_;
  std::unordered_map<uint32_t, LocalId> load_of_;
  std::unordered_map<uint32_t, int> mentions_;
  std::unordered_map<uint32_t, int> allowed_;
};

}  // namespace

uint32_t own_optional_cells(Body& body, const ModuleFacts& module) { return CellOwners(body, module).run(); }

std::vector<uint64_t> read_only_cell_params(const Body& body) {
  std::vector<uint64_t> out;
  for (uint64_t k = 0; k < body.params.size(); ++k) {
    const LocalId p = body.params[k];
    const Local* l = find_local(body, p);
    if (!l || !is_cell_type(l->ty)) continue;
    // Every mention of the parameter must be one of the reads; a store into
    // it, a store of it, a call or a return may keep the cell.
    int mentions = 0;
    int reads = 0;
    auto count = [&](LocalId x) { mentions += x == p ? 1 : 0; };
    for (const Block& b : body.blocks) {
      for (const Inst& inst : b.insts) {
        for_each_mention(inst, count);
        if (const auto* ld = inst.get_if<Inst::Load>()) {
          // Only loads through the parameter count; storing a value into its cell adds a mention
          // and no read.
          reads += ld->src_ptr.is_local() && ld->src_ptr.local == p && ld->dest.is_local() ? 1 : 0;
        } else if (const auto* bo = inst.get_if<Inst::BinOp>();
                   bo && (bo->op == IrBinOp::Eq || bo->op == IrBinOp::Ne)) {
          if (use_local(bo->lhs) == p && is_null(bo->rhs)) ++reads;
          if (use_local(bo->rhs) == p && is_null(bo->lhs)) ++reads;
        } else if (const auto* c = inst.get_if<Inst::Call>(); c && c->callee == kCellCopy && !c->args.empty()) {
          reads += use_local(c->args[0]) == p ? 1 : 0;
        }
      }
      for_each_mention(b.terminator, count);
    }
    // k is the position in the parameter list, not the local's index. A parameter that is never
    // mentioned has 0 of both and is listed too.
    if (mentions == reads) out.push_back(k);
  }
  return out;
}

}  // namespace vevez::ir::passes
