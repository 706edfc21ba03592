#include "ir/passes/auto_drop.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/passes/drop_cells.h"
#include "ir/passes/drop_function.h"
#include "ir/passes/drop_globals.h"
#include "ir/passes/drop_shapes.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/verify.h"

namespace vevez::ir::passes {
namespace detail {

using namespace runtime_effect;

// The runtime table says what each of its functions does. Other names follow
// the runtime's naming: a function without a row of its own (a generated
// drop, copy or clone, or one the table does not list yet) is read by the
// family its name belongs to.
namespace {

bool starts_with_any(std::string_view callee, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (callee.starts_with(p)) return true;
  }
  return false;
}

bool named_borrowing(std::string_view callee) {
  return starts_with_any(callee, {"__vesk_str_", "__vesk_any_as_", "__vesk_drop_", "__vesk_copy_", "__vesk_clone_"}) ||
         callee.find("_push") != std::string_view::npos;
}

bool named_reads_only(std::string_view callee) {
  return starts_with_any(callee, {"__vesk_str_", "__vesk_json_"}) ||
         (callee.starts_with("__vesk_") && callee.ends_with("_to_s"));
}

// A map's lookups read the key and hand back what the map holds.
bool named_lookup(std::string_view callee) {
  if (!callee.starts_with("__vesk_map_")) return false;
  return callee.ends_with("_get") || callee.ends_with("_get_present") || callee.ends_with("_has") ||
         callee.ends_with("_len") || callee.ends_with("_delete");
}

}  // namespace

bool is_borrowing_callee(std::string_view callee) {
  if (const RuntimeFnInfo* f = find_runtime_fn(callee)) return f->has(Borrows);
  return named_borrowing(callee);
}

bool reads_only(std::string_view callee) {
  if (const RuntimeFnInfo* f = find_runtime_fn(callee)) return f->has(ReadsOnly);
  return named_reads_only(callee);
}

bool reads_into(std::string_view callee) {
  const RuntimeFnInfo* f = find_runtime_fn(callee);
  return f && f->has(ReadsInto);
}

bool keeps_nothing(std::string_view callee) {
  if (const RuntimeFnInfo* f = find_runtime_fn(callee)) return f->has(Borrows | ReadsOnly | Lookup);
  return named_borrowing(callee) || named_reads_only(callee) || named_lookup(callee);
}

bool returns_fresh_value(std::string_view callee) {
  if (const RuntimeFnInfo* f = find_runtime_fn(callee)) return f->has(Fresh);
  return starts_with_any(callee, {"__vesk_str_", "__vesk_json_"});
}

}  // namespace detail

namespace {

// The test build checks the IR after every step that changes it, when the
// module held the rules before the pass: a step is named only for a rule it
// broke.
#ifdef VEVEZ_VERIFY_IR
constexpr bool kVerifyIr = true;
#else
constexpr bool kVerifyIr = false;
#endif

Result<Unit> verified(const Module& module, bool verify, std::string_view step) {
  if (!verify) return Unit{};
  auto ok = verify_module(module);
  if (ok) return Unit{};
  return err("internal error: the IR is malformed after the auto-drop step `" + std::string(step) + "`:\n" +
             ok.error());
}

using detail::find_local;
using detail::kind_of;
using detail::local_load;
using detail::local_store;
using detail::use_local;

// Whether x is a cell made in this function for an optional scalar (the
// answer of `return n * 10` from a function returning `int?`): the caller
// gets it and frees it.
bool fresh_cell(const Body& body, LocalId x) {
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      const auto* a = inst.get_if<Inst::Alloc>();
      if (a && a->dest.is_local() && a->dest.local == x) return is_scalar_type(a->ty);
    }
  }
  return false;
}

// What a function's result is known to carry while the module's result kinds
// are worked out. Every function of the module starts out assumed to return
// what it owns; a value-returning path whose value comes from a function still
// assumed so leaves the decision to the other paths. Functions that return
// each other's results around a recursion (a parser's descent) so settle on
// the kind of their base cases instead of on none.
struct ResultKind {
  enum State : uint8_t { Pending, Owned, NotOwned, Mixed };
  State state = Pending;
  std::optional<DropKind> kind;  // when Owned
  std::string mixed;             // when Mixed: the paths that disagree
  bool operator==(const ResultKind& o) const { return state == o.state && kind == o.kind; }
};

