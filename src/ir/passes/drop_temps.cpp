#include "ir/passes/drop_temps.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "ir/operands.h"
#include "ir/passes/drop_shapes.h"
#include "ir/passes/local_table.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir::passes {
namespace {

// What one temporary's life looks like so far.
struct TempUse {
  bool defined = false;
  bool unsafe = false;
  // Read in a block other than its own (a loop over a call's result): it is
  // kept in a slot of its own and released at the returns.
  bool other_blocks = false;
  BlockId block;
  uint32_t def = 0;   // index of its defining call
  uint32_t last = 0;  // index of the last instruction in its own block that names it
};

class TempScan {
 public:
  TempScan(const Body& body, const std::vector<LocalId>& owned_slots, const ModuleFacts& module)
      : body_(body), module_(module) {
    for (const Local& l : body.locals) {
      // The block of a map's struct values (an unsized Array whose elements
      // stay the map's) is released like any array block.
      const bool value_block = l.ty.kind == IrTypeKind::Array && !l.ty.len && l.drop_kind == DropKind::ArrayFreeData;
      // So is an array of a program's structs (a call's result, a literal),
      // released with the element's drop function, and an array of
      // any-values, whose heap records go with the generated drop of VeskAny.
      const bool struct_array = l.ty.kind == IrTypeKind::Array && !l.ty.len &&
                                l.drop_kind == DropKind::ArrayFreeStructs && detail::is_user_struct(l.ty.elem());
      if (!l.drop_kind || (l.ty.kind != IrTypeKind::Ptr && !value_block && !struct_array) || l.name || l.is_var) {
        continue;
      }
      // The release of an array of structs needs the element's drop function.
      if (*l.drop_kind == DropKind::ArrayFreeStructs && !struct_array && !detail::owned_elements_release(l.ty) &&
          !detail::struct_rows_element(l.ty)) {
        continue;
      }
      uses_[l.id];
    }
    for (const Block& b : body.blocks) {
      for (const Inst& inst : b.insts) {
        const auto* c = inst.get_if<Inst::Call>();
        if (c && c->callee == RuntimeFn::PreludeAlloc && c->dest && c->dest->is_local()) {
          fresh_blocks_.insert(c->dest->local);
        }
      }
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
      if (u.defined && !u.unsafe && !u.other_blocks) out[u.block.index].emplace_back(u.last, x);
    }
    for (auto& [b, list] : out) std::sort(list.begin(), list.end());
    return out;
  }
  // The temporaries read beyond their own block, with where they are made,
  // in local order.
  std::vector<std::pair<LocalId, TempUse>> held() const {
    std::vector<std::pair<LocalId, TempUse>> out;
    for (const auto& [x, u] : uses_) {
      if (u.defined && !u.unsafe && u.other_blocks) out.emplace_back(x, u);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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
  // A read whose answer points into the value: held until the returns.
  void hold(LocalId x) {
    TempUse* u = tracked(x);
    if (!u) return;
    if (u->defined) {
      u->other_blocks = true;
    } else {
      u->unsafe = true;
    }
  }
  // A read that leaves the value with its owner.
  void read(LocalId x, BlockId b, uint32_t i) {
    TempUse* u = tracked(x);
    if (!u) return;
    if (!u->defined || u->block != b) {
      u->other_blocks = true;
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
            u->def = i;
            u->last = i;
          }
        } else {
          for_each_mention(*c->dest, [&](LocalId x) { unsafe(x); });
        }
      }
      // The callee's facts and lists are read once per call, not per argument.
      auto facts = module_.find(c->callee);
      const CalleeFacts* f = facts == module_.end() ? nullptr : &facts->second;
      const bool reads = !f && !c->args.empty() && detail::reads_only(c->callee);
      const bool into_call = !c->args.empty() && detail::reads_into(c->callee);
      for (size_t k = 0; k < c->args.size(); ++k) {
        const Operand& a = c->args[k];
        const bool borrows = borrows_argument(*c, k, f, reads);
        const bool into = into_call || answers_into_map(*c, k);
        for_each_mention(a, [&](LocalId x) {
          if (into && use_is_plain(a, x)) {
            hold(x);
          } else if (borrows && use_is_plain(a, x)) {
            read(x, b, i);
          } else {
            unsafe(x);
          }
        });
      }
      return;
    }
    // A closure called through a temporary: the call reads the record and
    // keeps nothing of it, but a pointer answer may be one of its captures,
    // so then the record is held until the function returns.
    if (const auto* ci = inst.get_if<Inst::CallIndirect>()) {
      if (ci->callee.is_local() && tracked(ci->callee.local)) {
        if (ci->ret_ty.kind == IrTypeKind::Ptr || ci->ret_ty.kind == IrTypeKind::Array) {
          hold(ci->callee.local);
        } else {
          read(ci->callee.local, b, i);
        }
      } else {
        for_each_mention(ci->callee, [&](LocalId x) { unsafe(x); });
      }
      // A function value's string answer is its caller's (functions return
      // strings of their own), released after its last read like a call's.
      if (ci->dest && ci->dest->is_local() && tracked(ci->dest->local)) {
        TempUse* u = tracked(ci->dest->local);
        if (u->defined) u->unsafe = true;
        u->defined = true;
        u->block = b;
        u->def = i;
        u->last = i;
      } else if (ci->dest) {
        for_each_mention(*ci->dest, [&](LocalId x) { unsafe(x); });
      }
      // A lambda's parameters are borrowed like a function's that are not
      // sink; only an answer that may point into an argument keeps it alive.
      // A closure handed on (a lambda written in the argument list) is lent
      // as to a named function: one that keeps it takes a reference of its
      // own, so the record is held until the returns.
      const bool pointer_answer = !detail::closure_answer_is_own(ci->ret_ty);
      for (const Operand& a : ci->args) {
        for_each_mention(a, [&](LocalId x) {
          if (!use_is_plain(a, x)) {
            unsafe(x);
          } else if (body_.local(x).drop_kind == DropKind::ClosureRelease) {
            hold(x);
          } else if (!pointer_answer) {
            read(x, b, i);
          } else {
            unsafe(x);
          }
        });
      }
      return;
    }
    // A constant written into a temporary's own storage (a closure record's
    // function) fills it in; the temporary stays with its maker.
    if (const auto* s = inst.get_if<Inst::Store>(); s && s->dest_ptr.is_local() && !s->value.is_use()) {
      read(s->dest_ptr.local, b, i);
      return;
    }
    // An element address into a temporary array: the address may be used
    // anywhere later, so the array is held until the function returns.
    if (const auto* g = inst.get_if<Inst::Gep>(); g && g->base.is_local() && g->dest.is_local()) {
      // An array literal: the data address inside a new block owns the block.
      if (TempUse* u = tracked(g->dest.local); u && fresh_blocks_.contains(g->base.local)) {
        if (u->defined) u->unsafe = true;
        u->defined = true;
        u->block = b;
        u->def = i;
        u->last = i;
        for_each_mention(g->index, [&](LocalId x) { unsafe(x); });
        return;
      }
      if (TempUse* u = tracked(g->base.local)) {
        if (u->defined) {
          u->other_blocks = true;
        } else {
          u->unsafe = true;
        }
      }
      for_each_mention(g->index, [&](LocalId x) { unsafe(x); });
      if (tracked(g->dest.local)) unsafe(g->dest.local);
      return;
    }
    // A field address into a heap struct the temporary owns (a popped
    // element): reads and writes through it may come anywhere later, so the
    // struct is held until the function returns.
    if (const auto* g = inst.get_if<Inst::GepField>(); g && g->base.is_local() && g->dest.is_local()) {
      if (tracked(g->base.local) && body_.local(g->base.local).drop_kind == DropKind::GenFree) {
        hold(g->base.local);
        if (tracked(g->dest.local)) unsafe(g->dest.local);
        return;
      }
    }
    // A test against null (`call() == null`, the test of `??`) reads the
    // pointer and keeps nothing of it.
    if (const auto* bo = inst.get_if<Inst::BinOp>();
        bo && (bo->op == IrBinOp::Eq || bo->op == IrBinOp::Ne) && is_null(bo->lhs) != is_null(bo->rhs)) {
      for (const Operand* side : {&bo->lhs, &bo->rhs}) {
        for_each_mention(*side, [&](LocalId x) {
          if (use_is_plain(*side, x)) {
            read(x, b, i);
          } else {
            unsafe(x);
          }
        });
      }
      for_each_mention(bo->dest, [&](LocalId x) { unsafe(x); });
      return;
    }
    // A scalar read out of a call's cell (`num() ?? 0`) keeps nothing of it.
    if (const auto* ld = inst.get_if<Inst::Load>();
        ld && ld->src_ptr.is_local() && tracked(ld->src_ptr.local) && is_scalar_type(ld->ty)) {
      read(ld->src_ptr.local, b, i);
      for_each_mention(ld->dest, [&](LocalId x) { unsafe(x); });
      return;
    }
    // A join that owns what it picks (`find(a) ?? find(b)` on optional
    // structs) is made here, like a call's answer; its sides are moved in.
    if (const auto* p = inst.get_if<Inst::Phi>(); p && p->dest.is_local() && tracked(p->dest.local)) {
      TempUse* u = tracked(p->dest.local);
      if (u->defined) u->unsafe = true;
      u->defined = true;
      u->block = b;
      u->def = i;
      u->last = i;
      for (const auto& [from, v] : p->incomings) for_each_mention(v, [&](LocalId x) { unsafe(x); });
      return;
    }
    // `call() ?? b` on texts joins the call's answer in a Phi that lends it,
    // as a read would: the answer lives until the returns, since the join may
    // be read anywhere after. (An optional struct variable adopts the side it
    // picks.)
    if (const auto* p = inst.get_if<Inst::Phi>(); p && p->ty == IrType::str()) {
      for (const auto& [from, v] : p->incomings) {
        for_each_mention(v, [&](LocalId x) {
          if (use_is_plain(v, x)) {
            hold(x);
          } else {
            unsafe(x);
          }
        });
      }
      for_each_mention(p->dest, [&](LocalId x) { unsafe(x); });
      return;
    }
    // Any other instruction that names a temporary may copy, store, move or
    // define it: that temporary is left to its holder.
    for_each_mention(inst, [&](LocalId x) { unsafe(x); });
  }

