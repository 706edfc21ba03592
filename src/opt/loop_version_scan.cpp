#include "opt/loop_version_scan.h"

#include <algorithm>

#include "ir/operands.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "opt/walk.h"
#include "support/check.h"

namespace vevez::opt::loop_version {
namespace {

using namespace ir;
using Int = __int128;

// A larger loop is left alone: its copy would cost more than its checks.
constexpr size_t kMaxLoopInsts = 2000;
constexpr size_t kMaxLoopBlocks = 256;
// Offsets past this are never proved: the guard's sums stay far inside i128.
constexpr Int kMaxOffset = Int(1) << 32;
constexpr uint32_t kMaxDepth = 16;

bool small_signed(const IrType& t) {
  return t.is(IrTypeKind::I8) || t.is(IrTypeKind::I16) || t.is(IrTypeKind::I32) || t.is(IrTypeKind::I64);
}

Int type_min(const IrType& t) { return -(Int(1) << (int_bit_width(t) - 1)); }
Int type_max(const IrType& t) { return (Int(1) << (int_bit_width(t) - 1)) - 1; }

const Inst* def_of(const Body& body, const BodyFacts& f, LocalId x) {
  if (x.index >= f.defs.size() || !f.defs[x.index].block.valid()) return nullptr;
  const DefSite& d = f.defs[x.index];
  return &body.block(d.block).insts[d.index];
}

bool plain(const Operand& op) { return !op.is_use() || op.place().is_local(); }

// Whether the instruction is of a kind the copy handles, with every place a
// plain local, and without any effect on memory other than a store.
bool copyable_kind(const Inst& inst, const std::unordered_set<std::string>& pure_calls) {
  if (const auto* c = inst.get_if<Inst::Call>()) {
    // The bounds failure never returns; the length read writes nothing.
    if (c->callee != RuntimeFn::BoundsFail && c->callee != RuntimeFn::ArrayLen && !pure_calls.contains(c->callee))
      return false;
  } else if (!is_pure(inst.kind()) && !inst.is<Inst::Store>() && !inst.is<Inst::Nop>()) {
    return false;
  }
  bool all_plain = true;
  for_each_place(inst, [&](const Place& p) { all_plain = all_plain && p.is_local(); });
  return all_plain;
}

bool copyable_terminator(const Terminator& t) {
  switch (t.kind()) {
    case TerminatorKind::Jump: return true;
    case TerminatorKind::Branch: return plain(t.as<Terminator::Branch>().cond);
    case TerminatorKind::Switch: return plain(t.as<Terminator::Switch>().value);
    case TerminatorKind::Return: {
      const auto& r = t.as<Terminator::Return>();
      return !r.value || plain(*r.value);
    }
    case TerminatorKind::TailCall:
    case TerminatorKind::Unreachable: return false;
  }
  VEVEZ_UNREACHABLE("unknown terminator kind");
}

class Scanner {
 public:
  Scanner(const Body& body, const BodyFacts& facts, Loop& loop) : body_(body), facts_(facts), loop_(loop) {}

  bool in_loop(BlockId b) const { return loop_.members.contains(b.index); }
  bool defined_in_loop(LocalId x) const { return defined_.contains(x.index); }

