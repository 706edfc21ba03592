/*
 * Gives a loop with bounds checks a second copy without them, behind a guard that picks one of the
 * two at run time. version_loops finds candidate headers, has scan_loop describe each, and hands
 * the result to a Versioner, which builds the guard, the copy and the exit phis. The guard works
 * in i128 on the counter's first and last value; if any test fails, the checked loop runs. The
 * body is edited in place, so scan facts and predecessor lists are recomputed after each versioned
 * loop, and cleanup runs once at the end.
 */
#include "opt/loop_version.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ir/operands.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "opt/dce.h"
#include "opt/loop_version_scan.h"
#include "opt/simplify_cfg.h"
#include "opt/walk.h"
#include "support/check.h"

namespace vevez::opt {
namespace {

using namespace ir;
using loop_version::ArraySource;
using loop_version::Loop;
using Int = __int128;

// Each loop is copied once; a body with more loops than this keeps the rest.
constexpr uint32_t kMaxLoops = 64;

// Both limits treat the type as signed: 8 bits give -128 and 127. Computing in 128 bits keeps the
// shift exact for a 64-bit type.
Int type_min(const IrType& t) { return -(Int(1) << (int_bit_width(t) - 1)); }
Int type_max(const IrType& t) { return (Int(1) << (int_bit_width(t) - 1)) - 1; }

Operand wide(Int v) { return Operand::constant(Const::int_(v), IrType::i128()); }

// Cuts at the last underscore, so `loop_body_7` becomes `loop_body_nochk`; a label without one is
// kept whole, so `entry` becomes `entry_nochk`.
std::string clone_word(const std::string& label) {
  size_t cut = label.find_last_of('_');
  std::string word = cut == std::string::npos ? label : label.substr(0, cut);
  return word + "_nochk";
}

// Versions a single loop, once. A local x defined in the loop becomes orig_[x] in the checked loop
// and copy_[x] in the unchecked one; x itself is then defined by a phi at the exit if code outside
// the loop reads it.
class Versioner {
 public:
  Versioner(Body& body, Loop loop) : body_(body), loop_(std::move(loop)) {}

  // Returns the header of the copy.
  BlockId run() {
    // Type, name and flag are copied out first because new_local adds to the table they are read
    // from.
    for (LocalId x : loop_.defined) {
      IrType ty = body_.local(x).ty;
      std::optional<std::string> name = body_.local(x).name;
      uint8_t is_var = body_.local(x).is_var;
      orig_[x.index] = body_.new_local(ty, name, is_var);
      copy_[x.index] = body_.new_local(ty, name, is_var);
    }
    // The clones must exist before the guard is built, since its last branch targets the header's
    // clone.
    for (BlockId b : loop_.blocks) clone_[b.index] = body_.new_block(clone_word(body_.block(b).label));
    // The checked loop's new preheader. Several guard blocks may branch here, after a null test or
    // the final test; gathering them leaves the header one entry edge, so its phis need one entry
    // value.
    slow_ = body_.new_block("loop_checked");
    BlockId guard = body_.new_block("loop_guard");
    // The order from here on matters. The guard looks up definitions by their original names and
    // records the array loads that copy_blocks leaves out; copy_blocks clones instructions that
    // still carry those names; only then may rename_original change them.
    BlockId last = build_guard(guard);
    body_.set_terminator(slow_, Terminator::Jump{loop_.header});
    Terminator pre = body_.block(loop_.preheader).terminator;
    rename(pre, same_local, [&](BlockId b) { return b == loop_.header ? guard : b; });
    body_.set_terminator(loop_.preheader, std::move(pre));
    copy_blocks(last);
    rename_original();
    join_at_exit();
    return clone_.at(loop_.header.index);
  }

 private:
  static LocalId same_local(LocalId x) { return x; }

  LocalId temp(IrType ty) { return body_.new_local(std::move(ty), std::nullopt, 0); }
  void push(BlockId b, Inst inst) { body_.push_inst(b, std::move(inst), std::nullopt); }