// The drop kinds of a function's values, with the results of the module's own
// calls read from what is assumed of their callees.
struct ValueKinds {
  const Body& body;
  const std::unordered_map<uint32_t, const std::string*>& module_results;  // by the result's local
  const std::unordered_map<std::string, ResultKind>& assumed;

  // Pending when the value is the result of a call still assumed owned.
  ResultKind of(LocalId x) const {
    if (auto it = module_results.find(x.index); it != module_results.end()) {
      const ResultKind& r = assumed.at(*it->second);
      if (r.state == ResultKind::Pending || r.state == ResultKind::Owned) return r;
    }
    std::optional<DropKind> k = kind_of(body, x);
    return k ? ResultKind{ResultKind::Owned, k, {}} : ResultKind{ResultKind::NotOwned, std::nullopt, {}};
  }
};

// The kind of what a variable's slot holds when every value stored there is
// owned, all of one kind (nulls aside): reading the slot and returning it
// hands that value over, and the function's own release skips the slot at
// that return. Not owned for a slot that is ever given a borrowed value.
ResultKind slot_value_kind(const ValueKinds& values, LocalId slot) {
  const Body& body = values.body;
  const ResultKind not_owned{ResultKind::NotOwned, std::nullopt, {}};
  if (std::find(body.params.begin(), body.params.end(), slot) != body.params.end()) return not_owned;
  bool stack_slot = false;
  ResultKind held;
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      if (const auto* a = inst.get_if<Inst::StackAlloc>(); a && a->dest.is_local() && a->dest.local == slot) {
        stack_slot = true;
        continue;
      }
      const auto* st = inst.get_if<Inst::Store>();
      if (!st || !st->dest_ptr.is_local() || st->dest_ptr.local != slot) continue;
      if (st->value.is_const() && st->value.constant().value.kind == ConstKind::Null) continue;
      auto v = use_local(st->value);
      if (!v) return not_owned;
      ResultKind k = values.of(*v);
      if (k.state == ResultKind::Pending) continue;
      if (k.state != ResultKind::Owned || (held.kind && *held.kind != *k.kind)) return not_owned;
      held = k;
    }
  }
  return stack_slot ? held : not_owned;
}

// The slot a returned temporary was loaded from, if it was.
std::optional<LocalId> loaded_from(const Body& body, LocalId x) {
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      if (auto l = local_load(inst); l && l->first == x) return l->second;
    }
  }
  return std::nullopt;
}

// The drop kind a function's result carries: the same kind on every
// value-returning path, else not owned when some path returns a value it does
// not own. Two different owned kinds cannot be released by one caller-side
// function: Mixed, an internal error when it is still so once every kind is
// settled, never a guess.
ResultKind returned_kind(const ValueKinds& values) {
  const Body& body = values.body;
  ResultKind out;
  const Block* kind_block = nullptr;
  for (const Block& b : body.blocks) {
    const auto* r = std::get_if<Terminator::Return>(&b.terminator.data);
    if (!r || !r->value) continue;
    // A null carries nothing to release: it leaves the kind to the others.
    if (r->value->is_const() && r->value->constant().value.kind == ConstKind::Null) continue;
    auto x = use_local(*r->value);
    ResultKind k = x ? values.of(*x) : ResultKind{ResultKind::NotOwned, std::nullopt, {}};
    // A pointer read out of an owning variable (the error a `?` hands on).
    if (k.state == ResultKind::NotOwned && x && body.ret.kind == IrTypeKind::Ptr) {
      if (std::optional<LocalId> slot = loaded_from(body, *x)) k = slot_value_kind(values, *slot);
      if (k.state == ResultKind::NotOwned && fresh_cell(body, *x))
        k = ResultKind{ResultKind::Owned, DropKind::Free, {}};
    }
    if (k.state == ResultKind::Pending) continue;
    if (k.state != ResultKind::Owned) return ResultKind{ResultKind::NotOwned, std::nullopt, {}};
    if (out.kind && *out.kind != *k.kind) {
      out.state = ResultKind::Mixed;
      out.mixed = std::string(drop_kind_name(*out.kind)) + " in block " + kind_block->label + ", " +
                  std::string(drop_kind_name(*k.kind)) + " in block " + b.label;
      continue;
    }
    if (out.state == ResultKind::Mixed) continue;
    out = k;
    kind_block = &b;
  }
  return out;
}