  // The blocks of the natural loop of `header`, with one preheader and one
  // latch, a single exit block entered only from the loop, and no inner loop.
  bool shape() {
    const Block& h = body_.block(loop_.header);
    if (h.preds.size() != 2 || h.preds[0] == h.preds[1] || !h.terminator.is<Terminator::Branch>()) return false;
    for (int pick = 0; pick < 2; ++pick) {
      BlockId latch = h.preds[pick], pre = h.preds[1 - pick];
      // Blocks are made in source order, so a latch comes after its header:
      // the walk is skipped for the joins after branches.
      if (latch < loop_.header) continue;
      std::unordered_set<uint32_t> members{loop_.header.index};
      std::vector<BlockId> work{latch};
      bool too_far = false;
      while (!work.empty() && !too_far) {
        BlockId b = work.back();
        work.pop_back();
        if (!members.insert(b.index).second) continue;
        too_far = b.index == 0 || b == pre || members.size() > kMaxLoopBlocks;
        for (BlockId p : body_.block(b).preds) work.push_back(p);
      }
      if (too_far) continue;
      loop_.members = std::move(members);
      loop_.latch = latch;
      loop_.preheader = pre;
      break;
    }
    if (loop_.members.empty()) return false;
    loop_.blocks.push_back(loop_.header);
    for (uint32_t b : loop_.members)
      if (b != loop_.header.index) loop_.blocks.push_back(BlockId{b});
    std::sort(loop_.blocks.begin() + 1, loop_.blocks.end());
    std::optional<BlockId> exit;
    std::unordered_map<uint32_t, uint32_t> indegree;
    for (BlockId b : loop_.blocks) {
      if (b != loop_.header) {
        for (BlockId p : body_.block(b).preds)
          if (!in_loop(p)) return false;
      }
      bool ok = true;
      body_.block(b).terminator.for_each_successor([&](BlockId s) {
        if (in_loop(s)) {
          if (s != loop_.header) ++indegree[s.index];
        } else if (exit && *exit != s) {
          ok = false;
        } else {
          exit = s;
        }
      });
      if (!ok) return false;
    }
    if (!exit || *exit == loop_.preheader) return false;
    for (BlockId p : body_.block(*exit).preds)
      if (!in_loop(p)) return false;
    loop_.exit = *exit;
    // No cycle once the back edges to the header are cut: no inner loop.
    std::vector<BlockId> ready{loop_.header};
    size_t seen = 0;
    while (!ready.empty()) {
      BlockId b = ready.back();
      ready.pop_back();
      ++seen;
      body_.block(b).terminator.for_each_successor([&](BlockId s) {
        if (in_loop(s) && s != loop_.header && --indegree[s.index] == 0) ready.push_back(s);
      });
    }
    return seen == loop_.blocks.size();
  }

  // Every instruction is one the copy handles; each local defined once.
  bool contents() {
    size_t count = 0;
    for (BlockId b : loop_.blocks) {
      const Block& blk = body_.block(b);
      count += blk.insts.size();
      if (count > kMaxLoopInsts || !copyable_terminator(blk.terminator)) return false;
      for (const Inst& inst : blk.insts) {
        if (!copyable_kind(inst, facts_.pure_calls)) return false;
        const Place* d = inst.dest();
        if (!d) continue;
        LocalId x = d->local;
        const Local& l = body_.local(x);
        if (facts_.def_counts[x.index] != 1 || l.drop_kind || l.ty.is(IrTypeKind::Void) || l.ty.is(IrTypeKind::Never))
          return false;
        if (std::find(body_.address_taken.begin(), body_.address_taken.end(), x) != body_.address_taken.end())
          return false;
        defined_.insert(x.index);
        loop_.defined.push_back(x);
      }
    }
    return true;
  }

  // `iv = phi [init, preheader], [iv + 1, latch]` and the header's
  // `br iv < bound` (or `<=`) into the loop, out to the exit.
  bool induction() {
    const Block& h = body_.block(loop_.header);
    const auto* br = std::get_if<Terminator::Branch>(&h.terminator.data);
    if (!br || !in_loop(br->then_bb) || br->else_bb != loop_.exit || !br->cond.is_use()) return false;
    const Inst* c = def_of(body_, facts_, br->cond.place().local);
    const auto* cmp = c ? c->get_if<Inst::BinOp>() : nullptr;
    if (!cmp || (cmp->op != IrBinOp::Lt && cmp->op != IrBinOp::Le) || !cmp->lhs.is_use()) return false;
    if (facts_.defs.at(br->cond.place().local.index).block != loop_.header) return false;
    LocalId iv = cmp->lhs.place().local;
    const Inst* pd = def_of(body_, facts_, iv);
    const auto* phi = pd ? pd->get_if<Inst::Phi>() : nullptr;
    if (!phi || facts_.defs.at(iv.index).block != loop_.header || phi->incomings.size() != 2) return false;
    const IrType& t = body_.local(iv).ty;
    IrType bt = operand_type(body_, cmp->rhs);
    // Both sides are signed, so the narrower counter is compared sign-extended.
    if (!small_signed(t) || !small_signed(bt) || int_bit_width(bt) < int_bit_width(t)) return false;
    std::optional<Operand> init, next;
    for (const auto& [from, value] : phi->incomings) {
      if (from == loop_.preheader) init = value;
      if (from == loop_.latch) next = value;
    }
    if (!init || !next || !next->is_use()) return false;
    const Inst* nd = def_of(body_, facts_, next->place().local);
    const auto* add = nd ? nd->get_if<Inst::BinOp>() : nullptr;
    if (!add || add->op != IrBinOp::Add || body_.local(next->place().local).ty != t) return false;
    auto is_iv = [&](const Operand& o) { return o.is_use() && o.place() == Place::of(iv); };
    auto is_one = [&](const Operand& o) {
      return o.is_const() && o.constant().value.kind == ConstKind::Int && o.constant().value.int_value == 1 &&
             o.constant().ty == t;
    };
    if (!((is_iv(add->lhs) && is_one(add->rhs)) || (is_one(add->lhs) && is_iv(add->rhs)))) return false;
    loop_.iv = iv;
    loop_.init = *init;
    loop_.bound = cmp->rhs;
    loop_.inclusive = cmp->op == IrBinOp::Le;
    loop_.widened = bt != t;
    return true;
  }