  Operand binop(BlockId b, IrBinOp op, Operand l, Operand r, IrType ty) {
    LocalId d = temp(std::move(ty));
    push(b, Inst::BinOp{Place::of(d), op, std::move(l), std::move(r)});
    return Operand::use(d);
  }
  // Sums of a few values of at most 64 bits cannot wrap in i128, so the guard compares true
  // results.
  Operand widen(BlockId b, Operand v) {
    LocalId d = temp(IrType::i128());
    push(b, Inst::Cast{Place::of(d), std::move(v), IrType::i128()});
    return Operand::use(d);
  }

  // `[iv] + [base] + offset` in i128.
  Operand value_at(BlockId b, std::optional<Operand> iv, std::optional<Operand> base, Int offset) {
    // Counter 9, base 100 and offset -1 give 108. An absent part adds nothing; with neither, the
    // result is a constant and no instruction is emitted.
    std::optional<Operand> v = iv;
    if (base) v = v ? binop(b, IrBinOp::Add, *v, *base, IrType::i128()) : *base;
    if (!v) return wide(offset);
    return binop(b, IrBinOp::Add, *v, wide(offset), IrType::i128());
  }

  // The bound or an index's invariant part recomputed on the way in, from
  // what the loop reads.
  Operand materialize(BlockId b, const Operand& op) {
    // Constants and values from outside the loop are usable in the guard as they are. A value
    // defined inside does not exist there yet, so its defining instruction is found and emitted
    // again, operands first.
    if (op.is_const()) return op;
    LocalId x = op.place().local;
    if (!orig_.contains(x.index)) return op;
    const Inst* def = nullptr;
    for (BlockId lb : loop_.blocks)
      for (const Inst& inst : body_.block(lb).insts)
        if (const Place* d = inst.dest(); d && d->local == x) def = &inst;
    VEVEZ_CHECK(def != nullptr, "an invariant value defined outside the loop");
    IrType ty = body_.local(x).ty;
    switch (def->kind()) {
      case InstKind::Phi:
        // An invariant phi has one value on every turn, so its entry value stands for all of them:
        // `[preheader: n, latch: m]` yields n.
        for (const auto& [from, value] : def->as<Inst::Phi>().incomings)
          if (from == loop_.preheader) return value;
        VEVEZ_UNREACHABLE("an invariant phi without its entry value");
      case InstKind::BinOp: {
        Inst::BinOp copy = def->as<Inst::BinOp>();
        // The operands may be emitted in either order, but both come before the operation, because
        // binop pushes after its arguments are evaluated.
        return binop(b, copy.op, materialize(b, copy.lhs), materialize(b, copy.rhs), ty);
      }
      case InstKind::Cast: {
        Inst::Cast copy = def->as<Inst::Cast>();
        LocalId d = temp(ty);
        push(b, Inst::Cast{Place::of(d), materialize(b, copy.value), copy.ty});
        return Operand::use(d);
      }
      case InstKind::Call: {
        Inst::Call copy = def->as<Inst::Call>();
        LocalId d = temp(ty);
        // Carries over the first argument alone, so this holds for calls that take exactly one.
        push(b, Inst::Call{Place::of(d), copy.callee, {materialize(b, copy.args[0])}, copy.ret_ty});
        return Operand::use(d);
      }
      case InstKind::Load: {
        Inst::Load copy = def->as<Inst::Load>();
        Operand from = materialize(b, Operand::use(copy.src_ptr));
        LocalId d = temp(ty);
        push(b, Inst::Load{Place::of(d), from.place(), copy.ty});
        return Operand::use(d);
      }
      case InstKind::GepField: {
        // `&param.field`: the parameter is defined before the loop.
        Inst::GepField copy = def->as<Inst::GepField>();
        LocalId d = temp(ty);
        push(b, Inst::GepField{Place::of(d), copy.base, copy.struct_name, copy.field_idx, copy.field_ty});
        return Operand::use(d);
      }
      case InstKind::Assign:
      case InstKind::InlineAsm:
      case InstKind::UnaryOp:
      case InstKind::CallIndirect:
      case InstKind::Alloc:
      case InstKind::StackAlloc:
      case InstKind::Store:
      case InstKind::Gep:
      case InstKind::Move:
      case InstKind::Drop:
      case InstKind::GenCheck:
      case InstKind::GenCapture:
      case InstKind::Nop: break;
    }
    VEVEZ_UNREACHABLE("a bound the loop scan does not take as invariant");
  }

