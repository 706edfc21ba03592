#include "ir/passes/drop_temps.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "ir/passes/drop_shapes.h"

namespace vevez::ir::passes {
namespace {

// What one temporary's life looks like so far.
struct TempUse {
  bool defined = false;
  bool unsafe = false;
  BlockId block;
  uint32_t last = 0;  // index of the last instruction that names it
};

// Callees that read a pointer argument while they run, keep nothing of it and
// return nothing that points into it (a map's `get` or a result's `unwrap`
// hand back the container's own storage, so their argument must outlive the
// answer). What they store they copy.
bool reads_only(std::string_view callee) {
  static constexpr std::string_view kEqual[] = {"printf",
                                                "snprintf",
                                                "strlen",
                                                "strcmp",
                                                "__vesk_array_len",
                                                "__vesk_array_dup_ptr",
                                                "__vesk_array_dup_data",
                                                "__vesk_array_push_ptr",
                                                "__vesk_array_to_s",
                                                "__vesk_format",
                                                "__vesk_any_from_str_or_null",
                                                "__vesk_map_ss_set",
                                                "__vesk_map_si_set",
                                                "__vesk_map_si_get",
                                                "__vesk_strs_push",
                                                "__vesk_is_ok",
                                                "__vesk_enum_tag",
                                                "__vesk_enum_s",
                                                "__vesk_ok_s",
                                                "__vesk_err_s",
                                                "__vesk_write_file",
                                                "__vesk_append_file",
                                                "__vesk_file_exists",
                                                "__vesk_read_file",
                                                "__vesk_env",
                                                "__vesk_json_parse",
                                                "__vesk_json_stringify",
                                                "__vesk_proc_run",
                                                "__vesk_proc_exec"};
  static constexpr std::string_view kPrefix[] = {"__vesk_str_",       "__vesk_assert",     "__vesk_map_ss_has",
                                                 "__vesk_map_si_has", "__vesk_map_sp_has", "__vesk_map_ss_len",
                                                 "__vesk_map_si_len", "__vesk_map_sp_len"};
  for (std::string_view e : kEqual) {
    if (callee == e) return true;
  }
  for (std::string_view p : kPrefix) {
    if (callee.starts_with(p)) return true;
  }
  // The printed forms of values are new strings.
  return callee.starts_with("__vesk_") && callee.ends_with("_to_s");
}

// Every local an operand or place names.
template <class F>
void place_locals(const Place& p, F&& f) {
  if (p.kind == PlaceKind::Index) f(p.local);
  if (p.is_local()) {
    f(p.local);
    return;
  }
  place_locals(p.base(), f);
}
template <class F>
void operand_locals(const Operand& op, F&& f) {
  if (op.is_use()) place_locals(op.place(), f);
}

class TempScan {
 public:
  TempScan(const Body& body, const std::vector<LocalId>& owned_slots) : body_(body) {
    for (const Local& l : body.locals) {
      if (!l.drop_kind || l.ty.kind != IrTypeKind::Ptr || l.name || l.is_var) continue;
      // The release of an array of structs needs the element's drop function.
      if (*l.drop_kind == DropKind::ArrayFreeStructs) continue;
      uses_[l.id];
    }
    for (LocalId p : body.params) uses_.erase(p);
    for (LocalId s : owned_slots) uses_.erase(s);
  }

  bool empty() const { return uses_.empty(); }

  void scan() {
    for (const Block& b : body_.blocks) {
      for (uint32_t i = 0; i < b.insts.size(); ++i) scan_inst(b.id, i, b.insts[i]);
      scan_terminator(b.terminator);
    }
  }

  // Block id to the (index, local) pairs to drop after that index.
  std::map<uint32_t, std::vector<std::pair<uint32_t, LocalId>>> drops() const {
    std::map<uint32_t, std::vector<std::pair<uint32_t, LocalId>>> out;
    for (const auto& [x, u] : uses_) {
      if (u.defined && !u.unsafe) out[u.block.index].emplace_back(u.last, x);
    }
    for (auto& [b, list] : out) std::sort(list.begin(), list.end());
    return out;
  }

 private:
  TempUse* tracked(LocalId x) {
    auto it = uses_.find(x);
    return it == uses_.end() ? nullptr : &it->second;
  }
  void unsafe(LocalId x) {
    if (TempUse* u = tracked(x)) u->unsafe = true;
  }
  // A read that leaves the value with its owner.
  void read(LocalId x, BlockId b, uint32_t i) {
    TempUse* u = tracked(x);
    if (!u) return;
    if (!u->defined || u->block != b) {
      u->unsafe = true;
      return;
    }
    u->last = i;
  }