  // A value the same at every visit of the header, and computable on the
  // way in: defined before the loop, or computed in the header from such
  // values by operations that have no effect and cannot fail.
  bool invariant(const Operand& op, uint32_t depth) const {
    if (op.is_const()) return true;
    LocalId x = op.place().local;
    if (!defined_in_loop(x)) return true;
    if (depth > kMaxDepth || facts_.defs.at(x.index).block != loop_.header) return false;
    const Inst& inst = *def_of(body_, facts_, x);
    switch (inst.kind()) {
      case InstKind::Phi: {
        const auto& p = inst.as<Inst::Phi>();
        std::optional<Operand> entry;
        for (const auto& [from, value] : p.incomings)
          if (from == loop_.preheader) entry = value;
        if (!entry) return false;
        return std::all_of(p.incomings.begin(), p.incomings.end(), [&](const auto& in) {
          return in.second == *entry || (in.second.is_use() && in.second.place() == Place::of(x));
        });
      }
      case InstKind::BinOp: {
        const auto& b = inst.as<Inst::BinOp>();
        if (b.op != IrBinOp::Add && b.op != IrBinOp::Sub && b.op != IrBinOp::Mul) return false;
        return invariant(b.lhs, depth + 1) && invariant(b.rhs, depth + 1);
      }
      case InstKind::Cast: {
        const auto& c = inst.as<Inst::Cast>();
        return is_integer_type(c.ty) && is_integer_type(operand_type(body_, c.value)) && invariant(c.value, depth + 1);
      }
      case InstKind::Call: {
        const auto& c = inst.as<Inst::Call>();
        return c.callee == RuntimeFn::ArrayLen && c.args.size() == 1 && invariant(c.args[0], depth + 1);
      }
      case InstKind::Load: {
        const auto& l = inst.as<Inst::Load>();
        LocalId s = l.src_ptr.local;
        if (param_field(s)) return !field_stored_;
        return facts_.private_slots.contains(s.index) && !stored_.contains(s.index);
      }
      case InstKind::Assign:
      case InstKind::InlineAsm:
      case InstKind::UnaryOp:
      case InstKind::CallIndirect:
      case InstKind::Alloc:
      case InstKind::StackAlloc:
      case InstKind::Store:
      case InstKind::Gep:
      case InstKind::GepField:
      case InstKind::Move:
      case InstKind::Drop:
      case InstKind::GenCheck:
      case InstKind::GenCapture:
      case InstKind::Nop: return false;
    }
    VEVEZ_UNREACHABLE("unknown instruction kind");
  }

  // A value the same on every trip that the guard can compute again before
  // the loop: defined before it, a header phi that only ever keeps its entry
  // value, or sums, differences, products and integer casts of such values,
  // which have no effect and cannot fail. Nothing read from memory.
  bool stable(const Operand& op, uint32_t depth) const {
    if (op.is_const()) return true;
    LocalId x = op.place().local;
    if (x == loop_.iv) return false;
    if (!defined_in_loop(x)) return true;
    if (depth > kMaxDepth) return false;
    const Inst& inst = *def_of(body_, facts_, x);
    if (const auto* p = inst.get_if<Inst::Phi>()) {
      if (facts_.defs.at(x.index).block != loop_.header) return false;
      std::optional<Operand> entry;
      for (const auto& [from, value] : p->incomings)
        if (from == loop_.preheader) entry = value;
      return entry && std::all_of(p->incomings.begin(), p->incomings.end(), [&](const auto& in) {
               return in.second == *entry || (in.second.is_use() && in.second.place() == Place::of(x));
             });
    }
    if (const auto* b = inst.get_if<Inst::BinOp>()) {
      if (b->op != IrBinOp::Add && b->op != IrBinOp::Sub && b->op != IrBinOp::Mul) return false;
      return stable(b->lhs, depth + 1) && stable(b->rhs, depth + 1);
    }
    if (const auto* c = inst.get_if<Inst::Cast>())
      return is_integer_type(c->ty) && is_integer_type(operand_type(body_, c->value)) && stable(c->value, depth + 1);
    return false;
  }

