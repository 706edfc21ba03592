// What a direct call does to its arguments: borrow them (shared or
// exclusively) for the call, or take them over.

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <vector>

#include "ir/passes/ownership_flow.h"

namespace vevez::ir {
namespace {

constexpr std::string_view kBorrowPrefixes[] = {"__vesk_drop_", "__vesk_copy_", "__vesk_clone_"};

constexpr std::string_view kBorrowNames[] = {
    // C library
    "fgets", "malloc", "memcpy", "printf", "realloc", "snprintf", "strcat", "strcmp", "strcpy", "strlen", "strncmp",
    "strstr",
    // builtin and library functions
    "abs_f", "abs_i", "append", "append_line", "basename", "clamp_f", "clamp_i", "concat", "contains_str", "dirname",
    "ends", "eq", "exists", "index", "is_abs", "is_empty", "join", "join_path", "len", "length", "max_f", "max_i",
    "min_f", "min_i", "print", "println", "read", "sign_i", "slice", "split", "starts", "trim_str", "write",
    "write_line",
    // runtime functions
    "__vesk_any_as_bool", "__vesk_any_as_bytes", "__vesk_any_as_f64", "__vesk_any_as_i64", "__vesk_any_as_str",
    "__vesk_any_as_str_or_null", "__vesk_any_box_array", "__vesk_any_from_str_or_null", "__vesk_any_kind",
    "__vesk_append_file", "__vesk_array_dup_data", "__vesk_array_dup_ptr", "__vesk_array_dup_structs",
    "__vesk_array_free_closures", "__vesk_array_free_structs", "__vesk_array_len", "__vesk_chan_close",
    "__vesk_chan_len", "__vesk_chan_recv", "__vesk_chan_send", "__vesk_closure_release", "__vesk_closure_retain",
    "__vesk_enum_data_i", "__vesk_enum_data_s", "__vesk_enum_tag", "__vesk_file_exists", "__vesk_gen_of",
    "__vesk_gen_of_inline", "__vesk_input", "__vesk_is_ok", "__vesk_json_at", "__vesk_json_get", "__vesk_json_key_at",
    "__vesk_json_kind", "__vesk_json_len", "__vesk_json_number", "__vesk_json_push", "__vesk_json_set",
    "__vesk_json_stringify", "__vesk_json_text", "__vesk_json_truth", "__vesk_map_any_get", "__vesk_map_box",
    "__vesk_map_si_get", "__vesk_map_si_has", "__vesk_map_si_len", "__vesk_map_ss_get", "__vesk_map_ss_has",
    "__vesk_map_ss_len", "__vesk_memcpy", "__vesk_proc_code", "__vesk_proc_err", "__vesk_proc_ok", "__vesk_proc_out",
    "__vesk_read_file", "__vesk_rule_check", "__vesk_str_concat", "__vesk_str_contains", "__vesk_str_dup",
    "__vesk_str_ends_with", "__vesk_str_eq", "__vesk_str_index_of", "__vesk_str_split", "__vesk_str_starts_with",
    "__vesk_str_substring", "__vesk_str_trim", "__vesk_strs_free", "__vesk_strs_get", "__vesk_strs_len",
    "__vesk_strs_new", "__vesk_strs_push", "__vesk_strs_set", "__vesk_unwrap_err", "__vesk_unwrap_i", "__vesk_unwrap_s",
    "__vesk_write_file"};
static_assert(std::size(kBorrowNames) == 122);

// Runtime functions beyond that list whose contracts keep no argument: they
// read, copy or lend what they are given, so the caller still owns it.
constexpr std::string_view kRuntimeLenders[] = {
    "fputs", "strcspn", "__vesk_any_assign", "__vesk_any_clear", "__vesk_any_heap_copy", "__vesk_any_tag",
    "__vesk_array_pop_f32", "__vesk_array_pop_f64", "__vesk_array_pop_i16", "__vesk_array_pop_i32",
    "__vesk_array_pop_i64", "__vesk_array_pop_i8", "__vesk_array_pop_ptr", "__vesk_array_to_s", "__vesk_assert",
    "__vesk_assert_eq_i", "__vesk_assert_eq_s", "__vesk_assert_ne_i", "__vesk_assert_ne_s", "__vesk_assert_eq_t",
    "__vesk_assert_ne_t", "__vesk_assert_eq_f", "__vesk_assert_ne_f", "__vesk_bounds_fail",
    // enum records copy a string payload and only lend a pointer payload
    "__vesk_enum_d", "__vesk_enum_i", "__vesk_enum_json", "__vesk_enum_l", "__vesk_enum_p", "__vesk_enum_s",
    "__vesk_enum_w", "__vesk_enum_data_d", "__vesk_enum_data_l", "__vesk_enum_data_p", "__vesk_enum_data_w",
    "__vesk_env", "__vesk_err_s", "__vesk_format", "__vesk_interp", "__vesk_gen_stale", "__vesk_json_parse",
    "__vesk_json_retain", "__vesk_json_str", "__vesk_map_any_set", "__vesk_map_any_values_as", "__vesk_map_si_delete",
    "__vesk_map_si_keys", "__vesk_map_si_set", "__vesk_map_si_values", "__vesk_map_sp_delete", "__vesk_map_sp_get",
    "__vesk_map_sp_has", "__vesk_map_sp_keys", "__vesk_map_sp_len", "__vesk_map_sp_values", "__vesk_map_ss_delete",
    "__vesk_map_ss_keys", "__vesk_map_ss_set", "__vesk_map_ss_values", "__vesk_map_sp_get_present",
    "__vesk_map_sp_new_structs",
    // copies made for closures, arrays and channels leave the original alone
    "__vesk_map_ss_dup", "__vesk_map_si_dup", "__vesk_map_sp_dup_with", "__vesk_map_any_dup", "__vesk_result_dup",
    "__vesk_cell_dup", "__vesk_opt_clone", "__vesk_enum_dup", "__vesk_array_dup_enums", "__vesk_array_dup_closures",
    "__vesk_any_array_to_s", "__vesk_any_array_dup", "__vesk_any_array_dup_nested", "__vesk_any_array_nested_to_s",
    "__vesk_chan_send_str", "__vesk_chan_recv_str", "__vesk_chan_send_f64", "__vesk_chan_recv_f64",
    "__vesk_chan_recv_struct",
    // results copy a string and only lend a reference
    "__vesk_ok_d", "__vesk_ok_i", "__vesk_ok_l", "__vesk_ok_p", "__vesk_ok_s", "__vesk_parallel_for",
    "__vesk_proc_exec", "__vesk_proc_run", "__vesk_set_args", "__vesk_test_begin", "__vesk_test_try_failed",
    "__vesk_thread_join", "__vesk_unwrap_d", "__vesk_unwrap_l", "__vesk_unwrap_p",
    // sorting is in place: the same array comes back
    "__vesk_sort_f32", "__vesk_sort_f64", "__vesk_sort_i16", "__vesk_sort_i32", "__vesk_sort_i64", "__vesk_sort_i8",
    "__vesk_sort_str", "__vesk_sort_u16", "__vesk_sort_u32", "__vesk_sort_u64", "__vesk_sort_u8", "__vesk_sort_structs",
    // rows of structs are copied and released with their structs
    "__vesk_array_dup_rows", "__vesk_array_free_rows",
    // printed forms are new texts
    "__vesk_str_quote", "__vesk_struct_array_to_s", "__vesk_str_order",
    // counted holders take a reference of their own
    "__vesk_chan_send_held", "__vesk_chan_recv_held",
    // a result keeps a copy of its own of a collection payload and answers with another
    "__vesk_ok_owned", "__vesk_unwrap_owned",
    // nested arrays are copied row by row
    "__vesk_array_dup_nested", "__vesk_array_dup_nested_ptr"};

// Runtime functions that keep some arguments and lend the others.
struct KeptPositions {
  std::string_view callee;
  std::array<int, 2> kept;  // -1 fills the unused entries
};
constexpr KeptPositions kRuntimeKeepers[] = {
    {"__vesk_map_sp_set", {2, -1}},      // the map takes the value over, copies the key
    {"__vesk_array_push_ptr", {0, -1}},  // the array grows in place; the string is copied
    {"__vesk_array_push_raw", {0, 1}},   // the array takes the pointer over
    {"__vesk_array_push_f32", {0, -1}},   {"__vesk_array_push_f64", {0, -1}}, {"__vesk_array_push_i16", {0, -1}},
    {"__vesk_array_push_i32", {0, -1}},   {"__vesk_array_push_i64", {0, -1}}, {"__vesk_array_push_i8", {0, -1}},
    {"__vesk_thread_spawn", {1, -1}},      // the task holds its arguments
    {"__vesk_chan_send_struct", {1, -1}},  // the channel takes its copy over
    {"__vesk_str_append", {0, -1}},        // the text grows in place; the piece is copied
    {"__vesk_str_append_fmt", {0, -1}},
};

template <size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Whether a runtime function's contract leaves argument `i` with the caller.
bool runtime_lends(const CalleeEffect& effect, uint64_t i) {
  if (effect.lends_all) return true;
  if (!effect.has_kept) return false;
  return std::none_of(effect.kept.begin(), effect.kept.end(),
                      [i](int p) { return p >= 0 && static_cast<uint64_t>(p) == i; });
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

CalleeEffect classify(const std::string_view callee, const OwnershipContext& context) {
  CalleeEffect c;
  c.borrows_all = context.known_functions.contains(std::string(callee)) || builtin_call_effect(callee);
  c.qualified = contains(callee, "__") && !callee.starts_with("__vesk_");
  c.push = contains(callee, "_push") || callee.ends_with("push");
  c.mutating = c.push || contains(callee, "_set") || contains(callee, "_delete");
  c.container = !c.push && (contains(callee, "_set") || contains(callee, "_delete") || contains(callee, "_pop") ||
                            callee.ends_with("_has") || callee.ends_with("_get") || callee.ends_with("_len") ||
                            callee.ends_with("_keys") || callee.ends_with("_values"));
  // A callee that borrows everything lends everything: the lists below
  // would only say so again.
  if (c.borrows_all) return c;
  c.lends_all = listed(kRuntimeLenders, callee);
  // The first row of the name counts, as a search of the list finds it.
  for (const KeptPositions& k : kRuntimeKeepers) {
    if (k.callee != callee) continue;
    c.kept = k.kept;
    c.has_kept = true;
    break;
  }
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
