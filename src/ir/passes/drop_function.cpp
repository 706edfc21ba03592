#include "ir/passes/drop_function.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/operands.h"
#include "ir/passes/drop_appends.h"
#include "ir/passes/drop_cells.h"
#include "ir/passes/drop_escapes.h"
#include "ir/passes/drop_overwrites.h"
#include "ir/passes/drop_shapes.h"
#include "ir/passes/drop_temps.h"
#include "ir/passes/gen_checks.h"
#include "ir/passes/local_table.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/verify.h"

namespace vevez::ir::passes {
namespace {

using detail::find_local;
using detail::kind_of;
using detail::local_load;
using detail::local_store;
using detail::use_local;

using LoadPairs = std::vector<std::pair<LocalId, LocalId>>;

bool contains(const std::vector<LocalId>& list, LocalId x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

// What the steps below work out, and read of each other. A step that needs a
// fact runs after one that leaves it; the table's order is checked when it
// is compiled.
enum DropFact : uint32_t {
  kCellKinds = 1u << 0,       // optional cells' owners carry their drop kind
  kSlotKinds = 1u << 1,       // slots carry the kinds of the values stored there
  kOwnedSlots = 1u << 2,      // stack slots, owned pointers and owned slots
  kMovesOut = 1u << 3,        // slots a value moved out of are nulled; every load listed
  kLoadIndex = 1u << 4,       // the loads by destination
  kOwnedParams = 1u << 5,     // the owned pointer parameters no slot holds
  kEscapes = 1u << 6,         // where each owned slot's value escapes
  kSelfReplacing = 1u << 7,   // the stores of x = f(x)
  kCandidates = 1u << 8,      // the slots released before they are overwritten
  kOverwriteDrops = 1u << 9,  // those releases, and the null start of the slots
  kAppends = 1u << 10,        // appends to an owned text grow it in place
  kTempDrops = 1u << 11,      // releases of owned temporaries
  kPartDrops = 1u << 12,      // releases of overwritten fields and elements
  kReturnDrops = 1u << 13,    // releases of owned slots and parameters at returns
  kStructDrops = 1u << 14,    // the drop calls of struct values at returns
  kGenChecks = 1u << 15,      // proven generation checks gone
};
using DropFacts = uint32_t;

class FunctionDrops;
struct DropTable;

struct DropStep {
  std::string_view name;
  void (FunctionDrops::*run)();
  DropFacts needs;
  DropFacts leaves;
  // The step changes the instructions, so the verifier looks at the body after it.
  bool rewrites;
};

class FunctionDrops {
  friend struct DropTable;

 public:
  FunctionDrops(Body& body, bool keep_aliased, const ModuleFacts& module)
      : body_(body), keep_aliased_(keep_aliased), module_(module) {}

  // With verify set, the verifier looks at the body after every step that
  // rewrites it; a broken rule ends the run with an error naming the step.
  Result<Unit> run(const Module* module, bool verify);

 private:
  // The steps that call the pass's other files.
  void own_cells() { own_optional_cells(body_, module_); }
  // A variable a value moved into owns it from there on; what moves out of
  // that variable in turn is followed the same way.
  void follow_moves_out() {
    std::vector<LocalId> fresh = owned_slots_;
    while (!fresh.empty()) {
      find_slot_loads(fresh);
      fresh = null_moved_out_slots();
    }
  }
  void grow_appends() { append_in_place(body_); }
  void drop_temporaries() { drop_owned_temporaries(body_, owned_slots_, module_); }
  void release_parts() { release_overwritten_parts(body_); }
  void remove_proven_checks() { eliminate_redundant_gen_checks(body_); }

  const IrType* type_of(LocalId x) const {
    const Local* l = find_local(body_, x);
    return l ? &l->ty : nullptr;
  }
  bool has_kind(LocalId x) const { return kind_of(body_, x).has_value(); }
  bool is_ref_slot(LocalId x) const {
    const IrType* t = type_of(x);
    return t && detail::is_ref_slot_type(*t);
  }

  template <class F>
  void each_inst(F&& f) const {
    for (const Block& b : body_.blocks) {
      for (const Inst& inst : b.insts) f(inst);
    }
  }

  // Slots take the drop kind of the owned values stored into them. A
  // parameter stored through is an inout one: the caller's place keeps the
  // value, so the callee never releases it.
  void kinds_flow_into_slots() {
    std::vector<std::pair<LocalId, DropKind>> noted;
    each_inst([&](const Inst& inst) {
      if (auto s = local_store(inst); s && !contains(body_.params, s->first)) {
        if (auto k = kind_of(body_, s->second)) noted.emplace_back(s->first, *k);
      }
    });
    for (const auto& [p, k] : noted) {
      if (Local* l = find_local(body_, p)) l->drop_kind = k;
    }
  }

  void find_owned() {
    each_inst([&](const Inst& inst) {
      if (const auto* a = inst.get_if<Inst::StackAlloc>(); a && a->dest.is_local()) stack_slots_.insert(a->dest.local);
    });
    for (const Local& l : body_.locals) {
      // An array of structs is typed as an unsized Array, held like a pointer.
      bool held_by_pointer = l.ty.kind == IrTypeKind::Ptr || (l.ty.kind == IrTypeKind::Array && !l.ty.len);
      if (l.drop_kind && held_by_pointer) owned_ptrs_.insert(l.id);
    }
    each_inst([&](const Inst& inst) {
      const auto* g = inst.get_if<Inst::Gep>();
      if (g && g->dest.is_local() && g->base.is_local() && owned_ptrs_.contains(g->base.local)) {
        owned_ptrs_.insert(g->dest.local);
      }
    });
    if (owned_ptrs_.empty() || stack_slots_.empty()) return;
    each_inst([&](const Inst& inst) {
      auto s = local_store(inst);
      if (s && stack_slots_.contains(s->first) && owned_ptrs_.contains(s->second) &&
          !contains(owned_slots_, s->first)) {
        owned_slots_.push_back(s->first);
      }
    });
  }

  void find_slot_loads(const std::vector<LocalId>& slots) {
    const bool first = all_loads_.empty();
    slot_loads_.clear();
    each_inst([&](const Inst& inst) {
      if (auto l = local_load(inst)) {
        if (first) all_loads_.push_back(*l);
        if (contains(slots, l->second)) slot_loads_.push_back(*l);
      }
    });
  }

  // A value loaded from an owned slot and stored into a field or another
  // variable has moved: its old slot is nulled so it is not released twice.
  // Returns the variables that received such a value and owned nothing yet:
  // they own it now (with the kind of the slot it left).
  std::vector<LocalId> null_moved_out_slots() {
    std::vector<LocalId> receivers;
    if (slot_loads_.empty()) return receivers;
    LocalSet fields;
    each_inst([&](const Inst& inst) {
      if (const auto* g = inst.get_if<Inst::GepField>(); g && g->dest.is_local()) fields.insert(g->dest.local);
    });
    for (Block& b : body_.blocks) {
      std::vector<detail::Insertion> inserted;
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        auto s = local_store(b.insts[i]);
        if (!s) continue;
        const auto [p, v] = *s;
        const IrType* vt = type_of(v);
        const Local* pl = find_local(body_, p);
        bool qualifies = fields.contains(p) ? !(vt && detail::is_str(*vt)) : (pl && pl->name.has_value());
        if (!qualifies) continue;
        for (const auto& [d, src] : slot_loads_) {
          if (d != v || src == p || is_ref_slot(src)) continue;
          const IrType* st = type_of(src);
          IrType pointee = st && st->kind == IrTypeKind::Ptr ? st->pointee() : (st ? *st : IrType::str());
          inserted.push_back(
              {i + 1, Inst::Store{Place::of(src), Operand::constant(Const::null(), std::move(pointee))}});
          if (!fields.contains(p)) take_over(p, v, src, receivers);
        }
      }
      detail::insert_all(body_, b, std::move(inserted));
    }
    return receivers;
  }

  void take_over(LocalId p, LocalId v, LocalId src, std::vector<LocalId>& receivers) {
    auto k = kind_of(body_, src);
    if (!k || !stack_slots_.contains(p) || contains(owned_slots_, p) || has_kind(p)) return;
    // A variable that is also given a borrowed value elsewhere must not
    // release what it holds at the returns.
    bool only_owned = true;
    each_inst([&](const Inst& inst) {
      const auto* s = inst.get_if<Inst::Store>();
      if (!s || !s->dest_ptr.is_local() || s->dest_ptr.local != p) return;
      auto x = use_local(s->value);
      if (x) {
        if (*x != v && !has_kind(*x)) only_owned = false;
      } else if (!s->value.is_const() || s->value.constant().value.kind != ConstKind::Null) {
        only_owned = false;
      }
    });
    if (!only_owned) return;
    find_local(body_, p)->drop_kind = k;
    if (Local* l = find_local(body_, v); l && !l->drop_kind) l->drop_kind = k;
    owned_slots_.push_back(p);
    receivers.push_back(p);
  }

  // A parameter copied into its own slot on entry is released through the
  // slot, which then holds it; releasing both would free it twice.
  void find_owned_params() {
    bool any = false;
    for (LocalId p : body_.params) {
      const Local* l = find_local(body_, p);
      any = any || (l && l->drop_kind && l->ty.kind == IrTypeKind::Ptr);
    }
    if (!any) return;
    LocalSet held;
    each_inst([&](const Inst& inst) {
      if (auto s = local_store(inst); s && contains(owned_slots_, s->first)) held.insert(s->second);
    });
    for (LocalId p : body_.params) {
      const Local* l = find_local(body_, p);
      if (l && l->drop_kind && l->ty.kind == IrTypeKind::Ptr && !held.contains(p)) owned_params_.push_back(p);
    }
  }

  void find_escapes() {
    if (owned_slots_.empty()) return;
    for (const Block& b : body_.blocks) {
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        // A map's setter keeps only the value: the key is copied into the map.
        bool map_setter = false;
        auto escape_args = [&](const std::vector<Operand>& args, const CalleeFacts* callee) {
          for (size_t k = 0; k < args.size(); ++k) {
            if (callee && borrowed_by(*callee, k, args.size())) continue;
            if (map_setter && k < 2) continue;
            auto x = use_local(args[k]);
            if (!x) continue;
            // Whatever keeps a Json value (a record, a task, a closure, a field)
            // takes a reference of its own: the variable's stays its own.
            each_source(*x, [&](LocalId s) {
              if (kind_of(body_, s) != DropKind::JsonFree) escapes_.note(s, b.id, i);
            });
          }
        };
        const Inst& inst = b.insts[i];
        if (const auto* c = inst.get_if<Inst::Call>()) {
          if (detail::keeps_nothing(c->callee) || answers_with_copy(*c) || copied_at_once(b, i)) continue;
          auto f = module_.find(c->callee);
          map_setter = c->callee.starts_with("__vesk_map_") && c->callee.ends_with("_set");
          escape_args(c->args, f == module_.end() ? nullptr : &f->second);
          map_setter = false;
        } else if (const auto* ci = inst.get_if<Inst::CallIndirect>()) {
          static const CalleeFacts kLends{};
          escape_args(ci->args, detail::closure_answer_is_own(ci->ret_ty) ? &kLends : nullptr);
        } else if (auto s = local_store(inst)) {
          const auto [p, v] = *s;
          // A value whose address is lent (`&x`, a print slot) stays where it was.
          if (contains(body_.address_taken, v)) continue;
          each_source(v, [&](LocalId src) {
            if (src != p && (keep_aliased_ || !is_ref_slot(p))) escapes_.note(src, b.id, i);
          });
        }
      }
    }
    escapes_.settle(body_);
  }

