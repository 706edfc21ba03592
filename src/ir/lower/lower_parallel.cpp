// `parallel for` over a range: the body becomes "__vesk_par_<n>", which runs
// the loop over the slice whose bounds the runtime writes into words 0 and 1
// of its copy of the capture block; the variables the body reads follow from
// byte 16 on, 8 bytes each (16 for 128-bit integers). `continue` ends one
// iteration; `return` and `break` cannot leave a loop that runs in pieces on
// several threads, so they are refused.

#include <string>

#include "ir/lower/closure_capture.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

constexpr uint32_t kParallelIdBase = 0x55555555;

Operand i64c(int64_t v) { return Operand::constant(Const::int_(v), IrType::i64()); }
int64_t slot_width(const IrType& t) { return t.is(IrTypeKind::I128) || t.is(IrTypeKind::U128) ? 16 : 8; }

// The first `return`, or `break` outside a nested loop, in the body; lambdas
// are bodies of their own.
std::optional<std::pair<Span, bool>> find_exit(const std::vector<Stmt>& stmts, bool in_loop) {
  std::optional<std::pair<Span, bool>> found;
  for (const Stmt& s : stmts) {
    if (found) break;
    if (s.kind() == StmtKind::Return) return std::make_pair(s.span, true);
    if (s.kind() == StmtKind::Break && !in_loop) return std::make_pair(s.span, false);
    bool loop = s.kind() == StmtKind::While || s.kind() == StmtKind::DoWhile || s.kind() == StmtKind::CFor ||
                s.kind() == StmtKind::ForIn;
    for_each_part(
        s, [](const Expr&) {},
        [&](const std::vector<Stmt>& inner) {
          if (!found) found = find_exit(inner, in_loop || loop);
        });
  }
  return found;
}

// Strings, arrays and the like, whose store would hand them over; runtime
// handles (channels, tasks) are only ever lent.
bool owned_word(const IrType& t) {
  if (!t.is(IrTypeKind::Ptr)) return false;
  const IrType& p = t.pointee();
  return !(p.is(IrTypeKind::Struct) && p.name.starts_with("__"));
}

}  // namespace