  // first..last of the induction variable, in i128; then, per array, its
  // null test (the checked loop reports a null array itself) and its length
  // against the extreme indexes. Returns the block that picks the copy.
  BlockId build_guard(BlockId g) {
    IrType ivt = body_.local(loop_.iv).ty;
    Operand lo = widen(g, loop_.init);
    Operand last = widen(g, materialize(g, loop_.bound));
    // `i < n` ends at n - 1. Subtracting after widening stays exact at the type's minimum: -2^63
    // gives -2^63 - 1 rather than a large positive number.
    if (!loop_.inclusive) last = binop(g, IrBinOp::Sub, last, wide(1), IrType::i128());
    // The invariant parts of the indexes, once each.
    std::unordered_map<uint32_t, Operand> bases;
    // Emitted into g whichever block asks: later guard blocks are reached through g, so one
    // computation serves them all.
    auto base_of = [&](const std::optional<LocalId>& b) {
      if (!b) return wide(0);
      auto it = bases.find(b->index);
      if (it == bases.end()) it = bases.emplace(b->index, widen(g, materialize(g, Operand::use(*b)))).first;
      return it->second;
    };
    std::vector<Operand> conds;
    // Every sum stays in its type over the range, and so does the counter's
    // step past the last value of an inclusive or widened bound. The sums
    // are monotonic in the counter, so its two ends decide.
    std::vector<std::pair<loop_version::Sum, std::optional<LocalId>>> sums;
    // The counter steps one past its last value before the loop ends. For `i <= 2147483647` in 32
    // bits that is 2147483648, above the maximum, so the checked loop is taken. For a plain `i <
    // n` in the counter's own type the step reaches n at most, which fits.
    if (loop_.inclusive || loop_.widened) sums.emplace_back(loop_version::Sum{ivt, 1, true, false}, std::nullopt);
    for (const auto& c : loop_.checks)
      for (const auto& sum : c.index.sums) sums.emplace_back(sum, sum.base ? c.index.base : std::nullopt);
    for (const auto& [sum, base] : sums) {
      std::optional<Operand> b = base ? std::optional(base_of(base)) : std::nullopt;
      // For `i + 4` with i from 0 to 9, the tests are 4 >= minimum and 13 <= maximum.
      Operand low = value_at(g, sum.iv ? std::optional(lo) : std::nullopt, b, sum.offset);
      conds.push_back(binop(g, IrBinOp::Ge, low, wide(type_min(sum.type)), IrType::i1()));
      Operand high = value_at(g, sum.iv ? std::optional(last) : std::nullopt, b, sum.offset);
      conds.push_back(binop(g, IrBinOp::Le, high, wide(type_max(sum.type)), IrType::i1()));
    }
    // Per array and invariant part, the extreme offsets.
    struct Group {
      ArraySource array;
      IrType array_ty;
      std::optional<LocalId> base;
      // The first pair covers indexes that use the counter, the second those that do not. `a[i -
      // 1]` and `a[i + 2]` share a group with offsets -1 and 2, so two comparisons replace four.
      std::optional<Int> min_off, max_off, min_const, max_const;
    };
    std::vector<Group> groups;
    std::vector<ArraySource> arrays;
    for (const auto& c : loop_.checks) {
      // An array appears once here but may have several groups, one per invariant part; its null
      // test and length read are emitted once.
      if (std::find(arrays.begin(), arrays.end(), c.array) == arrays.end()) arrays.push_back(c.array);
      auto it = std::find_if(groups.begin(), groups.end(),
                             [&](const Group& gr) { return gr.array == c.array && gr.base == c.index.base; });
      if (it == groups.end())
        it = groups.insert(groups.end(), Group{c.array, c.array_ty, c.index.base, {}, {}, {}, {}});
      auto widen_to = [&](std::optional<Int>& lo_slot, std::optional<Int>& hi_slot) {
        lo_slot = lo_slot ? std::min(*lo_slot, c.index.offset) : c.index.offset;
        hi_slot = hi_slot ? std::max(*hi_slot, c.index.offset) : c.index.offset;
      };
      if (c.index.uses_iv) {
        widen_to(it->min_off, it->max_off);
      } else {
        widen_to(it->min_const, it->max_const);
      }
    }
    BlockId cur = g;
    // cur moves forward as null tests split the guard. Conditions made in earlier blocks stay
    // usable, because the chain leads to each later block only through them.
    for (const ArraySource& a : arrays) {
      IrType aty;
      for (const Group& gr : groups)
        if (gr.array == a) aty = gr.array_ty;
      Operand p = Operand::use(a.local);
      // Here a.local is an address that holds the array pointer, so the pointer is loaded first.
      // If it is neither slot, parameter nor field, a.local is the array itself.
      if (a.from_slot || a.from_param) {
        LocalId v = temp(aty);
        push(cur, Inst::Load{Place::of(v), Place::of(a.local), aty});
        p = Operand::use(v);
        hoisted_.push_back(Hoisted{a, v});
      } else if (a.from_field) {
        // A null struct fails in the checked loop, where it would.
        IrType sty = body_.local(a.local).ty;
        Operand none = binop(cur, IrBinOp::Eq, p, Operand::constant(Const::null(), sty), IrType::i1());
        BlockId read = body_.new_block("loop_guard");
        body_.set_terminator(cur, Terminator::Branch{none, slow_, read});
        cur = read;
        LocalId addr = temp(IrType::ptr(aty));
        push(cur, Inst::GepField{Place::of(addr), Place::of(a.local), a.struct_name, a.field_idx, aty});
        LocalId v = temp(aty);
        push(cur, Inst::Load{Place::of(v), Place::of(addr), aty});
        p = Operand::use(v);
        hoisted_.push_back(Hoisted{a, v});
      }
      // This test has to end the block, because the length read that follows goes through the
      // pointer.
      Operand null = binop(cur, IrBinOp::Eq, p, Operand::constant(Const::null(), aty), IrType::i1());
      BlockId next = body_.new_block("loop_guard");
      body_.set_terminator(cur, Terminator::Branch{null, slow_, next});
      cur = next;
      LocalId h = temp(IrType::ptr(IrType::i64()));
      // The length is the i64 at index -1, eight bytes before the first element.
      push(cur, Inst::Gep{Place::of(h), p.place(), Operand::constant(Const::int_(-1), IrType::i64()), IrType::i64()});
      LocalId n = temp(IrType::i64());
      push(cur, Inst::Load{Place::of(n), Place::of(h), IrType::i64()});
      Operand len = widen(cur, Operand::use(n));
      for (const Group& gr : groups) {
        if (gr.array != a) continue;
        std::optional<Operand> b = gr.base ? std::optional(base_of(gr.base)) : std::nullopt;
        if (gr.min_off) {
          // With i from 1 to 9 and offsets -1 and 2, the extremes are 0 and 11, so the length must
          // be at least 12. Starting from 0, the low extreme is -1 and the checked loop runs.
          Operand first = value_at(cur, lo, b, *gr.min_off);
          conds.push_back(binop(cur, IrBinOp::Ge, first, wide(0), IrType::i1()));
          Operand top = value_at(cur, last, b, *gr.max_off);
          conds.push_back(binop(cur, IrBinOp::Lt, top, len, IrType::i1()));
        }
        // An index such as `a[k + 1]` does not move with the counter, so its offsets are tested
        // without lo or last.
        if (gr.min_const && b) {
          Operand first = value_at(cur, std::nullopt, b, *gr.min_const);
          conds.push_back(binop(cur, IrBinOp::Ge, first, wide(0), IrType::i1()));
          Operand top = value_at(cur, std::nullopt, b, *gr.max_const);
          conds.push_back(binop(cur, IrBinOp::Lt, top, len, IrType::i1()));
        } else if (gr.min_const) {
          // The scan took only constants that are not negative.
          conds.push_back(binop(cur, IrBinOp::Lt, wide(*gr.max_const), len, IrType::i1()));
        }
      }
    }
    // Needs at least one condition, which a loop with at least one check provides: each check
    // gives its group a min_off or a min_const, and either adds a test.
    Operand all = conds.front();
    for (size_t i = 1; i < conds.size(); ++i) all = binop(cur, IrBinOp::And, all, conds[i], IrType::i1());
    body_.set_terminator(cur, Terminator::Branch{all, clone_.at(loop_.header.index), slow_});
    // This block is the copy's only entry from outside, so the copied header phis must name it in
    // place of the preheader.
    return cur;
  }