  // A read of a record's text (a matched error, an enum's text payload) or
  // Json payload whose answer the next instruction copies or takes a
  // reference to, and nothing else reads: the record may be released or
  // replaced while the copy lives. Scalar payloads are values.
  bool copied_at_once(const Block& b, uint32_t i) const {
    const auto& c = *b.insts[i].get_if<Inst::Call>();
    static constexpr RuntimeFn kScalarReads[] = {RuntimeFn::EnumDataI, RuntimeFn::EnumDataL, RuntimeFn::EnumDataW,
                                                 RuntimeFn::EnumDataD};
    for (RuntimeFn n : kScalarReads) {
      if (c.callee == n) return true;
    }
    const bool text = c.callee == RuntimeFn::UnwrapErr || c.callee == RuntimeFn::EnumDataS;
    if ((!text && c.callee != RuntimeFn::EnumDataP) || !c.dest || !c.dest->is_local() || i + 1 >= b.insts.size()) {
      return false;
    }
    const LocalId answer = c.dest->local;
    const auto* next = b.insts[i + 1].get_if<Inst::Call>();
    if (!next || next->callee != (text ? RuntimeFn::StrDup : RuntimeFn::JsonRetain) || next->args.size() != 1 ||
        use_local(next->args[0]) != answer) {
      return false;
    }
    return mention_count(answer) == 2;
  }
  uint32_t mention_count(LocalId x) const {
    uint32_t n = 0;
    for (const Block& b : body_.blocks) {
      for (const Inst& inst : b.insts) {
        for_each_mention(inst, [&](LocalId y) { n += y == x ? 1 : 0; });
      }
    }
    return n;
  }

