/*
 * Solves a forward data flow over the blocks to learn which generation slots are already proven at
 * each point, then turns checks of those slots into Nops. GenFlow collects the slots and
 * predecessor lists, solve() settles the facts at block ends, and the rewrite replays the same
 * transfer() from each block's in_set(), so both stages judge an instruction alike.
 */
#include "ir/passes/gen_checks.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

namespace vevez::ir::passes {
namespace {

// Ordered so that comparing two facts is cheap and deterministic.
using Facts = std::set<uint32_t>;

class GenFlow {
 public:
  explicit GenFlow(const Body& body) : body_(body) {
    for (const Block& b : body.blocks) {
      for (const Inst& inst : b.insts) {
        if (const auto* c = inst.get_if<Inst::GenCheck>()) note(c->saw_slot, c->ref_slot);
        if (const auto* c = inst.get_if<Inst::GenCapture>()) note(c->saw_slot, c->ref_slot);
      }
    }
    // Without a check there is nothing to solve, so no predecessor lists.
    if (checked_.empty()) return;
    preds_.assign(body.blocks.size(), {});
    for (uint32_t i = 0; i < body.blocks.size(); ++i) {
      for (BlockId s : body.blocks[i].terminator.successors()) {
        if (s.index < body.blocks.size()) preds_[s.index].push_back(i);
      }
    }
  }

  // A capture alone counts too. When this is false preds_ was left unfilled, so solve() and
  // in_set() must not be called.
  bool has_checks() const { return !checked_.empty(); }

  void transfer(const Inst& inst, Facts& facts) const {
    auto replaced = [&](const Place& p) {
      if (!p.is_local()) return;
      auto it = refs_.find(p.local.index);
      if (it != refs_.end()) facts.erase(it->second);
    };
    // Anything may have been freed.
    if (may_free(inst.kind())) {
      facts.clear();
    } else if (const auto* check = inst.get_if<Inst::GenCheck>()) {
      facts.insert(check->saw_slot.index);
    } else if (const auto* capture = inst.get_if<Inst::GenCapture>()) {
      facts.insert(capture->saw_slot.index);
    } else if (const auto* a = inst.get_if<Inst::Assign>()) {
      replaced(a->dest);
    } else if (const auto* s = inst.get_if<Inst::Store>()) {
      replaced(s->dest_ptr);
    } else if (const auto* m = inst.get_if<Inst::Move>()) {
      replaced(m->dest);
    }
  }

  // A fact holds on entry only if every predecessor ends with it: ends of {3, 7} and {7} give {7}.
  // Block 0 starts with nothing even when a loop jumps back to it.
  Facts in_set(uint32_t i) const {
    if (i == 0 || preds_[i].empty()) return {};
    Facts in = out_[preds_[i].front()];
    for (size_t k = 1; k < preds_[i].size(); ++k) {
      const Facts& other = out_[preds_[i][k]];
      std::erase_if(in, [&](uint32_t x) { return !other.contains(x); });
    }
    return in;
  }

  void solve() {
    // Sets start full and only shrink, so the loop ends. Starting empty would lose facts at loop
    // headers, since the back edge's unsolved set would empty the intersection.
    out_.assign(body_.blocks.size(), checked_);
    out_[0].clear();
    for (bool changed = true; changed;) {
      changed = false;
      for (uint32_t i = 0; i < body_.blocks.size(); ++i) {
        Facts facts = in_set(i);
        for (const Inst& inst : body_.blocks[i].insts) transfer(inst, facts);
        if (facts != out_[i]) {
          out_[i] = std::move(facts);
          changed = true;
        }
      }
    }
  }

 private:
  void note(LocalId saw, LocalId ref) {
    checked_.insert(saw.index);
    refs_[ref.index] = saw.index;
  }

  const Body& body_;
  Facts checked_;
  // Reference slot to its generation slot, so that overwriting the reference drops the matching
  // fact.
  std::unordered_map<uint32_t, uint32_t> refs_;
  std::vector<std::vector<uint32_t>> preds_;
  std::vector<Facts> out_;
};

}  // namespace

uint32_t eliminate_redundant_gen_checks(Body& body) {
  if (body.blocks.empty()) return 0;
  GenFlow flow(body);
  if (!flow.has_checks()) return 0;
  flow.solve();
  uint32_t removed = 0;
  for (uint32_t i = 0; i < body.blocks.size(); ++i) {
    Facts facts = flow.in_set(i);
    for (Inst& inst : body.blocks[i].insts) {
      // The fact this check would add is already present, so skipping transfer() leaves the solved
      // block ends valid.
      if (const auto* c = inst.get_if<Inst::GenCheck>(); c && facts.contains(c->saw_slot.index)) {
        inst = Inst::Nop{};
        ++removed;
        continue;
      }
      flow.transfer(inst, facts);
    }
  }
  return removed;
}

}  // namespace vevez::ir::passes