  std::optional<Affine> affine(const Operand& op, uint32_t depth) const {
    if (op.is_const()) {
      const TypedConst& c = op.constant();
      if (c.value.kind != ConstKind::Int || c.value.int_value > kMaxOffset || c.value.int_value < -kMaxOffset)
        return std::nullopt;
      return Affine{false, c.value.int_value, std::nullopt, {}};
    }
    LocalId x = op.place().local;
    if (x == loop_.iv) return Affine{true, 0, std::nullopt, {}};
    if (depth > kMaxDepth) return std::nullopt;
    if (small_signed(body_.local(x).ty) && stable(op, depth)) return Affine{false, 0, x, {}};
    if (!defined_in_loop(x)) return std::nullopt;
    const Inst& inst = *def_of(body_, facts_, x);
    if (const auto* a = inst.get_if<Inst::Assign>()) return affine(a->value, depth + 1);
    if (const auto* c = inst.get_if<Inst::Cast>()) {
      IrType from = operand_type(body_, c->value);
      if (!small_signed(c->ty) || !small_signed(from) || int_bit_width(from) > int_bit_width(c->ty))
        return std::nullopt;
      return affine(c->value, depth + 1);
    }
    const auto* b = inst.get_if<Inst::BinOp>();
    if (!b || (b->op != IrBinOp::Add && b->op != IrBinOp::Sub)) return std::nullopt;
    const IrType& t = body_.local(x).ty;
    if (!small_signed(t) || operand_type(body_, b->lhs) != t || operand_type(body_, b->rhs) != t) return std::nullopt;
    std::optional<Affine> l = affine(b->lhs, depth + 1);
    if (!l) return std::nullopt;
    std::optional<Affine> r = affine(b->rhs, depth + 1);
    // Only a constant is taken away; the rest is added.
    if (!r || (b->op == IrBinOp::Sub && (r->uses_iv || r->base))) return std::nullopt;
    if ((l->uses_iv && r->uses_iv) || (l->base && r->base)) return std::nullopt;
    l->uses_iv = l->uses_iv || r->uses_iv;
    if (!l->base) l->base = r->base;
    l->offset += b->op == IrBinOp::Sub ? -r->offset : r->offset;
    l->sums.insert(l->sums.end(), r->sums.begin(), r->sums.end());
    if (l->offset > kMaxOffset || l->offset < -kMaxOffset) return std::nullopt;
    if (l->uses_iv || l->base) {
      l->sums.push_back(Sum{t, l->offset, l->uses_iv, l->base.has_value()});
    } else if (l->offset < type_min(t) || l->offset > type_max(t)) {
      return std::nullopt;
    }
    return l;
  }