  bool dropped(BlockId b) const {
    return std::any_of(loop_.checks.begin(), loop_.checks.end(),
                       [&](const loop_version::DroppedCheck& c) { return c.block == b; });
  }

  // The array a load in the loop reads, when the guard read it already: the
  // loop writes neither the slot, the caller's variable nor the field.
  std::optional<LocalId> hoisted_load(const Inst& inst) const {
    // Matches on original names, so it has to run before rename_original. orig_ tells whether the
    // address is made inside the loop: if so, it must be a field address with the same struct
    // local and field index; otherwise it must be the very slot or parameter the guard loaded
    // from.
    const auto* l = inst.get_if<Inst::Load>();
    if (!l || !l->src_ptr.is_local()) return std::nullopt;
    LocalId src = l->src_ptr.local;
    const Inst::GepField* field = nullptr;
    if (orig_.contains(src.index)) {
      for (BlockId b : loop_.blocks)
        for (const Inst& i : body_.block(b).insts)
          if (const auto* g = i.get_if<Inst::GepField>(); g && g->dest.is_local() && g->dest.local == src) field = g;
      if (!field || !field->base.is_local()) return std::nullopt;
    }
    for (const Hoisted& h : hoisted_) {
      if (body_.local(h.value).ty != l->ty) continue;
      const ArraySource& a = h.array;
      bool same = field ? a.from_field && field->base.local == a.local && field->field_idx == a.field_idx
                        : (a.from_slot || a.from_param) && src == a.local;
      if (same) return h.value;
    }
    return std::nullopt;
  }

