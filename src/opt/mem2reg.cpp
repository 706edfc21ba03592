// Needs: nothing computed beforehand; recomputes the predecessor lists.
// Leaves: no StackAlloc, Load or Store of a promoted slot; each load an Assign
// of the value the slot held there, a Phi where paths with values join.
//
// A slot is promoted only when its local occurs nowhere but in its allocation,
// its loads (at its own type) and as the target of its stores: any other
// occurrence, a place built on it included, may read or write the memory. A
// stored value that could change before a load reads it (a variable, a part of
// memory) is first copied into a fresh temporary where the store stood.

#include "opt/mem2reg.h"

#include <algorithm>
#include <deque>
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
      for_each_local(inst, [&](LocalId x, Role role) {
        if (!candidates.contains(x)) return;
        if (role == Role::StoreTarget) return;
        if (role == Role::Dest && alloc) return;
        if (role == Role::LoadSource && load->ty == candidates.at(x)) return;
        escaped.insert(x);
      });
    }
    for_each_local(block.terminator, [&](LocalId x, Role) { escaped.insert(x); });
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
bool is_alloc_of(const Inst& inst, LocalId s) {
  const auto* a = inst.get_if<Inst::StackAlloc>();
  return a && a->dest.is_local() && a->dest.local == s;
}

class Promotion {
 public:
  Promotion(ir::Body& body, LocalId slot, ir::IrType ty, const std::unordered_map<LocalId, uint32_t>& defs)
      : body_(body), slot_(slot), ty_(std::move(ty)), defs_(defs), n_(body.blocks.size()) {}

  void run() {
    scan();
    if (load_blocks_.empty() && store_blocks_.empty()) {
      for (uint32_t b = 0; b < n_; ++b) rewrite_block(BlockId{b}, std::nullopt);
      return;
    }
    body_.compute_preds();
    place_phis();
    assign_entry_values();
    std::unordered_map<uint32_t, std::vector<std::pair<BlockId, Operand>>> incomings;
    for (const auto& [b, phi] : phi_locals_) {
      auto& list = incomings[b];
      for (BlockId p : body_.blocks[b].preds) list.emplace_back(p, value_at_end(p.index));
    }
    for (uint32_t b = 0; b < n_; ++b) {
      std::optional<Inst> phi;
      if (auto it = phi_locals_.find(b); it != phi_locals_.end()) {
        phi = Inst::Phi{ir::Place::of(it->second), ty_, std::move(incomings[b])};
      }
      rewrite_block(BlockId{b}, std::move(phi));
    }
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
    for (uint32_t b = 0; b < n_; ++b) {
      std::optional<Operand> current;
      const auto& insts = body_.blocks[b].insts;
      for (uint32_t i = 0; i < insts.size(); ++i) {
        if (is_load_of(insts[i], slot_)) load_blocks_.insert(b);
        if (is_store_to(insts[i], slot_)) {
          store_blocks_.insert(b);
          current = stored_value(b, i, insts[i].as<Inst::Store>().value);
        }
      }
      if (current) last_store_.emplace(b, std::move(*current));
    }
  }

  bool reaches_load(uint32_t from) const {
    std::vector<bool> seen(n_, false);
    std::deque<uint32_t> work;
    for (BlockId s : body_.blocks[from].terminator.successors()) work.push_back(s.index);
    while (!work.empty()) {
      uint32_t b = work.front();
      work.pop_front();
      if (b >= n_ || seen[b]) continue;
      seen[b] = true;
      if (load_blocks_.contains(b)) return true;
      for (BlockId s : body_.blocks[b].terminator.successors()) work.push_back(s.index);
    }
    return false;
  }

  void place_phis() {
    for (uint32_t b = 0; b < n_; ++b) {
      if (body_.blocks[b].preds.size() < 2) continue;
      if (store_blocks_.empty() && !load_blocks_.contains(b) && !reaches_load(b)) continue;
      LocalId phi = body_.new_local(ty_, std::nullopt, 0);
      phi_locals_.emplace(b, phi);
      entry_.emplace(b, Operand::use(phi));
    }
  }

  Operand value_at_end(uint32_t b) const {
    if (auto it = last_store_.find(b); it != last_store_.end()) return it->second;
    if (auto it = entry_.find(b); it != entry_.end()) return it->second;
    return undef();
  }

  void assign_entry_values() {
    std::vector<uint32_t> order;
    std::vector<bool> taken(n_, false);
    std::deque<uint32_t> queue{0};
    while (!queue.empty()) {
      uint32_t b = queue.front();
      queue.pop_front();
      if (b >= n_ || taken[b]) continue;
      taken[b] = true;
      order.push_back(b);
      for (BlockId s : body_.blocks[b].terminator.successors()) queue.push_back(s.index);
    }
    for (uint32_t b = 0; b < n_; ++b) {
      if (!taken[b]) order.push_back(b);
    }
    for (uint32_t b : order) {
      if (entry_.contains(b)) continue;
      const auto& preds = body_.blocks[b].preds;
      entry_.emplace(b, preds.empty() ? undef() : value_at_end(preds.front().index));
    }
  }

  void rewrite_block(BlockId b, std::optional<Inst> phi) {
    BlockRewrite out(body_, b);
    if (phi) out.add(std::move(*phi));
    Operand current = undef();
    if (auto it = entry_.find(b.index); it != entry_.end()) current = it->second;
    for (uint32_t i = 0; i < out.old().size(); ++i) {
      Inst& inst = out.old()[i];
      if (is_alloc_of(inst, slot_)) continue;
      if (is_store_to(inst, slot_)) {
        Operand& value = inst.as<Inst::Store>().value;
        if (auto t = temps_.find({b.index, i}); t != temps_.end()) {
          out.keep(Inst::Assign{ir::Place::of(t->second), std::move(value)}, i);
          current = Operand::use(t->second);
        } else {
          current = std::move(value);
        }
        continue;
      }
      if (is_load_of(inst, slot_)) {
        out.keep(Inst::Assign{std::move(inst.as<Inst::Load>().dest), current}, i);
        continue;
      }
      out.keep(std::move(inst), i);
    }
    out.commit();
  }

  struct PosHash {
    size_t operator()(const std::pair<uint32_t, uint32_t>& p) const noexcept {
      return (static_cast<size_t>(p.first) << 32) ^ p.second;
    }
  };

  ir::Body& body_;
  LocalId slot_;
  ir::IrType ty_;
  const std::unordered_map<LocalId, uint32_t>& defs_;
  uint32_t n_;
  std::unordered_set<uint32_t> load_blocks_, store_blocks_;
  std::unordered_map<uint32_t, Operand> last_store_, entry_;
  std::unordered_map<uint32_t, LocalId> phi_locals_;
  std::unordered_map<std::pair<uint32_t, uint32_t>, LocalId, PosHash> temps_;
};

}  // namespace

uint32_t mem2reg(ir::Body& body) {
  std::unordered_map<LocalId, ir::IrType> slots = promotable_slots(body);
  if (slots.empty()) return 0;
  // Promote in local order, so the numbering of new locals is stable.
  std::vector<LocalId> order;
  for (const auto& [s, ty] : slots) order.push_back(s);
  std::sort(order.begin(), order.end());
  std::unordered_map<LocalId, uint32_t> defs = count_defs(body);
  for (LocalId s : order) Promotion(body, s, slots.at(s), defs).run();
  return static_cast<uint32_t>(order.size());
}

}  // namespace vevez::opt