  // The bounds checks of the loop: the stores to their element addresses are
  // in range, and the ones whose index is proved go into loop_.checks.
  void checks() {
    std::vector<DroppedCheck> found;
    for (BlockId b : loop_.blocks) {
      const Block& blk = body_.block(b);
      const auto* br = std::get_if<Terminator::Branch>(&blk.terminator.data);
      if (!br || !br->cond.is_use() || !in_loop(br->then_bb) || !in_loop(br->else_bb)) continue;
      const Block& fail = body_.block(br->else_bb);
      const auto* fail_jump = std::get_if<Terminator::Jump>(&fail.terminator.data);
      if (fail.insts.size() != 1 || !fail_jump || fail_jump->target != br->then_bb || fail.preds.size() != 1) continue;
      const auto* call = fail.insts[0].get_if<Inst::Call>();
      if (!call || call->callee != RuntimeFn::BoundsFail) continue;
      auto local_def = [&](const Operand& o) -> const Inst* {
        if (!o.is_use() || !defined_in_loop(o.place().local)) return nullptr;
        return facts_.defs.at(o.place().local.index).block == b ? def_of(body_, facts_, o.place().local) : nullptr;
      };
      const Inst* ok = local_def(br->cond);
      const auto* lt = ok ? ok->get_if<Inst::BinOp>() : nullptr;
      if (!lt || lt->op != IrBinOp::Lt) continue;
      const Inst* iu = local_def(lt->lhs);
      const Inst* nu = local_def(lt->rhs);
      const auto* iuc = iu ? iu->get_if<Inst::Cast>() : nullptr;
      const auto* nuc = nu ? nu->get_if<Inst::Cast>() : nullptr;
      if (!iuc || !nuc || iuc->ty != IrType::u64() || nuc->ty != IrType::u64()) continue;
      const Inst* n = local_def(nuc->value);
      const auto* nl = n ? n->get_if<Inst::Load>() : nullptr;
      if (!nl || nl->ty != IrType::i64()) continue;
      const Inst* h = local_def(Operand::use(nl->src_ptr));
      const auto* hg = h ? h->get_if<Inst::Gep>() : nullptr;
      if (!hg || hg->elem_ty != IrType::i64() || !hg->index.is_const() || hg->index.constant().value != Const::int_(-1))
        continue;
      LocalId arr = hg->base.local;
      const Block& pass = body_.block(br->then_bb);
      if (!pass.insts.empty()) {
        const auto* g = pass.insts[0].get_if<Inst::Gep>();
        if (g && g->base == hg->base && g->index == iuc->value) checked_addresses_.insert(g->dest.local.index);
      }
      std::optional<ArraySource> src;
      IrType aty = body_.local(arr).ty;
      if (!defined_in_loop(arr)) {
        src = ArraySource{false, false, false, arr, 0, {}};
      } else if (const auto* ld = def_of(body_, facts_, arr)->get_if<Inst::Load>()) {
        if (facts_.private_slots.contains(ld->src_ptr.local.index)) {
          src = ArraySource{true, false, false, ld->src_ptr.local, 0, {}};
          aty = ld->ty;
        } else if (const auto* fg = param_field(ld->src_ptr.local); fg && fg->field_ty == ld->ty) {
          src = ArraySource{false, true, false, fg->base.local, fg->field_idx, fg->struct_name};
          aty = ld->ty;
        } else if (inout_param(ld->src_ptr.local)) {
          src = ArraySource{false, false, true, ld->src_ptr.local, 0, {}};
          aty = ld->ty;
        }
      }
      std::optional<Affine> idx = affine(iuc->value, 0);
      if (!src || !idx || (!idx->uses_iv && !idx->base && idx->offset < 0)) continue;
      found.push_back(DroppedCheck{b, br->then_bb, *src, aty, std::move(*idx)});
    }
    for (DroppedCheck& c : found) candidates_.push_back(std::move(c));
  }

  // `&param.field` computed in the loop, for a struct parameter: its block
  // outlives the call, so the guard may read the field before the loop.
  const Inst::GepField* param_field(LocalId addr) const {
    if (!defined_in_loop(addr)) return nullptr;
    const auto* g = def_of(body_, facts_, addr)->get_if<Inst::GepField>();
    if (!g || !g->base.is_local() || !g->field_ty.is(IrTypeKind::Ptr)) return nullptr;
    LocalId base = g->base.local;
    bool param = std::find(body_.params.begin(), body_.params.end(), base) != body_.params.end();
    // Written nowhere: the parameter is still the caller's struct.
    return param && facts_.def_counts[base.index] == 1 ? g : nullptr;
  }

  // A pointer parameter never written: an `inout` parameter, the address of
  // the caller's variable, which outlives the call.
  bool inout_param(LocalId p) const {
    if (defined_in_loop(p) || !body_.local(p).ty.is(IrTypeKind::Ptr)) return false;
    bool param = std::find(body_.params.begin(), body_.params.end(), p) != body_.params.end();
    return param && facts_.def_counts[p.index] == 1;
  }

  // The address of a number field of a struct element whose slot was
  // checked (`ps[i].x`, `ps[i].pos.x`): the element's own block, which holds
  // neither an array's length nor an array; a pointer field could.
  bool element_field(LocalId p, const Operand& value, uint32_t depth) const {
    if (depth > kMaxDepth || !defined_in_loop(p)) return false;
    const auto* g = def_of(body_, facts_, p)->get_if<Inst::GepField>();
    if (!g) return false;
    if (depth == 0 && (!is_scalar_type(g->field_ty) || operand_type(body_, value) != g->field_ty)) return false;
    if (depth > 0 && !g->field_ty.is(IrTypeKind::Struct)) return false;
    LocalId base = g->base.local;
    if (!defined_in_loop(base)) return false;
    const auto* l = def_of(body_, facts_, base)->get_if<Inst::Load>();
    if (!l) return element_field(base, value, depth + 1);
    return l->ty.is(IrTypeKind::Ptr) && checked_addresses_.contains(l->src_ptr.local.index);
  }