  void copy_blocks(BlockId guard_last) {
    // All hoisted loads are found before anything is copied, so a use that comes earlier in block
    // order, such as a header phi, also gets the guard's value. The pointers stay valid because
    // only the clone blocks grow below.
    std::unordered_set<const Inst*> skipped;
    for (BlockId b : loop_.blocks)
      for (const Inst& inst : body_.block(b).insts)
        if (std::optional<LocalId> v = hoisted_load(inst)) {
          copy_[inst.dest()->local.index] = *v;
          skipped.insert(&inst);
        }
    auto local = [&](LocalId x) {
      auto it = copy_.find(x.index);
      return it == copy_.end() ? x : it->second;
    };
    auto block = [&](BlockId b) {
      if (b == loop_.preheader) return guard_last;
      auto it = clone_.find(b.index);
      return it == clone_.end() ? b : it->second;
    };
    for (BlockId b : loop_.blocks) {
      BlockId c = clone_.at(b.index);
      size_t n = body_.block(b).insts.size();
      for (uint32_t i = 0; i < n; ++i) {
        if (skipped.contains(&body_.block(b).insts[i])) continue;
        Inst inst = body_.block(b).insts[i];
        rename(inst, local, block);
        body_.push_inst(c, std::move(inst), body_.span_of(b, i));
      }
      Terminator t = body_.block(b).terminator;
      rename(t, local, block);
      // then_bb is the passing side of the check and already names the clone. The copied failure
      // side loses this edge.
      if (dropped(b)) t = Terminator::Jump{t.as<Terminator::Branch>().then_bb};
      body_.set_terminator(c, std::move(t));
    }
  }

