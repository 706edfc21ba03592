// Needs: nothing computed beforehand; recomputes the predecessor lists.
// Leaves: no StackAlloc, Load or Store of a promoted slot; each load an Assign
// of the value the slot held there, a Phi where paths with values join.
//
// A slot is promoted only when its local occurs nowhere but in its allocation,
// its loads (at its own type) and as the target of its stores: any other
// occurrence, a place built on it included, may read or write the memory. A
// stored value that could change before a load reads it (a variable, a part of
// memory) is first copied into a fresh temporary where the store stood.
// Phis go only to join blocks where the slot is live, which keeps the number of
// phis proportional to the variable's real merges rather than to all joins.

#include "opt/mem2reg.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/types.h"
#include "opt/walk.h"

namespace vevez::opt {
namespace {

using ir::BlockId;
using ir::Inst;
using ir::LocalId;
using ir::Operand;

std::unordered_map<LocalId, ir::IrType> promotable_slots(const ir::Body& body) {
  std::unordered_map<LocalId, ir::IrType> candidates;
  std::unordered_set<LocalId> escaped;
  for (const ir::Block& block : body.blocks) {
    for (const Inst& inst : block.insts) {
      const auto* a = inst.get_if<Inst::StackAlloc>();
      if (!a || !a->dest.is_local()) continue;
      LocalId s = a->dest.local;
      if (!is_scalar(a->ty)) {
        escaped.insert(s);
      } else if (auto it = candidates.find(s); it != candidates.end() && !(it->second == a->ty)) {
        escaped.insert(s);
      } else {
        candidates.emplace(s, a->ty);
      }
    }
  }
  if (candidates.empty()) return candidates;
  for (LocalId p : body.params) escaped.insert(p);
  for (const ir::Block& block : body.blocks) {
    for (const Inst& inst : block.insts) {
      const auto* load = inst.get_if<Inst::Load>();
      bool alloc = inst.is<Inst::StackAlloc>();
      for_each_local(inst, [&](LocalId x, LocalRole role) {
        if (!candidates.contains(x)) return;
        if (role == LocalRole::StoreTarget) return;
        if (role == LocalRole::Def && alloc) return;
        if (role == LocalRole::LoadSource && load->ty == candidates.at(x)) return;
        escaped.insert(x);
      });
    }
    for_each_local(block.terminator, [&](LocalId x, LocalRole) { escaped.insert(x); });
  }
  for (LocalId x : escaped) candidates.erase(x);
  return candidates;
}

bool is_store_to(const Inst& inst, LocalId s) {
  const auto* st = inst.get_if<Inst::Store>();
  return st && st->dest_ptr.is_local() && st->dest_ptr.local == s;
}
bool is_load_of(const Inst& inst, LocalId s) {
  const auto* l = inst.get_if<Inst::Load>();
  return l && l->src_ptr.is_local() && l->src_ptr.local == s;
}

class Promotion {
 public:
  // `blocks`: the blocks that name the slot, in order. The predecessor lists
  // are current. The new phis are appended to `phis` by block; the caller puts
  // them in place.
  Promotion(ir::Body& body, LocalId slot, ir::IrType ty, const DefCounts& defs, const std::vector<uint32_t>& blocks,
            std::unordered_map<uint32_t, std::vector<Inst>>& phis)
      : body_(body),
        slot_(slot),
        ty_(std::move(ty)),
        defs_(defs),
        n_(body.blocks.size()),
        blocks_(blocks),
        phis_(phis) {}

  // Decides the slot's phis, entry values and copies; the caller rewrites the
  // blocks for all slots at once.
  void plan() {
    scan();
    if (load_blocks_.empty() && store_blocks_.empty()) return;
    place_phis();
    std::unordered_map<uint32_t, std::vector<std::pair<BlockId, Operand>>> incomings;
    for (const auto& [b, phi] : phi_locals_) {
      auto& list = incomings[b];
      for (BlockId p : body_.blocks[b].preds) list.emplace_back(p, value_at_end(p.index));
    }
    for (const auto& [b, phi] : phi_locals_) {
      phis_[b].push_back(Inst::Phi{ir::Place::of(phi), ty_, std::move(incomings[b])});
    }
  }