  void scan_inst(BlockId b, uint32_t i, const Inst& inst) {
    if (const auto* c = inst.get_if<Inst::Call>()) {
      if (c->dest) {
        if (c->dest->is_local()) {
          if (TempUse* u = tracked(c->dest->local)) {
            if (u->defined) u->unsafe = true;
            u->defined = true;
            u->block = b;
            u->last = i;
          }
        } else {
          place_locals(*c->dest, [&](LocalId x) { unsafe(x); });
        }
      }
      const bool borrows = reads_only(c->callee);
      for (const Operand& a : c->args) {
        operand_locals(a, [&](LocalId x) {
          if (borrows && use_is_plain(a, x)) {
            read(x, b, i);
          } else {
            unsafe(x);
          }
        });
      }
      return;
    }
    // Any other instruction that names a temporary may copy, store, move or
    // define it: that temporary is left to its holder.
    each_local(inst, [&](LocalId x) { unsafe(x); });
  }

  static bool use_is_plain(const Operand& a, LocalId x) {
    auto l = detail::use_local(a);
    return l && *l == x;
  }

  template <class F>
  static void each_local(const Inst& inst, F&& f) {
    std::visit(
        [&](const auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, Inst::GenCheck> || std::is_same_v<T, Inst::GenCapture>) {
            f(r.saw_slot);
            f(r.ref_slot);
            operand_locals(r.ptr, f);
          } else if constexpr (std::is_same_v<T, Inst::Nop>) {
          } else {
            visit_fields(r, f);
          }
        },
        inst.data);
  }

  template <class R, class F>
  static void visit_fields(const R& r, F& f) {
    auto pl = [&](const Place& p) { place_locals(p, f); };
    auto op = [&](const Operand& o) { operand_locals(o, f); };
    if constexpr (requires { r.dest; }) {
      if constexpr (std::is_same_v<std::decay_t<decltype(r.dest)>, Place>) {
        pl(r.dest);
      } else {
        if (r.dest) pl(*r.dest);
      }
    }
    if constexpr (requires { r.value; }) op(r.value);
    if constexpr (requires { r.lhs; }) op(r.lhs), op(r.rhs);
    if constexpr (requires { r.operand; }) op(r.operand);
    if constexpr (requires { r.args; }) {
      for (const Operand& a : r.args) op(a);
    }
    if constexpr (requires { r.callee.kind; }) pl(r.callee);
    if constexpr (requires { r.dest_ptr; }) pl(r.dest_ptr);
    if constexpr (requires { r.src_ptr; }) pl(r.src_ptr);
    if constexpr (requires { r.base; }) pl(r.base);
    if constexpr (requires { r.index; }) op(r.index);
    if constexpr (requires { r.incomings; }) {
      for (const auto& [bb, o] : r.incomings) op(o);
    }
    if constexpr (requires { r.src; }) pl(r.src);
    if constexpr (requires { r.place; }) pl(r.place);
  }

  void scan_terminator(const Terminator& t) {
    std::visit(
        [&](const auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, Terminator::Return>) {
            if (r.value) operand_locals(*r.value, [&](LocalId x) { unsafe(x); });
          } else if constexpr (requires { r.cond; }) {
            operand_locals(r.cond, [&](LocalId x) { unsafe(x); });
          } else if constexpr (requires { r.cases; }) {
            operand_locals(r.value, [&](LocalId x) { unsafe(x); });
          } else if constexpr (requires { r.args; }) {
            for (const Operand& a : r.args) operand_locals(a, [&](LocalId x) { unsafe(x); });
          }
        },
        t.data);
  }

  const Body& body_;
  std::unordered_map<LocalId, TempUse> uses_;
};

}  // namespace

uint32_t drop_owned_temporaries(Body& body, const std::vector<LocalId>& owned_slots) {
  TempScan scan(body, owned_slots);
  if (scan.empty()) return 0;
  scan.scan();
  uint32_t placed = 0;
  for (const auto& [block, list] : scan.drops()) {
    Block& b = body.blocks[block];
    std::vector<Inst> out;
    std::vector<std::optional<uint32_t>> origins;
    size_t next = 0;
    for (uint32_t i = 0; i < b.insts.size(); ++i) {
      out.push_back(b.insts[i]);
      origins.emplace_back(i);
      for (; next < list.size() && list[next].first == i; ++next) {
        out.push_back(detail::release_value(body, list[next].second));
        origins.emplace_back(std::nullopt);
        ++placed;
      }
    }
    body.replace_insts(b.id, std::move(out), origins);
  }
  return placed;
}

}  // namespace vevez::ir::passes