  // The lowering copies a Result's text or struct out of the record right
  // away, so the record may be released or replaced while that copy lives.
  bool answers_with_copy(const Inst::Call& c) const {
    if (c.callee == RuntimeFn::UnwrapS) return true;
    if (c.callee != RuntimeFn::UnwrapP || !c.dest || !c.dest->is_local()) return false;
    const IrType* t = type_of(c.dest->local);
    return t && t->kind == IrTypeKind::Ptr && detail::is_user_struct(t->pointee()) && t->pointee().name != kAny;
  }

  // A function of the program only borrows a parameter not declared sink,
  // and a result that carries a drop kind (or no pointer) is never the
  // argument's storage: the argument may be released when its variable is
  // overwritten (a loop variable passed on at every step).
  static bool borrowed_by(const CalleeFacts& f, size_t k, size_t argc) {
    for (uint64_t p : f.sink_positions) {
      if (p == k) return false;
    }
    if (f.answers_result_slot) return k + 1 < argc;
    return !f.returns_pointer || f.returned_kind.has_value();
  }

  // An explicit null empties an owning slot, which releases what it held
  // first (`p = null`); a null right after a move out of the slot is the
  // move's own nulling, with nothing left there to release.
  bool empties_slot(const Block& b, uint32_t i) const {
    const auto* s = b.insts[i].get_if<Inst::Store>();
    if (!s || !s->dest_ptr.is_local() || !s->value.is_const() || s->value.constant().value.kind != ConstKind::Null) {
      return false;
    }
    return !follows_move_out(b, i, s->dest_ptr.local);
  }
  bool follows_move_out(const Block& b, uint32_t i, LocalId slot) const {
    if (i == 0) return false;
    auto prev = local_store(b.insts[i - 1]);
    if (!prev) return false;
    bool found = false;
    each_source(prev->second, [&](LocalId src) { found = found || src == slot; });
    return found;
  }

