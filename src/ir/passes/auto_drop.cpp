#include "ir/passes/auto_drop.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/passes/drop_cells.h"
#include "ir/passes/drop_function.h"
#include "ir/passes/drop_globals.h"
#include "ir/passes/drop_shapes.h"
#include "ir/types.h"

namespace vevez::ir::passes {
namespace detail {
namespace {

// Whether the callee is one of the names or begins with one of the prefixes.
template <size_t E, size_t P>
bool named_in(std::string_view callee, const std::string_view (&names)[E], const std::string_view (&prefixes)[P]) {
  for (std::string_view n : names) {
    if (callee == n) return true;
  }
  for (std::string_view p : prefixes) {
    if (callee.starts_with(p)) return true;
  }
  return false;
}

}  // namespace

bool is_borrowing_callee(std::string_view callee) {
  static constexpr std::string_view kEqual[] = {"printf",
                                                "strlen",
                                                "strcmp",
                                                "snprintf",
                                                "__vesk_interp",
                                                "__vesk_gen_of",
                                                "__vesk_gen_of_inline",
                                                "__vesk_str_dup",
                                                "__vesk_array_len",
                                                "__vesk_bounds_fail",
                                                "__vesk_array_dup_ptr",
                                                "__vesk_array_dup_data",
                                                "__vesk_array_dup_structs",
                                                "__vesk_array_dup_closures",
                                                "__vesk_array_dup_nested",
                                                "__vesk_array_dup_nested_ptr",
                                                "__vesk_closure_retain"};
  static constexpr std::string_view kPrefix[] = {"__vesk_str_", "__vesk_any_as_", "__vesk_drop_", "__vesk_copy_",
                                                 "__vesk_clone_"};
  if (named_in(callee, kEqual, kPrefix)) return true;
  return callee.find("_push") != std::string_view::npos;
}

// Callees that read a pointer argument while they run, keep nothing of it and
// return nothing that points into it (a map's `get` or a result's `unwrap`
// hand back the container's own storage, so their argument must outlive the
// answer). What they store they copy; a map's copies, its keys and its copied
// values are new.
bool reads_only(std::string_view callee) {
  static constexpr std::string_view kEqual[] = {
      "printf", "snprintf", "strlen", "strcmp", "__vesk_array_len", "__vesk_array_dup_ptr", "__vesk_array_dup_data",
      "__vesk_array_dup_structs", "__vesk_array_dup_closures", "__vesk_array_dup_nested", "__vesk_array_dup_nested_ptr",
      "__vesk_array_push_ptr", "__vesk_array_to_s", "__vesk_format", "__vesk_interp", "__vesk_any_from_str_or_null",
      "__vesk_any_box_array", "__vesk_opt_clone", "__vesk_cell_dup",
      // Its answer is a reference of its own to the same
      // record: the argument's may go at once.
      "__vesk_closure_retain", "__vesk_enum_dup", "__vesk_map_ss_set", "__vesk_map_si_set", "__vesk_map_si_get",
      "__vesk_map_ss_delete", "__vesk_map_si_delete", "__vesk_map_sp_delete", "__vesk_strs_push", "__vesk_is_ok",
      "__vesk_test_try_failed", "__vesk_unwrap_i", "__vesk_unwrap_l", "__vesk_unwrap_d", "__vesk_enum_tag",
      "__vesk_enum_s", "__vesk_enum_json", "__vesk_ok_s", "__vesk_err_s", "__vesk_write_file", "__vesk_append_file",
      "__vesk_file_exists", "__vesk_read_file", "__vesk_env", "__vesk_json_parse", "__vesk_json_stringify",
      "__vesk_proc_run", "__vesk_proc_exec", "__vesk_chan_send_str", "__vesk_chan_send_held", "__vesk_chan_recv_held",
      "__vesk_ok_owned", "__vesk_unwrap_owned", "__vesk_map_ss_dup", "__vesk_map_si_dup", "__vesk_map_any_dup",
      "__vesk_map_sp_dup_with", "__vesk_map_ss_keys", "__vesk_map_si_keys", "__vesk_map_sp_keys",
      "__vesk_map_ss_values", "__vesk_map_si_values", "__vesk_map_any_values_as"};
  static constexpr std::string_view kPrefix[] = {"__vesk_str_",       "__vesk_assert",     "__vesk_map_ss_has",
                                                 "__vesk_map_si_has", "__vesk_map_sp_has", "__vesk_map_ss_len",
                                                 "__vesk_map_si_len", "__vesk_map_sp_len"};
  if (named_in(callee, kEqual, kPrefix)) return true;
  // The Json functions count references: a container holds a reference of
  // its own to what it keeps, and every Json answer is the caller's.
  if (callee.starts_with("__vesk_json_")) return true;
  // The printed forms of values are new strings.
  return callee.starts_with("__vesk_") && callee.ends_with("_to_s");
}

// A join hands back the task's answer, which the task keeps: a string or a
// struct it points at lives as long as the task.
bool reads_into(std::string_view callee) {
  return callee == "__vesk_unwrap_s" || callee == "__vesk_unwrap_err" || callee == "__vesk_unwrap_p" ||
         callee == "__vesk_thread_join";
}

bool keeps_nothing(std::string_view callee) {
  if (is_borrowing_callee(callee) || reads_only(callee) || callee == "__vesk_thread_join") return true;
  // A map's lookups read the key and hand back what the map holds.
  if (!callee.starts_with("__vesk_map_")) return false;
  return callee.ends_with("_get") || callee.ends_with("_get_present") || callee.ends_with("_has") ||
         callee.ends_with("_len") || callee.ends_with("_delete");
}

bool returns_fresh_value(std::string_view callee) {
  // A Json answer is a reference of its own, even to the argument's node.
  return callee.starts_with("__vesk_str_") || callee.starts_with("__vesk_json_") || callee == "__vesk_array_dup_ptr" ||
         callee == "__vesk_array_dup_data" || callee == "__vesk_array_dup_structs" ||
         callee == "__vesk_array_dup_closures" || callee == "__vesk_array_dup_nested" ||
         callee == "__vesk_array_dup_nested_ptr";
}

}  // namespace detail

namespace {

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

// The kind of what a variable's slot holds when every value stored there is
// owned, all of one kind (nulls aside): reading the slot and returning it
// hands that value over, and the function's own release skips the slot at
// that return. None for a slot that is ever given a borrowed value.
std::optional<DropKind> slot_value_kind(const Body& body, LocalId slot) {
  if (std::find(body.params.begin(), body.params.end(), slot) != body.params.end()) return std::nullopt;
  bool stack_slot = false;
  std::optional<DropKind> kind;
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
      std::optional<DropKind> k = v ? kind_of(body, *v) : std::nullopt;
      if (!k || (kind && *kind != *k)) return std::nullopt;
      kind = k;
    }
  }
  return stack_slot ? kind : std::nullopt;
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
// value-returning path, else none when some path returns a value it does not
// own. Two different owned kinds cannot be released by one caller-side
// function, so that is an internal error, never a guess.
Result<std::optional<DropKind>> returned_kind(const Body& body) {
  bool all_owned = true;
  bool seen = false;
  std::optional<DropKind> kind;
  const Block* kind_block = nullptr;
  for (const Block& b : body.blocks) {
    const auto* r = std::get_if<Terminator::Return>(&b.terminator.data);
    if (!r || !r->value) continue;
    // A null carries nothing to release: it leaves the kind to the others.
    if (r->value->is_const() && r->value->constant().value.kind == ConstKind::Null) continue;
    seen = true;
    auto x = use_local(*r->value);
    std::optional<DropKind> k = x ? kind_of(body, *x) : std::nullopt;
    // A pointer read out of an owning variable (the error a `?` hands on).
    if (!k && x && body.ret.kind == IrTypeKind::Ptr) {
      if (std::optional<LocalId> slot = loaded_from(body, *x)) k = slot_value_kind(body, *slot);
      if (!k && fresh_cell(body, *x)) k = DropKind::Free;
    }
    if (!k) {
      all_owned = false;
      continue;
    }
    if (kind && *kind != *k) {
      return err("internal error: function `" + body.name + "` returns values of different drop kinds (" +
                 std::string(drop_kind_name(*kind)) + " in block " + kind_block->label + ", " +
                 std::string(drop_kind_name(*k)) + " in block " + b.label + ")");
    }
    kind = k;
    kind_block = &b;
  }
  if (!seen || !all_owned) return std::optional<DropKind>{};
  return kind;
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
  static constexpr std::string_view kMakers[] = {"__vesk_ok_i", "__vesk_ok_l",      "__vesk_ok_d",  "__vesk_ok_s",
                                                 "__vesk_ok_p", "__vesk_ok_struct", "__vesk_err_s", "__vesk_ok_owned"};
  for (const ResultCall& c : calls) {
    if (std::find(std::begin(kMakers), std::end(kMakers), *c.callee) == std::end(kMakers)) continue;
    Local* l = find_local(body, c.dest);
    if (l && !l->drop_kind) l->drop_kind = DropKind::ResultFree;
  }
}

}  // namespace