  // Stores go to private slots, to checked element addresses or to number
  // fields of checked struct elements, which never hold an array's length
  // or the slot of an indexed array.
  bool stores() {
    for (BlockId b : loop_.blocks) {
      for (const Inst& inst : body_.block(b).insts) {
        const auto* s = inst.get_if<Inst::Store>();
        if (!s) continue;
        uint32_t p = s->dest_ptr.local.index;
        if (facts_.private_slots.contains(p)) {
          stored_.insert(p);
        } else if (element_field(s->dest_ptr.local, s->value, 0)) {
          field_stored_ = true;
        } else if (!checked_addresses_.contains(p)) {
          return false;
        } else if (!is_scalar_type(operand_type(body_, s->value))) {
          // An element of pointers or of structs in place might be, or
          // lead to, a struct an array is read from, or be the caller's
          // variable behind an `inout` parameter.
          field_stored_ = true;
          element_replaced_ = true;
        }
      }
    }
    // A field store could be to the struct an array is read from: such
    // arrays keep their checks whenever the loop writes any field or any
    // element that is not a number.
    for (DroppedCheck& c : candidates_) {
      if (c.array.from_slot && stored_.contains(c.array.local.index)) continue;
      // The caller's variable holds an array: a number field written in
      // place is never it, an element replaced may be.
      if (c.array.from_field && field_stored_) continue;
      if (c.array.from_param && element_replaced_) continue;
      loop_.checks.push_back(std::move(c));
    }
    return !loop_.checks.empty();
  }

 private:
  const Body& body_;
  const BodyFacts& facts_;
  Loop& loop_;
  std::unordered_set<uint32_t> defined_;
  std::unordered_set<uint32_t> checked_addresses_;
  std::unordered_set<uint32_t> stored_;
  std::vector<DroppedCheck> candidates_;
  bool field_stored_ = false;
  bool element_replaced_ = false;
};

}  // namespace

BodyFacts body_facts(const Body& body) {
  BodyFacts facts;
  facts.def_counts = count_defs(body);
  facts.defs.resize(body.locals.size());
  std::unordered_set<uint32_t> slots, shared;
  for (const Block& b : body.blocks) {
    for (uint32_t i = 0; i < b.insts.size(); ++i) {
      const Inst& inst = b.insts[i];
      const Place* d = inst.dest();
      if (d && d->is_local() && facts.def_counts[d->local.index] == 1) facts.defs[d->local.index] = DefSite{b.id, i};
      const auto* sa = inst.get_if<Inst::StackAlloc>();
      // An array of structs without a fixed length is a pointer too.
      bool pointer = sa && (sa->ty.is(IrTypeKind::Ptr) || (sa->ty.is(IrTypeKind::Array) && !sa->ty.len));
      if (sa && sa->dest.is_local() && (is_scalar_type(sa->ty) || pointer)) slots.insert(sa->dest.local.index);
      for_each_local(inst, [&](LocalId x, LocalRole role) {
        switch (role) {
          case LocalRole::LoadSource:
          case LocalRole::StoreTarget:
          case LocalRole::Dropped: return;
          case LocalRole::Def:
            if (!sa) shared.insert(x.index);
            return;
          case LocalRole::DefInner:
          case LocalRole::FieldBase:
          case LocalRole::Read: shared.insert(x.index); return;
        }
      });
    }
    for_each_local(b.terminator, [&](LocalId x, LocalRole) { shared.insert(x.index); });
  }
  for (LocalId p : body.params) shared.insert(p.index);
  for (LocalId a : body.address_taken) shared.insert(a.index);
  for (uint32_t s : slots)
    if (!shared.contains(s)) facts.private_slots.insert(s);
  return facts;
}

std::optional<Loop> scan_loop(const Body& body, const BodyFacts& facts, BlockId header) {
  Loop loop;
  loop.header = header;
  Scanner s(body, facts, loop);
  if (!s.shape()) return std::nullopt;
  if (!s.contents()) return std::nullopt;
  // The bound may load a slot: whether the loop stores it is known first.
  if (!s.induction()) return std::nullopt;
  s.checks();
  if (!s.stores() || !s.invariant(loop.bound, 0)) return std::nullopt;
  return loop;
}

}  // namespace vevez::opt::loop_version
