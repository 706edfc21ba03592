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
  // Store(s, c) at i after Drop(s) and c = concat(load of s, t): the old text
  // is released right there, so nothing else holds it and it may grow.
  bool rewrite_at(Block& b, uint32_t i, std::vector<bool>& removed) {
    auto store = detail::local_store(b.insts[i]);
    if (!store || removed[i - 1] || removed[i - 2]) return false;
    const auto [slot, value] = *store;
    const auto* drop = b.insts[i - 1].get_if<Inst::Drop>();
    if (!drop || !drop->place.is_local() || drop->place.local != slot) return false;
    auto* call = b.insts[i - 2].get_if<Inst::Call>();
    if (!call || call->callee != kConcat || !call->dest || !call->dest->is_local() || call->dest->local != value ||
        call->args.size() != 2) {
      return false;
    }
    if (!owns_text(slot) || kind_of(body_, value) != DropKind::Free) return false;
    // The old text must reach the call only through one load of the slot that
    // nothing else reads: after the call that text may have moved.
    auto old = use_local(call->args[0]);
    if (!old || !loaded_from(*old, slot) || kind_of(body_, *old) || mentions(*old) != 2) return false;
    if (!untouched_since_load(b, *old, slot, i - 2)) return false;
    if (std::optional<uint32_t> at = fusable_interp(b, i - 2, call->args[1], removed)) {
      auto& interp = *b.insts[*at].get_if<Inst::Call>();
      std::vector<Operand> args{call->args[0]};
      for (Operand& a : interp.args) args.push_back(std::move(a));
      const LocalId text = interp.dest->local;
      call->callee = kAppendFmt;
      call->args = std::move(args);
      // Nothing makes that text any more: it has nothing to release.
      find_local(body_, text)->drop_kind.reset();
      removed[*at] = true;
    } else {
      call->callee = kAppend;
    }
    removed[i - 1] = true;
    return true;
  }

  // Between the load of the old text and its append, in the same block, the
  // slot is given nothing and its text goes to no call that may keep it.
  bool untouched_since_load(const Block& b, LocalId old, LocalId slot, uint32_t at) const {
    std::optional<uint32_t> loaded;
    for (uint32_t k = at; k > 0 && !loaded; --k) {
      auto l = detail::local_load(b.insts[k - 1]);
      if (l && l->first == old) loaded = k - 1;
    }
    if (!loaded) return false;
    for (uint32_t k = *loaded + 1; k < at; ++k) {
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
        if (auto x = use_local(a); x && loaded_from(*x, slot)) return false;
      }
    }
    return true;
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