Result<ModuleFacts> auto_drop_module(Module& module, bool keep_aliased, const ModuleFacts& imported_facts,
                                     bool program_threads) {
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
  // kinds travel up the call chain until nothing changes (each round settles
  // at least one more function, so the rounds are bounded).
  // The kinds of a round by function position; the table by name is built
  // only when they changed, which the last round never does.
  std::unordered_map<std::string, std::optional<DropKind>> returned;
  std::vector<std::optional<DropKind>> kinds_now;
  std::vector<std::optional<DropKind>> kinds_next;
  kinds_next.reserve(module.functions.size());
  for (size_t round = 0; round <= module.functions.size(); ++round) {
    kinds_next.clear();
    for (const Body& body : module.functions) {
      auto kind = returned_kind(body);
      if (!kind) return Err{kind.error()};
      kinds_next.push_back(*kind);
    }
    if (round > 0 && kinds_next == kinds_now) break;
    std::unordered_map<std::string, std::optional<DropKind>> next;
    next.reserve(module.functions.size());
    for (size_t i = 0; i < module.functions.size(); ++i) next[module.functions[i].name] = kinds_next[i];
    const bool settled = next == returned;
    returned = std::move(next);
    std::swap(kinds_now, kinds_next);
    if (settled) break;
    own_all(returned);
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
  for (Body& body : module.functions) drop_function(body, keep_aliased, facts);
  release_replaced_globals(module, program_threads);
  return own;
}

Result<Unit> auto_drop_with(Module& module, bool keep_aliased) {
  auto done = auto_drop_module(module, keep_aliased, {});
  if (!done) return Err{done.error()};
  return Unit{};
}

Result<Unit> auto_drop(Module& module) { return auto_drop_with(module, false); }

}  // namespace vevez::ir::passes
