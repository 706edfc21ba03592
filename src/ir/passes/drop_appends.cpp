#include "ir/passes/drop_appends.h"

#include <optional>
#include <vector>

#include "ir/operands.h"
#include "ir/passes/drop_shapes.h"
#include "ir/passes/local_table.h"
#include "ir/runtime_fns.h"

namespace vevez::ir::passes {
namespace {

using detail::find_local;
using detail::kind_of;
using detail::use_local;

constexpr RuntimeFn kConcat = RuntimeFn::StrConcat;
constexpr RuntimeFn kInterp = RuntimeFn::Interp;
constexpr RuntimeFn kAppend = RuntimeFn::StrAppend;
constexpr RuntimeFn kAppendFmt = RuntimeFn::StrAppendFmt;
constexpr RuntimeFn kDup = RuntimeFn::StrDup;
// `s = s + a + b + ...` up to this many pieces grows in place.
constexpr size_t kMaxChain = 32;
// Blocks walked back from an append to the load of its old text.
constexpr uint32_t kMaxHops = 8;

// How many times each local is named, definitions included.
LocalMap<uint32_t> mention_counts(const Body& body) {
  LocalMap<uint32_t> counts;
  auto note = [&](LocalId x) { ++counts[x]; };
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) for_each_mention(inst, note);
    for_each_mention(b.terminator, note);
  }
  return counts;
}

class Appends {
 public:
  explicit Appends(Body& body) : body_(body), mentions_(mention_counts(body)) {
    body_.compute_preds();
    for (const Block& b : body.blocks) {
      for (const Inst& inst : b.insts) {
        if (auto l = detail::local_load(inst)) loaded_from_[l->first] = l->second;
      }
    }
  }