  // A self-replacing store puts back the slot's own value, grown: it keeps
  // the slot owning, whatever kind its call result carries.
  void find_candidates() {
    // Only owned slots become candidates.
    if (owned_slots_.empty()) return;
    LocalSet borrowed;
    LocalMap<uint32_t> stores_before_escape;
    for (const Block& b : body_.blocks) {
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        const auto* s = b.insts[i].get_if<Inst::Store>();
        if (!s || !s->dest_ptr.is_local() || self_replacing_.contains(key(b.id, i))) continue;
        const LocalId p = s->dest_ptr.local;
        if (escapes_.escaped(p) && !escapes_.after_escape(p, b.id, i) && !follows_move_out(b, i, p)) {
          ++stores_before_escape[p];
        }
        if (empties_slot(b, i)) continue;
        auto v = use_local(s->value);
        if (!v || !has_kind(*v)) borrowed.insert(p);
      }
    }
    // An escaped slot is one too when a store may replace a value before any
    // escape: only the slot held that value, so it is released there (see
    // rewrite_candidates). With a single such store there is nothing to free.
    for (LocalId s : owned_slots_) {
      if (borrowed.contains(s)) continue;
      auto before = stores_before_escape.find(s);
      if (!escapes_.escaped(s) || (before != stores_before_escape.end() && before->second >= 2)) {
        candidates_.push_back(s);
      }
    }
  }