  // A lookup in a map of strings, structs or any-values answers the map's
  // own value (so do the values of a map of structs or any-values): a map no
  // variable holds (a call's answer, a copy read out of a result) lives until
  // the returns.
  static bool answers_into_map(const Inst::Call& c, size_t k) {
    return k == 0 && (c.callee == RuntimeFn::MapSpGetPresent || c.callee == RuntimeFn::MapSpGet ||
                      c.callee == RuntimeFn::MapSsGet || c.callee == RuntimeFn::MapAnyGet ||
                      c.callee == RuntimeFn::MapSpValues || c.callee == RuntimeFn::MapBoxValues);
  }

  // `facts` is the callee's entry in the module's facts, `reads` whether a
  // callee without one only reads its arguments.
  static bool borrows_argument(const Inst::Call& c, size_t k, const CalleeFacts* facts, bool reads) {
    // A push may move its array (the block can be reallocated) and hands the
    // array back: the array argument is consumed, whatever else it reads. A
    // Json container stays where it is and is answered with a new reference.
    if (k == 0 && c.callee.find("_push") != std::string::npos && c.callee != RuntimeFn::JsonPush) return false;
    if (!facts) return reads;
    for (uint64_t p : facts->sink_positions) {
      if (p == k) return false;
    }
    if (facts->answers_result_slot) return k + 1 < c.args.size();
    return !facts->returns_pointer || facts->returned_kind.has_value();
  }