  // The value the slot holds on entry to a block: its phi's, else the value at
  // the end of its first predecessor; undef without predecessors. Found on
  // demand along first predecessors (a loop of them, only in dead code, gives
  // undef); a block that needs no phi has at most one predecessor wherever the
  // value is read, so which one is first matters only where nothing reads it.
  Operand entry(uint32_t b) {
    if (auto it = entry_.find(b); it != entry_.end()) return it->second;
    std::vector<uint32_t> chain;
    Operand value = undef();
    for (uint32_t x = b;;) {
      if (auto it = entry_.find(x); it != entry_.end()) {
        value = it->second;
        break;
      }
      if (!visiting_.insert(x).second) break;
      chain.push_back(x);
      const auto& preds = body_.blocks[x].preds;
      if (preds.empty() || preds.front().index >= n_) break;
      uint32_t p = preds.front().index;
      if (auto it = last_store_.find(p); it != last_store_.end()) {
        value = it->second;
        break;
      }
      x = p;
    }
    for (uint32_t c : chain) entry_.insert_or_assign(c, value);
    return value;
  }
  // The temporary that receives the value of the store at (block, index), if any.
  std::optional<LocalId> temp_at(uint32_t b, uint32_t i) const {
    auto it = temps_.find({b, i});
    if (it == temps_.end()) return std::nullopt;
    return it->second;
  }

 private:
  Operand undef() const { return Operand::constant(ir::Const::undef(), ty_); }

  // The value a store leaves in the slot: constants and values written once
  // stand as they are; anything else is copied where the store stood.
  Operand stored_value(uint32_t b, uint32_t i, const Operand& value) {
    if (value.is_const()) return value;
    if (std::optional<LocalId> y = plain_use(value); y && is_stable(defs_, *y)) return value;
    LocalId temp = body_.new_local(ir::operand_type(body_, value), std::nullopt, 0);
    temps_[{b, i}] = temp;
    return Operand::use(temp);
  }

  void scan() {
    for (uint32_t b : blocks_) {
      std::optional<Operand> current;
      const auto& insts = body_.blocks[b].insts;
      for (uint32_t i = 0; i < insts.size(); ++i) {
        if (is_load_of(insts[i], slot_)) load_blocks_.insert(b);
        if (is_store_to(insts[i], slot_)) {
          store_blocks_.insert(b);
          current = stored_value(b, i, insts[i].as<Inst::Store>().value);
        }
      }
      if (current) last_store_.insert_or_assign(b, std::move(*current));
    }
  }

  // Blocks on entry to which the slot's value may still be read: a load comes
  // before any store in the block, or the block stores nothing and a successor
  // reads it on entry. In ascending order. Sparse, so that a slot costs its own
  // live range rather than the whole body.
  std::vector<uint32_t> live_in() const {
    std::unordered_set<uint32_t> live, kills;
    std::vector<uint32_t> work;
    for (uint32_t b : blocks_) {
      for (const Inst& inst : body_.blocks[b].insts) {
        if (is_store_to(inst, slot_)) {
          kills.insert(b);
          break;
        }
        if (is_load_of(inst, slot_)) {
          live.insert(b);
          work.push_back(b);
          break;
        }
      }
    }
    while (!work.empty()) {
      uint32_t b = work.back();
      work.pop_back();
      for (BlockId p : body_.blocks[b].preds) {
        if (p.index >= n_ || kills.contains(p.index) || !live.insert(p.index).second) continue;
        work.push_back(p.index);
      }
    }
    std::vector<uint32_t> out(live.begin(), live.end());
    std::sort(out.begin(), out.end());
    return out;
  }

  // A join block gets a phi where the value is still read. Elsewhere the entry
  // value never reaches a load, so whichever one the block gets is unobserved.
  // Block order keeps the numbering of the new locals stable.
  void place_phis() {
    for (uint32_t b : live_in()) {
      if (body_.blocks[b].preds.size() < 2) continue;
      LocalId phi = body_.new_local(ty_, std::nullopt, 0);
      phi_locals_.emplace(b, phi);
      entry_.insert_or_assign(b, Operand::use(phi));
    }
  }

  Operand value_at_end(uint32_t b) {
    if (auto it = last_store_.find(b); it != last_store_.end()) return it->second;
    return entry(b);
  }

  struct PosHash {
    size_t operator()(const std::pair<uint32_t, uint32_t>& p) const noexcept {
      return (static_cast<size_t>(p.first) << 32) ^ p.second;
    }
  };

