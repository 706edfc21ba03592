// What a direct call does to its arguments: borrow them (shared or
// exclusively) for the call, or take them over.

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <vector>

#include "ir/passes/ownership_flow.h"
#include "ir/runtime_fns.h"

namespace vevez::ir {
namespace {

constexpr std::string_view kBorrowPrefixes[] = {"__vesk_drop_", "__vesk_copy_", "__vesk_clone_"};

// Callees outside the runtime table that only borrow their arguments: the
// program's builtin and library functions by their plain names.
constexpr std::string_view kBorrowNames[] = {
    "memcpy",       "abs_f",   "abs_i",  "append", "append_line", "basename", "clamp_f", "clamp_i",   "concat",
    "contains_str", "dirname", "ends",   "eq",     "exists",      "index",    "is_abs",  "is_empty",  "join",
    "join_path",    "len",     "length", "max_f",  "max_i",       "min_f",    "min_i",   "print",     "println",
    "read",         "sign_i",  "slice",  "split",  "starts",      "trim_str", "write",   "write_line"};

template <size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Whether a runtime function's contract leaves argument `i` with the caller:
// it lends them all, or keeps some and lends the others.
bool runtime_lends(const CalleeEffect& effect, uint64_t i) {
  using namespace runtime_effect;
  const RuntimeFnInfo* f = effect.runtime;
  if (!f) return false;
  return f->has(Lends) || (f->has(Keeps0 | Keeps1 | Keeps2) && !f->keeps(i));
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

CalleeEffect classify(const std::string_view callee, const OwnershipContext& context) {
  CalleeEffect c;
  c.runtime = find_runtime_fn(callee);
  c.borrows_all = context.known_functions.contains(std::string(callee)) || builtin_call_effect(callee);
  c.qualified = contains(callee, "__") && !callee.starts_with("__vesk_");
  c.push = contains(callee, "_push") || callee.ends_with("push");
  c.mutating = c.push || contains(callee, "_set") || contains(callee, "_delete");
  c.container = !c.push && (contains(callee, "_set") || contains(callee, "_delete") || contains(callee, "_pop") ||
                            callee.ends_with("_has") || callee.ends_with("_get") || callee.ends_with("_len") ||
                            callee.ends_with("_keys") || callee.ends_with("_values"));
  return c;
}

// A callee's positions in a table.
const std::vector<uint64_t>* positions_of(const std::unordered_map<std::string, std::vector<uint64_t>>& table,
                                          std::string_view callee) {
  if (table.empty()) return nullptr;
  auto it = table.find(std::string(callee));
  return it == table.end() ? nullptr : &it->second;
}

bool has_position(const std::vector<uint64_t>* positions, uint64_t i) {
  return positions && std::find(positions->begin(), positions->end(), i) != positions->end();
}

// The few locals one call lends or gives: held inline, since a call has few
// arguments and a heap list per call was most of the cost of a call.
class LocalList {
 public:
  void push_back(LocalId id) {
    if (size_ < inline_.size()) {
      inline_[size_++] = id;
    } else {
      more_.push_back(id);
    }
  }
  bool contains(LocalId id) const {
    return std::find(inline_.begin(), inline_.begin() + size_, id) != inline_.begin() + size_ ||
           std::find(more_.begin(), more_.end(), id) != more_.end();
  }
  template <class F>
  void for_each(F&& f) const {
    for (size_t k = 0; k < size_; ++k) f(inline_[k]);
    for (LocalId id : more_) f(id);
  }

 private:
  std::array<LocalId, 8> inline_{};
  size_t size_ = 0;
  std::vector<LocalId> more_;
};

bool in(const LocalList& set, LocalId id) { return set.contains(id); }

}  // namespace

bool builtin_call_effect(std::string_view callee) {
  if (const RuntimeFnInfo* f = find_runtime_fn(callee)) return f->has(runtime_effect::Lends);
  for (std::string_view prefix : kBorrowPrefixes) {
    if (callee.starts_with(prefix)) return true;
  }
  return listed(kBorrowNames, callee);
}

const CalleeEffect& CalleeEffects::of(std::string_view callee, const OwnershipContext& context) {
  auto it = by_name_.find(callee);
  if (it != by_name_.end()) return it->second;
  CalleeEffect effect = classify(callee, context);
  effect.inout_positions = positions_of(context.inout_params, callee);
  effect.sink_positions = positions_of(context.sink_params, callee);
  return by_name_.emplace(callee, effect).first->second;
}

void transfer_call(BlockVisit& visit, const Inst::Call& call, std::optional<Span> span, const OwnershipContext& context,
                   CalleeEffects& effects) {
  // A struct's release, which the lowering places before a slot is refilled
  // (a reassigned variable, a literal or copy made again in a loop) and after
  // a private copy's last use. It reads nothing the program wrote and leaves
  // the slot empty, a value again: a struct moved away and then refilled is
  // no use after the move.
  if (call.callee.starts_with("__vesk_drop_") && call.args.size() == 1 && call.args[0].is_use()) {
    visit.define(call.args[0].place(), true);
    return;
  }
  const CalleeEffect& cls = effects.of(call.callee.str(), context);
  FlowState& state = visit.state();
  LocalList shared;
  LocalList exclusive;
  LocalList restore;
  const std::vector<uint64_t>* inout_positions = cls.inout_positions;
  const std::vector<uint64_t>* sink_positions = cls.sink_positions;
  for (uint64_t i = 0; i < call.args.size(); ++i) {
    const Operand& arg = call.args[i];
    visit.note_operand_use(arg, span);
    const bool is_local = arg.is_use() && arg.place().is_local();
    const bool inout = has_position(inout_positions, i);
    const bool borrowed =
        !has_position(sink_positions, i) &&
        ((i == 0 && cls.qualified) || cls.borrows_all || runtime_lends(cls, i) || (i == 0 && cls.container) ||
         (is_local && visit.is_address_taken(arg.place().local)) || inout);
    if (!is_local) continue;
    const LocalId r = visit.origin(arg.place().local);
    if (!borrowed) {
      if (in(shared, r) || in(exclusive, r)) visit.report(OwnershipErrorKind::BorrowConflict, r, span);
      visit.move(arg, span, true);
      exclusive.push_back(r);
      continue;
    }
    if (in(exclusive, r)) {
      visit.report(OwnershipErrorKind::BorrowConflict, r, span);
      continue;
    }
    if (inout || (i == 0 && cls.mutating)) {
      if (in(shared, r)) visit.report(OwnershipErrorKind::BorrowConflict, r, span);
      exclusive.push_back(r);
      state.set(r, LocalStateKind::BorrowedMut);
      restore.push_back(r);
      continue;
    }
    if (!in(shared, r)) shared.push_back(r);
    LocalState now = state.get(r);
    if (now.kind == LocalStateKind::Init) {
      state.set(r, LocalStateKind::Borrowed, 1);
      restore.push_back(r);
    } else if (now.kind == LocalStateKind::Borrowed) {
      state.set(r, LocalStateKind::Borrowed, now.count + 1);
    }
  }
  restore.for_each([&state](LocalId id) {
    LocalState now = state.get(id);
    if (now.kind == LocalStateKind::Borrowed) {
      if (now.count < 2) {
        state.set(id, LocalStateKind::Init);
      } else {
        state.set(id, LocalStateKind::Borrowed, now.count - 1);
      }
    } else if (now.kind == LocalStateKind::BorrowedMut) {
      state.set(id, LocalStateKind::Init);
    }
  });
  shared.for_each([&state](LocalId id) {
    if (state.get(id).kind == LocalStateKind::Borrowed) state.set(id, LocalStateKind::Init);
  });
  if (call.dest && !call.ret_ty.is(IrTypeKind::Void)) visit.define(*call.dest, true);
}

}  // namespace vevez::ir