  void rename_original() {
    auto local = [&](LocalId x) {
      auto it = orig_.find(x.index);
      return it == orig_.end() ? x : it->second;
    };
    // The preheader occurs in these instructions as a phi source, and the checked loop is now
    // entered from slow_. Terminators hold targets instead, so they keep their block ids.
    auto block = [&](BlockId b) { return b == loop_.preheader ? slow_ : b; };
    for (BlockId b : loop_.blocks) {
      for (Inst& inst : body_.block(b).insts) rename(inst, local, block);
      rename(body_.block(b).terminator, local, same_block);
    }
  }
  static BlockId same_block(BlockId b) { return b; }

  // The loop's values meet again where both copies leave: each keeps its
  // name there, as a phi of the two copies' values.
  void join_at_exit() {
    BlockId e = loop_.exit;
    // Must list blocks of the original loop alone: clone_.at below has no entry for others.
    std::vector<BlockId> preds = body_.block(e).preds;
    auto orig = [&](LocalId x) {
      auto it = orig_.find(x.index);
      return it == orig_.end() ? x : it->second;
    };
    auto copy = [&](LocalId x) {
      auto it = copy_.find(x.index);
      return it == copy_.end() ? x : it->second;
    };
    for (Inst& inst : body_.block(e).insts) {
      auto* p = inst.get_if<Inst::Phi>();
      if (!p) break;
      std::vector<std::pair<BlockId, Operand>> added;
      // An incoming `[4: x]` becomes `[4: orig x, 9: copy x]`, with 9 the clone of 4. New pairs
      // are collected aside because growing the list during the walk would invalidate it.
      for (auto& [from, value] : p->incomings) {
        Operand c = value;
        rename(c, copy);
        rename(value, orig);
        added.emplace_back(clone_.at(from.index), std::move(c));
      }
      p->incomings.insert(p->incomings.end(), added.begin(), added.end());
    }
    // Runs after the exit phis are rewritten, so a value read by them alone is not counted and
    // gets no extra phi. The copied blocks lie outside members too, but already use the new names.
    std::unordered_set<uint32_t> used_outside;
    for (const Block& b : body_.blocks) {
      if (loop_.members.contains(b.id.index)) continue;
      auto note = [&](LocalId x, LocalRole) {
        if (orig_.contains(x.index)) used_outside.insert(x.index);
      };
      for (const Inst& inst : b.insts) for_each_local(inst, note);
      for_each_local(b.terminator, note);
    }
    uint32_t at = 0;
    for (LocalId x : loop_.defined) {
      if (!used_outside.contains(x.index)) continue;
      std::vector<std::pair<BlockId, Operand>> in;
      for (BlockId p : preds) in.emplace_back(p, Operand::use(orig_.at(x.index)));
      for (BlockId p : preds) in.emplace_back(clone_.at(p.index), Operand::use(copy_.at(x.index)));
      // Inserting at 0, 1, 2 and so on puts the new phis before everything else in the block, so
      // its phis stay together at the front.
      body_.insert_inst(e, at++, Inst::Phi{Place::of(x), body_.local(x).ty, std::move(in)});
    }
  }