  ir::Body& body_;
  LocalId slot_;
  ir::IrType ty_;
  const DefCounts& defs_;
  uint32_t n_;
  const std::vector<uint32_t>& blocks_;
  std::unordered_map<uint32_t, std::vector<Inst>>& phis_;
  std::unordered_set<uint32_t> load_blocks_, store_blocks_;
  // By block id; sparse, since most blocks never need the slot's value.
  std::unordered_map<uint32_t, Operand> last_store_, entry_;
  std::unordered_set<uint32_t> visiting_;
  std::unordered_map<uint32_t, LocalId> phi_locals_;
  std::unordered_map<std::pair<uint32_t, uint32_t>, LocalId, PosHash> temps_;
};

}  // namespace

uint32_t mem2reg(ir::Body& body) {
  std::unordered_map<LocalId, ir::IrType> slots = promotable_slots(body);
  if (slots.empty()) return 0;
  // Promote in local order, so the numbering of new locals is stable.
  std::vector<LocalId> promoted;
  for (const auto& [s, ty] : slots) promoted.push_back(s);
  std::sort(promoted.begin(), promoted.end());
  DefCounts defs = count_defs(body);
  // Where each slot occurs, so that promoting one reads only its own blocks.
  std::unordered_map<LocalId, std::vector<uint32_t>> blocks;
  for (const ir::Block& block : body.blocks) {
    for (const Inst& inst : block.insts) {
      std::optional<LocalId> s;
      if (const auto* a = inst.get_if<Inst::StackAlloc>()) s = plain_local(a->dest);
      if (const auto* l = inst.get_if<Inst::Load>()) s = plain_local(l->src_ptr);
      if (const auto* st = inst.get_if<Inst::Store>()) s = plain_local(st->dest_ptr);
      if (!s || !slots.contains(*s)) continue;
      std::vector<uint32_t>& list = blocks[*s];
      if (list.empty() || list.back() != block.id.index) list.push_back(block.id.index);
    }
  }
  // Promotion changes no terminator: one predecessor computation serves every slot.
  body.compute_preds();
  static const std::vector<uint32_t> kNone;
  std::unordered_map<uint32_t, std::vector<Inst>> phis;
  std::vector<Promotion> plans;
  plans.reserve(promoted.size());
  std::unordered_map<LocalId, size_t> plan_of;
  for (LocalId s : promoted) {
    auto it = blocks.find(s);
    plan_of.emplace(s, plans.size());
    plans.emplace_back(body, s, slots.at(s), defs, it == blocks.end() ? kNone : it->second, phis);
    plans.back().plan();
  }
  // One rewrite per block for all slots: allocations and stores go, loads
  // become assignments of the value the slot holds there.
  std::vector<uint32_t> touched;
  for (const auto& [s, list] : blocks) touched.insert(touched.end(), list.begin(), list.end());
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (uint32_t b : touched) {
    std::unordered_map<LocalId, Operand> current;
    auto value_of = [&](LocalId s) -> Operand& {
      auto it = current.find(s);
      if (it == current.end()) it = current.emplace(s, plans[plan_of.at(s)].entry(b)).first;
      return it->second;
    };
    BlockRewrite out(body, BlockId{b});
    for (uint32_t i = 0; i < out.old().size(); ++i) {
      Inst& inst = out.old()[i];
      if (const auto* a = inst.get_if<Inst::StackAlloc>(); a && a->dest.is_local() && plan_of.contains(a->dest.local)) {
        continue;
      }
      if (auto* st = inst.get_if<Inst::Store>();
          st && st->dest_ptr.is_local() && plan_of.contains(st->dest_ptr.local)) {
        LocalId s = st->dest_ptr.local;
        // A store needs no entry value: finding one would walk back along
        // the predecessors, far for a slot first stored deep in the body.
        if (std::optional<LocalId> t = plans[plan_of.at(s)].temp_at(b, i)) {
          out.keep(Inst::Assign{ir::Place::of(*t), std::move(st->value)}, i);
          current.insert_or_assign(s, Operand::use(*t));
        } else {
          current.insert_or_assign(s, std::move(st->value));
        }
        continue;
      }
      if (auto* l = inst.get_if<Inst::Load>(); l && l->src_ptr.is_local() && plan_of.contains(l->src_ptr.local)) {
        out.keep(Inst::Assign{std::move(l->dest), value_of(l->src_ptr.local)}, i);
        continue;
      }
      out.keep(std::move(inst), i);
    }
    out.commit();
  }
  // Each new phi goes in front of those already there: the last slot's first.
  for (auto& [b, list] : phis) {
    BlockRewrite out(body, BlockId{b});
    for (auto it = list.rbegin(); it != list.rend(); ++it) out.add(std::move(*it));
    for (uint32_t i = 0; i < out.old().size(); ++i) out.keep(std::move(out.old()[i]), i);
    out.commit();
  }
  return static_cast<uint32_t>(promoted.size());
}

}  // namespace vevez::opt