// Whether every value the function returns is its result slot (the last
// parameter, which the caller allocates for a struct result).
bool answers_result_slot(const Body& body) {
  if (body.params.empty()) return false;
  const LocalId slot = body.params.back();
  const Local* l = find_local(body, slot);
  if (!l || l->name != "__sret") return false;
  for (const Block& b : body.blocks) {
    const auto* r = std::get_if<Terminator::Return>(&b.terminator.data);
    if (!r || !r->value) continue;
    auto x = use_local(*r->value);
    if (!x || *x != slot) return false;
  }
  return true;
}

// Arguments handed to sink parameters, the slots they were loaded from and the
// values stored into those slots give their ownership to the callee.
void consume_sink_arguments(Body& body, const std::unordered_map<std::string, std::vector<uint64_t>>& sinks) {
  std::vector<LocalId> args;
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      const auto* c = inst.get_if<Inst::Call>();
      if (!c) continue;
      auto it = sinks.find(c->callee);
      if (it == sinks.end()) continue;
      for (uint64_t k : it->second) {
        if (k >= c->args.size()) continue;
        if (auto a = use_local(c->args[k])) args.push_back(*a);
      }
    }
  }
  if (args.empty()) return;
  auto noted = [](const std::vector<LocalId>& list, LocalId x) {
    for (LocalId y : list) {
      if (y == x) return true;
    }
    return false;
  };
  std::vector<LocalId> slots;
  std::vector<LocalId> stored;
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      if (auto l = local_load(inst); l && noted(args, l->first)) slots.push_back(l->second);
    }
  }
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      if (auto s = local_store(inst); s && noted(slots, s->first)) stored.push_back(s->second);
    }
  }
  for (const auto* list : {&args, &slots, &stored}) {
    for (LocalId x : *list) {
      if (Local* l = find_local(body, x)) l->drop_kind.reset();
    }
  }
}

// A call whose result lands in a local. The module-wide phases read only
// these: walking every instruction of the module once per round cost more
// than the lookups themselves. The instructions stay in place until the
// per-function rewriting, so the callee names can be pointed at.
struct ResultCall {
  LocalId dest;
  const std::string* callee;
};
std::vector<ResultCall> result_calls(const Body& body) {
  std::vector<ResultCall> out;
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      const auto* c = inst.get_if<Inst::Call>();
      if (c && c->dest && c->dest->is_local()) out.push_back({c->dest->local, &c->callee.str()});
    }
  }
  return out;
}

void own_call_results(Body& body, const std::vector<ResultCall>& calls,
                      const std::unordered_map<std::string, std::optional<DropKind>>& returned) {
  std::vector<std::pair<LocalId, DropKind>> noted;
  for (const ResultCall& c : calls) {
    auto it = returned.find(*c.callee);
    if (it != returned.end() && it->second) noted.emplace_back(c.dest, *it->second);
  }
  for (const auto& [d, k] : noted) {
    if (Local* l = find_local(body, d)) l->drop_kind = k;
  }
}

// The runtime's result constructors return a new record the caller owns.
void own_runtime_results(Body& body, const std::vector<ResultCall>& calls) {
  for (const ResultCall& c : calls) {
    const RuntimeFnInfo* f = find_runtime_fn(*c.callee);
    if (!f || !f->has(runtime_effect::NewResult)) continue;
    Local* l = find_local(body, c.dest);
    if (l && !l->drop_kind) l->drop_kind = DropKind::ResultFree;
  }
}

}  // namespace