  // x = f(x) where f hands back the storage it was given (an array grown in
  // place): the old value is not released before the store.
  void find_self_replacing() {
    if (owned_slots_.empty()) return;
    for (const Block& b : body_.blocks) {
      LocalMap<LocalId> from_slot;
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        const Inst& inst = b.insts[i];
        if (const auto* c = inst.get_if<Inst::Call>(); c && c->dest && c->dest->is_local()) {
          if (detail::returns_fresh_value(c->callee)) continue;
          for (const Operand& a : c->args) {
            auto x = use_local(a);
            if (!x) continue;
            each_source(*x, [&](LocalId s) { from_slot[c->dest->local] = s; });
          }
        } else if (auto s = local_store(inst)) {
          auto it = from_slot.find(s->second);
          if (it != from_slot.end() && it->second == s->first) self_replacing_.insert(key(b.id, i));
        }
      }
    }
  }

  // The loads by destination, each destination's in program order, so the
  // lookups below do not walk every load of the body per instruction.
  void index_loads() {
    loads_by_dest_ = all_loads_;
    std::stable_sort(loads_by_dest_.begin(), loads_by_dest_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // Calls f with the slot of every load into d, in program order.
  template <class F>
  void each_source(LocalId d, F&& f) const {
    auto it = std::lower_bound(loads_by_dest_.begin(), loads_by_dest_.end(), d,
                               [](const auto& l, LocalId x) { return l.first < x; });
    for (; it != loads_by_dest_.end() && it->first == d; ++it) f(it->second);
  }

  static uint64_t key(BlockId b, uint32_t i) { return (static_cast<uint64_t>(b.index) << 32) | i; }

  void rewrite_candidates() {
    if (candidates_.empty()) return;
    for (Block& b : body_.blocks) {
      std::vector<detail::Insertion> inserted;
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        const Inst& inst = b.insts[i];
        if (const auto* a = inst.get_if<Inst::StackAlloc>();
            a && a->dest.is_local() && contains(candidates_, a->dest.local)) {
          inserted.push_back({i + 1, Inst::Store{a->dest, Operand::constant(Const::null(), a->ty)}});
          continue;
        }
        if (const auto* s = inst.get_if<Inst::Store>();
            s && s->dest_ptr.is_local() && contains(candidates_, s->dest_ptr.local) &&
            !self_replacing_.contains(key(b.id, i)) && !follows_move_out(b, i, s->dest_ptr.local) &&
            !escapes_.after_escape(s->dest_ptr.local, b.id, i)) {
          inserted.push_back({i, Inst::Drop{s->dest_ptr}});
        }
      }
      detail::insert_all(body_, b, std::move(inserted));
    }
  }

  // The local a returned temporary was copied or loaded from.
  LocalId origin_of(LocalId r) const {
    for (const Block& b : body_.blocks) {
      for (const Inst& inst : b.insts) {
        if (const auto* a = inst.get_if<Inst::Assign>(); a && a->dest.is_local() && a->dest.local == r) {
          if (auto x = use_local(a->value)) return *x;
        }
        if (auto l = local_load(inst); l && l->first == r) return l->second;
      }
    }
    return r;
  }

  void drop_at_returns() {
    if (owned_slots_.empty() && owned_params_.empty()) return;
    for (Block& b : body_.blocks) {
      const auto* r = std::get_if<Terminator::Return>(&b.terminator.data);
      if (!r) continue;
      std::optional<LocalId> exempt;
      if (r->value) {
        if (auto x = use_local(*r->value)) exempt = origin_of(*x);
      }
      for (LocalId s : owned_slots_) {
        if (s != exempt) b.insts.push_back(Inst::Drop{Place::of(s)});
      }
      for (LocalId q : owned_params_) {
        if (q != exempt) b.insts.push_back(detail::release_value(body_, q));
      }
    }
  }

  void drop_struct_values() {
    std::vector<std::pair<LocalId, std::string>> slots;
    each_inst([&](const Inst& inst) {
      const auto* a = inst.get_if<Inst::StackAlloc>();
      if (!a || !a->dest.is_local() || !detail::is_user_struct(a->ty)) return;
      for (const auto& [s, n] : slots) {
        if (s == a->dest.local) return;
      }
      slots.emplace_back(a->dest.local, a->ty.name);
    });
    if (slots.empty()) return;
    for (Block& b : body_.blocks) {
      const auto* r = std::get_if<Terminator::Return>(&b.terminator.data);
      if (!r) continue;
      std::optional<LocalId> returned = r->value ? use_local(*r->value) : std::nullopt;
      for (const auto& [s, n] : slots) {
        if (s == returned) continue;
        // An any-value record on the stack releases what it holds through the
        // runtime; it has no generated drop function.
        SharedText fn = n == kAny ? SharedText(RuntimeFn::AnyClear) : SharedText(drop_fn_name(n));
        b.insts.push_back(Inst::Call{std::nullopt, std::move(fn), {Operand::use(s)}, IrType::void_()});
      }
    }
  }

  Body& body_;
  bool keep_aliased_;
  const ModuleFacts& module_;
  LocalSet stack_slots_;
  LocalSet owned_ptrs_;
  std::vector<LocalId> owned_slots_;
  LoadPairs slot_loads_;
  LoadPairs all_loads_;
  LoadPairs loads_by_dest_;
  std::vector<LocalId> owned_params_;
  EscapePoints escapes_;
  std::vector<LocalId> candidates_;
  std::unordered_set<uint64_t> self_replacing_;
};