  Body& body_;
  Loop loop_;
  // Keyed by local index. orig_ also answers whether the loop defines a local; a copy_ entry may
  // point at a value loaded in the guard.
  std::unordered_map<uint32_t, LocalId> orig_, copy_;
  std::unordered_map<uint32_t, BlockId> clone_;
  BlockId slow_;
  // The arrays the guard read: the copy reads them there, once.
  struct Hoisted {
    ArraySource array;
    LocalId value;
  };
  std::vector<Hoisted> hoisted_;
};

// C's math functions on floating-point values, declared by the program: they
// read and write no memory of the program's (errno aside).
std::unordered_set<std::string> math_callees(const ir::Module* module) {
  static constexpr std::string_view kMath[] = {
      "sqrt", "cbrt", "hypot", "fabs",  "floor", "ceil",  "round", "trunc", "fmod", "fmin", "fmax",
      "sin",  "cos",  "tan",   "asin",  "acos",  "atan",  "atan2", "sinh",  "cosh", "tanh", "exp",
      "exp2", "log",  "log2",  "log10", "pow",   "sqrtf", "sinf",  "cosf",  "expf", "logf", "powf"};
  std::unordered_set<std::string> out;
  if (!module) return out;
  for (const ir::ExternFn& e : module->externs) {
    // A function of the module with the same name is left out, since its body may write memory.
    // Without a module the set is empty, so no call counts as pure on this ground.
    if (e.aux_flag || e.variadic || !is_float_type(e.ret) || module->find_function(e.name)) continue;
    if (std::find(std::begin(kMath), std::end(kMath), e.name) == std::end(kMath)) continue;
    if (std::all_of(e.params.begin(), e.params.end(), [](const IrType& t) { return is_float_type(t); }))
      out.insert(e.name);
  }
  return out;
}

// A block that may head a loop: two entries, one from a block made after it.
bool may_head_loop(const Block& b) {
  // A cheap filter that needs current predecessor lists; scan_loop makes the real decision. For
  // block 3, predecessors 2 and 7 pass, while 1 and 2 do not.
  return b.preds.size() == 2 && b.terminator.is<Terminator::Branch>() && (b.preds[0] > b.id || b.preds[1] > b.id);
}

}  // namespace

uint32_t version_loops(Body& body, const ir::Module* module) {
  // Most bodies have no bounds check in a loop: they cost one look at each
  // instruction.
  bool checks = std::any_of(body.blocks.begin(), body.blocks.end(), [](const Block& b) {
    return std::any_of(b.insts.begin(), b.insts.end(), [](const Inst& i) {
      const auto* c = i.get_if<Inst::Call>();
      return c && c->callee == RuntimeFn::BoundsFail;
    });
  });
  if (!checks) return 0;
  body.compute_preds();
  if (std::none_of(body.blocks.begin(), body.blocks.end(), may_head_loop)) return 0;
  std::unordered_set<std::string> pure = math_callees(module);
  uint32_t done = 0;
  // Survives the restarts below, so a header is scanned at most once and the rounds come to an
  // end.
  std::unordered_set<uint32_t> tried;
  bool again = true;
  while (again && done < kMaxLoops) {
    again = false;
    // Versioning adds blocks and locals, which outdates these facts; that is why the inner loop
    // breaks after each success and the search starts over.
    loop_version::BodyFacts facts = loop_version::body_facts(body);
    facts.pure_calls = pure;
    for (uint32_t h = 0; h < body.blocks.size(); ++h) {
      if (!may_head_loop(body.blocks[h]) || !tried.insert(h).second) continue;
      std::optional<Loop> loop = loop_version::scan_loop(body, facts, BlockId{h});
      if (!loop) continue;
      BlockId copy = Versioner(body, std::move(*loop)).run();
      // The checked loop keeps header h, which is already in the set. Adding the copy's header
      // keeps it from being versioned in turn.
      tried.insert(copy.index);
      ++done;
      again = true;
      body.compute_preds();
      break;
    }
  }
  if (done == 0) return 0;
  // The copies' failure blocks are unreachable, and the length reads of
  // their dropped checks unread.
  remove_unreachable_blocks(body);
  simplify_cfg(body);
  // With a check's branch turned into a jump, its comparison is unread. One sweep removes that,
  // and a later one removes the length load that fed it.
  dce(body);
  body.compute_preds();
  return done;
}

}  // namespace vevez::opt