Result<ModuleFacts> auto_drop_module(Module& module, bool keep_aliased, const ModuleFacts& imported_facts,
                                     bool program_threads) {
  const bool verify = kVerifyIr && verify_module(module).ok();
  // A function of this module hides an imported one of the same name.
  ModuleFacts imported = imported_facts;
  for (const Body& body : module.functions) imported.erase(body.name);
  std::vector<std::vector<ResultCall>> calls;
  calls.reserve(module.functions.size());
  for (const Body& body : module.functions) calls.push_back(result_calls(body));
  auto own_all = [&](const std::unordered_map<std::string, std::optional<DropKind>>& kinds) {
    for (size_t i = 0; i < module.functions.size(); ++i) own_call_results(module.functions[i], calls[i], kinds);
  };
  for (size_t i = 0; i < module.functions.size(); ++i) own_runtime_results(module.functions[i], calls[i]);
  if (!imported.empty()) {
    std::unordered_map<std::string, std::optional<DropKind>> kinds;
    for (const auto& [name, f] : imported) kinds[name] = f.returned_kind;
    own_all(kinds);
  }
  // A function that returns what another one returned owns it as well: the
  // kinds travel up the call chain until nothing changes. Each function's
  // kind only ever falls (pending, owned, not owned), so the rounds are
  // bounded by three per function.
  std::vector<std::unordered_map<uint32_t, const std::string*>> module_results(module.functions.size());
  std::unordered_map<std::string, ResultKind> assumed;
  assumed.reserve(module.functions.size());
  for (const Body& body : module.functions) assumed.emplace(body.name, ResultKind{});
  for (size_t i = 0; i < module.functions.size(); ++i) {
    for (const ResultCall& c : calls[i]) {
      if (assumed.contains(*c.callee)) module_results[i].emplace(c.dest.index, c.callee);
    }
  }
  for (size_t round = 0; round <= 3 * module.functions.size(); ++round) {
    std::unordered_map<std::string, ResultKind> next;
    next.reserve(module.functions.size());
    for (size_t i = 0; i < module.functions.size(); ++i) {
      const Body& body = module.functions[i];
      next[body.name] = returned_kind(ValueKinds{body, module_results[i], assumed});
    }
    const bool settled = next == assumed;
    assumed = std::move(next);
    if (settled) break;
  }
  std::unordered_map<std::string, std::optional<DropKind>> returned;
  returned.reserve(module.functions.size());
  for (const Body& body : module.functions) {
    const ResultKind& r = assumed.at(body.name);
    if (r.state == ResultKind::Mixed) {
      return err("internal error: function `" + body.name + "` returns values of different drop kinds (" + r.mixed +
                 ")");
    }
    returned[body.name] = r.state == ResultKind::Owned ? r.kind : std::nullopt;
  }
  std::unordered_map<std::string, std::vector<uint64_t>> sinks;
  for (const auto& [name, f] : imported) {
    if (!f.sink_positions.empty()) sinks[name] = f.sink_positions;
  }
  for (const Body& body : module.functions) {
    if (!body.sink_param_positions.empty()) sinks[body.name] = body.sink_param_positions;
  }
  if (!sinks.empty()) {
    for (Body& body : module.functions) consume_sink_arguments(body, sinks);
  }
  own_all(returned);
  ModuleFacts facts = imported;
  ModuleFacts own;
  // Sized once: rehashing a table of every function more than once showed.
  facts.reserve(facts.size() + module.functions.size());
  own.reserve(module.functions.size());
  for (const Body& body : module.functions) {
    CalleeFacts f;
    f.sink_positions = body.sink_param_positions;
    f.returned_kind = returned.at(body.name);
    f.returns_pointer = body.ret.kind == IrTypeKind::Ptr || body.ret.kind == IrTypeKind::Array;
    f.answers_result_slot = answers_result_slot(body);
    f.read_cell_positions = read_only_cell_params(body);
    facts[body.name] = f;
    own[body.name] = std::move(f);
  }
  copy_held_global_reads(module, program_threads);
  if (auto ok = verified(module, verify, "copy_held_global_reads"); !ok) return Err{std::move(ok).error()};
  for (Body& body : module.functions) {
    if (auto ok = drop_function(body, keep_aliased, facts, &module, verify); !ok) return Err{std::move(ok).error()};
  }
  release_replaced_globals(module, program_threads);
  if (auto ok = verified(module, verify, "release_replaced_globals"); !ok) return Err{std::move(ok).error()};
  return own;
}

Result<Unit> auto_drop_with(Module& module, bool keep_aliased) {
  auto done = auto_drop_module(module, keep_aliased, {});
  if (!done) return Err{done.error()};
  return Unit{};
}

Result<Unit> auto_drop(Module& module) { return auto_drop_with(module, false); }

}  // namespace vevez::ir::passes