// The steps in order: the tables of slots, loads and escapes first, then
// the rewriting, the releases at returns last and the generation checks
// after every release.
struct DropTable {
  static constexpr DropStep kSteps[] = {
      {"own_optional_cells", &FunctionDrops::own_cells, 0, kCellKinds, false},
      {"kinds_flow_into_slots", &FunctionDrops::kinds_flow_into_slots, kCellKinds, kSlotKinds, false},
      {"find_owned", &FunctionDrops::find_owned, kSlotKinds, kOwnedSlots, false},
      {"null_moved_out_slots", &FunctionDrops::follow_moves_out, kOwnedSlots, kMovesOut, true},
      {"index_loads", &FunctionDrops::index_loads, kMovesOut, kLoadIndex, false},
      {"find_owned_params", &FunctionDrops::find_owned_params, kMovesOut, kOwnedParams, false},
      {"find_escapes", &FunctionDrops::find_escapes, kMovesOut | kLoadIndex, kEscapes, false},
      {"find_self_replacing", &FunctionDrops::find_self_replacing, kMovesOut | kLoadIndex, kSelfReplacing, false},
      {"find_candidates", &FunctionDrops::find_candidates, kEscapes | kSelfReplacing, kCandidates, false},
      {"rewrite_candidates", &FunctionDrops::rewrite_candidates, kCandidates, kOverwriteDrops, true},
      {"append_in_place", &FunctionDrops::grow_appends, kOverwriteDrops, kAppends, true},
      {"drop_owned_temporaries", &FunctionDrops::drop_temporaries, kMovesOut | kAppends, kTempDrops, true},
      {"release_overwritten_parts", &FunctionDrops::release_parts, kTempDrops, kPartDrops, true},
      {"drop_at_returns", &FunctionDrops::drop_at_returns, kOwnedParams | kPartDrops, kReturnDrops, true},
      {"drop_struct_values", &FunctionDrops::drop_struct_values, kReturnDrops, kStructDrops, true},
      {"eliminate_redundant_gen_checks", &FunctionDrops::remove_proven_checks,
       kOverwriteDrops | kTempDrops | kPartDrops | kReturnDrops | kStructDrops, kGenChecks, true},
  };
};

// Every fact a step needs is left by a step before it.
constexpr bool steps_in_order() {
  DropFacts known = 0;
  for (const DropStep& step : DropTable::kSteps) {
    if ((step.needs & ~known) != 0) return false;
    known |= step.leaves;
  }
  return true;
}
static_assert(steps_in_order(), "an auto-drop step runs before a step whose facts it needs");

Result<Unit> FunctionDrops::run(const Module* module, bool verify) {
  for (const DropStep& step : DropTable::kSteps) {
    (this->*step.run)();
    if (!verify || !step.rewrites) continue;
    if (auto ok = verify_body(body_, module); !ok) {
      return err("internal error: the IR of function `" + body_.name + "` is malformed after the auto-drop step `" +
                 std::string(step.name) + "`:\n" + ok.error());
    }
  }
  return Unit{};
}

}  // namespace

Result<Unit> drop_function(Body& body, bool keep_aliased, const ModuleFacts& module, const Module* whole, bool verify) {
  return FunctionDrops(body, keep_aliased, module).run(whole, verify);
}

}  // namespace vevez::ir::passes