  static bool is_null(const Operand& a) { return a.is_const() && a.constant().value.kind == ConstKind::Null; }

  static bool use_is_plain(const Operand& a, LocalId x) {
    auto l = detail::use_local(a);
    return l && *l == x;
  }

  void scan_terminator(const Terminator& t) {
    std::visit(
        [&](const auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, Terminator::Return>) {
            // A temporary returned on some paths (the error of `?`) goes to
            // the caller there and is released on the others.
            if (!r.value) return;
            if (auto x = detail::use_local(*r.value); x && tracked(*x) && tracked(*x)->defined) {
              tracked(*x)->other_blocks = true;
              return;
            }
            for_each_mention(*r.value, [&](LocalId x) { unsafe(x); });
          } else if constexpr (requires { r.cond; }) {
            for_each_mention(r.cond, [&](LocalId x) { unsafe(x); });
          } else if constexpr (requires { r.cases; }) {
            for_each_mention(r.value, [&](LocalId x) { unsafe(x); });
          } else if constexpr (requires { r.args; }) {
            for (const Operand& a : r.args) for_each_mention(a, [&](LocalId x) { unsafe(x); });
          }
        },
        t.data);
  }

  const Body& body_;
  const ModuleFacts& module_;
  LocalMap<TempUse> uses_;
  // Blocks just allocated by the prelude, which only their data address owns.
  LocalSet fresh_blocks_;
};