  uint32_t run() {
    uint32_t changed = 0;
    for (Block& b : body_.blocks) {
      std::vector<bool> removed(b.insts.size(), false);
      bool any = false;
      for (uint32_t i = 2; i < b.insts.size(); ++i) {
        if (!rewrite_at(b, i, removed)) continue;
        any = true;
        ++changed;
      }
      if (!any) continue;
      std::vector<Inst> kept;
      kept.reserve(b.insts.size());
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        if (!removed[i]) kept.push_back(std::move(b.insts[i]));
      }
      b.insts = std::move(kept);
    }
    return changed;
  }

 private:
  // Store(s, c) at i after Drop(s), where c = concat(... concat(load of s,
  // t1) ..., tn) is a chain of concatenations whose inner texts are read only
  // by the next one and released: the old text is released right there, so
  // nothing else holds it and it may grow, once per piece.
  bool rewrite_at(Block& b, uint32_t i, std::vector<bool>& removed) {
    auto store = detail::local_store(b.insts[i]);
    if (!store || removed[i - 1]) return false;
    const auto [slot, value] = *store;
    const auto* drop = b.insts[i - 1].get_if<Inst::Drop>();
    if (!drop || !drop->place.is_local() || drop->place.local != slot) return false;
    if (!owns_text(slot) || kind_of(body_, value) != DropKind::Free) return false;
    // The links of the chain, the outermost first, and the releases of the
    // inner texts.
    std::vector<uint32_t> links;
    std::vector<LocalId> inner;
    LocalId made = value;
    std::optional<LocalId> old;
    while (!old) {
      std::optional<uint32_t> at = defined_at(b, made, links.empty() ? i - 1 : links.back());
      if (!at || removed[*at] || links.size() >= kMaxChain) return false;
      const auto* call = b.insts[*at].get_if<Inst::Call>();
      if (!call || call->callee != kConcat || call->args.size() != 2) return false;
      links.push_back(*at);
      auto first = use_local(call->args[0]);
      if (!first) return false;
      if (loaded_from(*first, slot)) {
        old = first;
        break;
      }
      // An inner text: made by the concatenation before and read by this
      // one alone (the releases of temporaries come later).
      if (kind_of(body_, *first) != DropKind::Free || mentions(*first) != 2) return false;
      inner.push_back(*first);
      made = *first;
    }
    // The old text must reach the call only through one load of the slot that
    // nothing else reads: after the call that text may have moved.
    if (kind_of(body_, *old) || mentions(*old) != 2) return false;
    const uint32_t first_link = links.back();
    if (!untouched_since_load(b, *old, slot, first_link)) return false;
    // From the first append on, the slot's old text may be gone: nothing
    // reads the slot until it is given the new one.
    // Nor does any code the program wrote run there, which might reach the
    // variable some other way.
    for (uint32_t k = first_link + 1; k + 1 < i; ++k) {
      const Inst& inst = b.insts[k];
      bool named = false;
      for_each_mention(inst, [&](LocalId x) { named = named || x == slot; });
      if (named || inst.is<Inst::CallIndirect>()) return false;
      if (const auto* c = inst.get_if<Inst::Call>(); c && !runtime_reads_only(c->callee)) return false;
    }
    for (uint32_t at : links) {
      auto& call = *b.insts[at].get_if<Inst::Call>();
      if (std::optional<uint32_t> fmt = fusable_interp(b, at, call.args[1], removed)) {
        auto& interp = *b.insts[*fmt].get_if<Inst::Call>();
        std::vector<Operand> args{call.args[0]};
        for (Operand& a : interp.args) args.push_back(std::move(a));
        const LocalId text = interp.dest->local;
        call.callee = kAppendFmt;
        call.args = std::move(args);
        // Nothing makes that text any more: it has nothing to release.
        find_local(body_, text)->drop_kind.reset();
        removed[*fmt] = true;
        continue;
      }
      call.callee = kAppend;
      borrow_piece(b, at, removed);
    }
    // Each inner text moves on to the next append, which consumes it.
    for (LocalId x : inner) find_local(body_, x)->drop_kind.reset();
    removed[i - 1] = true;
    return true;
  }

  // A runtime function that runs no code of the program's.
  static bool runtime_reads_only(std::string_view callee) {
    if (callee == runtime_name(kConcat) || callee == runtime_name(kInterp) || callee == runtime_name(kDup)) return true;
    return find_runtime_fn(callee) && detail::is_borrowing_callee(callee);
  }

  // Where `x` is made in the block, before `before`.
  static std::optional<uint32_t> defined_at(const Block& b, LocalId x, uint32_t before) {
    for (uint32_t k = before; k > 0; --k) {
      const Place* d = b.insts[k - 1].dest();
      if (d && d->is_local() && d->local == x) return k - 1;
    }
    return std::nullopt;
  }

  // A piece copied right before its append and read nowhere else
  // (`s = s + xs[i]`) is read where it is: the append only reads it, and
  // nothing runs between the copy and the append that could free the text
  // it was copied from.
  void borrow_piece(Block& b, uint32_t at, std::vector<bool>& removed) {
    auto& call = *b.insts[at].get_if<Inst::Call>();
    auto piece = use_local(call.args[1]);
    if (!piece || at == 0 || removed[at - 1]) return;
    if (kind_of(body_, *piece) != DropKind::Free || mentions(*piece) != 2) return;
    const auto* dup = b.insts[at - 1].get_if<Inst::Call>();
    if (!dup || dup->callee != kDup || !dup->dest || !dup->dest->is_local() || dup->dest->local != *piece ||
        dup->args.size() != 1 || !use_local(dup->args[0])) {
      return;
    }
    call.args[1] = dup->args[0];
    removed[at - 1] = true;
    // Nothing makes the copy any more: it has nothing to release.
    find_local(body_, *piece)->drop_kind.reset();
  }

  // Between the load of the old text and its append the slot is given
  // nothing and its text goes to no call that may keep it. The load may be
  // in an earlier block that leads here alone, or through the bounds check
  // of an index (whose failure never comes back).
  bool untouched_since_load(const Block& b, LocalId old, LocalId slot, uint32_t at) const {
    const Block* cur = &b;
    uint32_t end = at;
    for (uint32_t hops = 0; hops <= kMaxHops; ++hops) {
      std::optional<uint32_t> loaded;
      for (uint32_t k = end; k > 0 && !loaded; --k) {
        auto l = detail::local_load(cur->insts[k - 1]);
        if (l && l->first == old) loaded = k - 1;
      }
      uint32_t from = loaded ? *loaded + 1 : 0;
      if (!untouched_between(*cur, slot, from, end)) return false;
      if (loaded) return true;
      const Block* pred = single_way_in(*cur);
      if (!pred) return false;
      cur = pred;
      end = static_cast<uint32_t>(cur->insts.size());
    }
    return false;
  }

  bool untouched_between(const Block& b, LocalId slot, uint32_t from, uint32_t to) const {
    for (uint32_t k = from; k < to; ++k) {
      const Inst& inst = b.insts[k];
      if (const auto* st = inst.get_if<Inst::Store>(); st && st->dest_ptr.is_local() && st->dest_ptr.local == slot) {
        return false;
      }
      if (const auto* d = inst.get_if<Inst::Drop>(); d && d->place.is_local() && d->place.local == slot) return false;
      const auto* c = inst.get_if<Inst::Call>();
      const bool kept = c && !detail::keeps_nothing(c->callee);
      if (!kept && !inst.is<Inst::CallIndirect>()) continue;
      const std::vector<Operand>& args = c ? c->args : inst.get_if<Inst::CallIndirect>()->args;
      for (const Operand& a : args) {
        if (auto x = use_local(a); x && (loaded_from(*x, slot) || *x == slot)) return false;
      }
    }
    return true;
  }

  // The block every path into `b` comes from: its one predecessor, or the
  // block of a bounds check whose failure block calls the failure and
  // comes back here.
  const Block* single_way_in(const Block& b) const {
    if (b.preds.size() == 1) return &body_.block(b.preds[0]);
    if (b.preds.size() != 2) return nullptr;
    for (int pick = 0; pick < 2; ++pick) {
      const Block& fail = body_.block(b.preds[pick]);
      const Block& check = body_.block(b.preds[1 - pick]);
      const auto* j = std::get_if<Terminator::Jump>(&fail.terminator.data);
      const auto* c = fail.insts.size() == 1 ? fail.insts[0].get_if<Inst::Call>() : nullptr;
      const auto* br = std::get_if<Terminator::Branch>(&check.terminator.data);
      if (j && j->target == b.id && c && c->callee == RuntimeFn::BoundsFail && fail.preds.size() == 1 &&
          fail.preds[0] == check.id && br && br->then_bb == b.id && br->else_bb == fail.id) {
        return &check;
      }
    }
    return nullptr;
  }

  // The interpolation right before the call at `at`, when its text is only
  // appended there: it can be formatted onto the end instead.
  std::optional<uint32_t> fusable_interp(const Block& b, uint32_t at, const Operand& piece,
                                         const std::vector<bool>& removed) const {
    auto text = use_local(piece);
    if (!text || at == 0 || removed[at - 1] || mentions(*text) != 2) return std::nullopt;
    const auto* interp = b.insts[at - 1].get_if<Inst::Call>();
    if (!interp || interp->callee != kInterp || !interp->dest || !interp->dest->is_local() ||
        interp->dest->local != *text || interp->args.empty() || kind_of(body_, *text) != DropKind::Free) {
      return std::nullopt;
    }
    return at - 1;
  }

  // A variable slot holding a string it releases.
  bool owns_text(LocalId slot) const {
    const Local* l = find_local(body_, slot);
    return l && l->ty.kind == IrTypeKind::Ptr && detail::is_str(l->ty.pointee()) && l->drop_kind == DropKind::Free;
  }
  bool loaded_from(LocalId x, LocalId slot) const {
    auto it = loaded_from_.find(x);
    return it != loaded_from_.end() && it->second == slot;
  }
  uint32_t mentions(LocalId x) const {
    auto it = mentions_.find(x);
    return it == mentions_.end() ? 0 : it->second;
  }

  Body& body_;
  LocalMap<uint32_t> mentions_;
  LocalMap<LocalId> loaded_from_;
};

}  // namespace

uint32_t append_in_place(Body& body) {
  bool concat = false;
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      const auto* c = inst.get_if<Inst::Call>();
      concat = concat || (c && c->callee == kConcat);
    }
  }
  if (!concat) return 0;
  return Appends(body).run();
}

}  // namespace vevez::ir::passes