void FnLowerer::lower_parallel_for(const ForInStmt& f, const BinaryExpr& range) {
  if (auto exit = find_exit(f.body.stmts, false)) {
    module_.fail(exit->second ? "`return` cannot leave the body of a `parallel for`"
                              : "`break` cannot leave the body of a `parallel for`",
                 exit->first);
    return;
  }
  Operand start = coerce_to(lower_sub(*range.lhs), IrType::i64());
  Operand end = coerce_to(lower_sub(*range.rhs), IrType::i64());
  if (range.op == BinOp::RangeInclusive) {
    LocalId e = new_temp(IrType::i64());
    push(Inst::BinOp{Place::of(e), IrBinOp::Add, std::move(end), i64c(1)});
    end = Operand::use(e);
  }
  IrType lt = f.ty.kind == TypeExprKind::Auto ? IrType::i64() : module_.resolved_annotation_type(f.ty);
  if (!is_integer_type(lt)) {
    unsupported("parallel loops over a variable of this type", f.iterable.span);
    return;
  }

  struct Capture {
    std::string name;
    LocalId local;
    IrType ty;
    bool in_slot;
    int64_t offset;
    // A struct variable is lent by the address of its storage, which the
    // body reads it through.
    bool by_address = false;
  };
  std::vector<Capture> captures;
  int64_t size = 16;
  for (const std::string& x : free_vars(f.body.stmts, {f.name})) {
    auto it = var_slots_.find(x);
    if (it == var_slots_.end()) continue;
    LocalId l = it->second;
    const IrType& t = body_.local(l).ty;
    bool in_slot = !is_param(l) || inout_params_.contains(l.index);
    IrType c = in_slot && t.is(IrTypeKind::Ptr) ? t.pointee() : t;
    if (c.is(IrTypeKind::Struct)) {
      captures.push_back(Capture{x, l, IrType::ptr(c), false, size, true});
      size += 8;
      continue;
    }
    captures.push_back(Capture{x, l, c, in_slot && t.is(IrTypeKind::Ptr), size});
    size += slot_width(c);
  }

  module_.refuse_if_shared();
  uint32_t n = module_.lambda_counter++;
  std::string name = "__vesk_par_" + std::to_string(n);
  // The outlined body lowers in the same module context as this function.
  FnLowerer pf(module_, 0, name, IrType::i64(), false);
  pf.declared_ret_ = IrType::i64();
  pf.module_watches_ = nullptr;
  LocalId slice = pf.body_.new_local(IrType::str(), std::string("slice"), 0);
  pf.body_.params.push_back(slice);
  pf.param_locals_.insert(slice.index);
  BlockId entry = pf.body_.new_block("entry");
  pf.current_block_ = entry;
  auto load_word = [&](int64_t off, const IrType& ty) {
    LocalId p = pf.new_temp(IrType::ptr(ty));
    pf.push(Inst::Gep{Place::of(p), Place::of(slice), i64c(off), IrType::i8()});
    LocalId v = pf.new_temp(ty);
    pf.push(Inst::Load{Place::of(v), Place::of(p), ty});
    return v;
  };
  LocalId lo = load_word(0, IrType::i64());
  LocalId hi = load_word(8, IrType::i64());
  for (const Capture& c : captures) {
    LocalId v = load_word(c.offset, c.ty);
    if (c.by_address) {
      pf.var_slots_[c.name] = v;
      continue;
    }
    LocalId s = pf.declare_var(c.name, c.ty, 1);
    pf.push(Inst::Store{Place::of(s), Operand::use(v)});
  }
  LocalId lv = pf.declare_var(f.name, lt, 1);
  pf.push(Inst::Store{Place::of(lv), pf.coerce_to(Operand::use(lo), lt)});
  BlockId cond = pf.new_block("par_cond");
  BlockId body = pf.new_block("par_body");
  BlockId step = pf.new_block("par_step");
  BlockId after = pf.new_block("par_after");
  pf.terminate(Terminator::Jump{cond});
  pf.set_current(cond);
  LocalId c = pf.new_temp(lt);
  pf.push(Inst::Load{Place::of(c), Place::of(lv), lt});
  Operand ci = pf.coerce_to(Operand::use(c), IrType::i64());
  LocalId b = pf.new_temp(IrType::i1());
  pf.push(Inst::BinOp{Place::of(b), IrBinOp::Lt, std::move(ci), Operand::use(hi)});
  pf.terminate(Terminator::Branch{Operand::use(b), body, after});
  pf.loop_stack_.emplace_back(after, step);
  pf.lower_block(f.body.stmts, body);
  pf.loop_stack_.pop_back();
  if (failed()) return;
  pf.jump_if_open(step);
  pf.set_current(step);
  LocalId c2 = pf.new_temp(lt);
  pf.push(Inst::Load{Place::of(c2), Place::of(lv), lt});
  LocalId m = pf.new_temp(lt);
  pf.push(Inst::BinOp{Place::of(m), IrBinOp::Add, Operand::use(c2), Operand::constant(Const::int_(1), lt)});
  pf.push(Inst::Store{Place::of(lv), Operand::use(m)});
  pf.terminate(Terminator::Jump{cond});
  pf.set_current(after);
  pf.terminate(Terminator::Return{i64c(0)});
  pf.body_.compute_preds();
  for (Body& g : pf.pending_bodies_) pending_bodies_.push_back(std::move(g));
  Body outlined = std::move(pf).take_body();
  outlined.id = generated_id(kParallelIdBase);
  pending_bodies_.push_back(std::move(outlined));

  // The capture block only lends the values: the variables keep them.
  LocalId blk = new_temp(IrType::str());
  push(Inst::Call{Place::of(blk), RuntimeFn::CMalloc, {i64c(size)}, IrType::str()});
  for (const Capture& cap : captures) {
    if (cap.by_address) {
      LocalId p = new_temp(IrType::ptr(cap.ty));
      push(Inst::Gep{Place::of(p), Place::of(blk), i64c(cap.offset), IrType::i8()});
      push(Inst::Store{Place::of(p), Operand::use(cap.local)});
      continue;
    }
    if (cap.in_slot && owned_word(cap.ty)) {
      // The block lends the variable's value: its word is copied from the
      // slot, not loaded and stored, so the variable still owns it after
      // the loop.
      LocalId p = new_temp(IrType::str());
      push(Inst::Gep{Place::of(p), Place::of(blk), i64c(cap.offset), IrType::i8()});
      LocalId r = new_temp(IrType::str());
      push(Inst::Call{
          Place::of(r), RuntimeFn::Memcpy, {Operand::use(p), Operand::use(cap.local), i64c(8)}, IrType::str()});
      continue;
    }
    Operand w = Operand::use(cap.local);
    if (cap.in_slot) {
      LocalId v = new_temp(cap.ty);
      push(Inst::Load{Place::of(v), Place::of(cap.local), cap.ty});
      w = Operand::use(v);
    }
    LocalId p = new_temp(IrType::ptr(cap.ty));
    push(Inst::Gep{Place::of(p), Place::of(blk), i64c(cap.offset), IrType::i8()});
    push(Inst::Store{Place::of(p), std::move(w)});
  }
  push(Inst::Call{std::nullopt,
                  RuntimeFn::ParallelFor,
                  {std::move(start), std::move(end), Operand::constant(Const::fun_ptr(name), IrType::str()),
                   Operand::use(blk), i64c(size)},
                  IrType::void_()});
  // The runtime works on copies, so the block can go at once.
  push(Inst::Call{std::nullopt, RuntimeFn::CFree, {Operand::use(blk)}, IrType::void_()});
}

}  // namespace vevez::ir