// Each temporary gets a slot, null from the entry on, that receives it right
// after its call (releasing what an earlier turn of a loop left there) and is
// released at every return.
uint32_t hold_in_slots(Body& body, const std::vector<std::pair<LocalId, TempUse>>& temps) {
  if (temps.empty() || body.blocks.empty()) return 0;
  std::vector<LocalId> slots;
  for (const auto& [x, u] : temps) {
    const IrType ty = body.local(x).ty;
    LocalId slot = body.new_local(IrType::ptr(ty), std::nullopt, 0);
    body.local(slot).drop_kind = body.local(x).drop_kind;
    slots.push_back(slot);
    // Found again here: other insertions may have moved it.
    const std::vector<Inst>& insts = body.block(u.block).insts;
    std::optional<uint32_t> def;
    for (uint32_t i = 0; i < insts.size() && !def; ++i) {
      const auto* c = insts[i].get_if<Inst::Call>();
      if (c && c->dest && c->dest->is_local() && c->dest->local == x) def = i;
      const auto* ci = insts[i].get_if<Inst::CallIndirect>();
      if (ci && ci->dest && ci->dest->is_local() && ci->dest->local == x) def = i;
      const auto* g = insts[i].get_if<Inst::Gep>();
      if (g && g->dest.is_local() && g->dest.local == x) def = i;
      const auto* p = insts[i].get_if<Inst::Phi>();
      if (p && p->dest.is_local() && p->dest.local == x) def = i;
    }
    VEVEZ_CHECK(def.has_value(), "a held temporary lost its call");
    body.insert_inst(u.block, *def + 1, Inst::Store{Place::of(slot), Operand::use(x)});
    body.insert_inst(u.block, *def + 1, Inst::Drop{Place::of(slot)});
  }
  for (size_t k = slots.size(); k-- > 0;) {
    const IrType& ty = body.local(temps[k].first).ty;
    body.insert_inst(BlockId{0}, 0, Inst::Store{Place::of(slots[k]), Operand::constant(Const::null(), ty)});
    body.insert_inst(BlockId{0}, 0, Inst::StackAlloc{Place::of(slots[k]), ty});
  }
  for (Block& b : body.blocks) {
    const auto* r = std::get_if<Terminator::Return>(&b.terminator.data);
    if (!r) continue;
    std::optional<LocalId> returned = r->value ? detail::use_local(*r->value) : std::nullopt;
    for (size_t k = 0; k < slots.size(); ++k) {
      if (temps[k].first != returned) b.insts.push_back(Inst::Drop{Place::of(slots[k])});
    }
  }
  return static_cast<uint32_t>(slots.size());
}

}  // namespace

uint32_t drop_owned_temporaries(Body& body, const std::vector<LocalId>& owned_slots, const ModuleFacts& module) {
  TempScan scan(body, owned_slots, module);
  if (scan.empty()) return 0;
  scan.scan();
  uint32_t placed = 0;
  for (const auto& [block, list] : scan.drops()) {
    Block& b = body.blocks[block];
    std::vector<detail::Insertion> inserted;
    for (const auto& [after, local] : list) {
      // Past the end the old loop placed nothing.
      if (after >= b.insts.size()) break;
      inserted.push_back({after + 1, detail::release_value(body, local)});
      ++placed;
    }
    detail::insert_all(body, b, std::move(inserted));
  }
  placed += hold_in_slots(body, scan.held());
  return placed;
}

}  // namespace vevez::ir::passes
