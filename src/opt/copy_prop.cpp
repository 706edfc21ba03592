// Needs: nothing computed beforehand.
// Leaves: operands that read a copy reading the copied value; the copies
// themselves in place for dead-code removal.
//
// A copy is trusted only when its destination is written once (so every read
// sees that one value), its value has the destination's own type (so no
// implicit widening is lost) and a copied local is itself written at most once
// (so it still holds the copied value where the copy is read).

#include "opt/copy_prop.h"

#include <optional>
#include <type_traits>
#include <vector>

#include "ir/operands.h"
#include "ir/types.h"
#include "opt/walk.h"

namespace vevez::opt {
namespace {

using ir::Inst;
using ir::LocalId;
using ir::Operand;
// Local id to the value its copy stands for.
class CopyTable {
 public:
  explicit CopyTable(size_t locals) : entries_(locals) {}
  void set(LocalId x, Operand v) {
    if (!entries_[x.index]) ++count_;
    entries_[x.index] = std::move(v);
  }
  const Operand* find(LocalId x) const {
    return x.index < entries_.size() && entries_[x.index] ? &*entries_[x.index] : nullptr;
  }
  bool contains(LocalId x) const { return find(x) != nullptr; }
  bool empty() const { return count_ == 0; }

 private:
  std::vector<std::optional<Operand>> entries_;
  size_t count_ = 0;
};
using Defs = DefCounts;

constexpr int kMaxSweeps = 8;
constexpr int kMaxSteps = 16;

// A value a copy may stand for: a constant, or a local that keeps its value.
bool copyable(const ir::Body& body, const Defs& defs, const Operand& value, const ir::IrType& ty) {
  if (value.is_const()) return value.constant().ty == ty;
  std::optional<LocalId> y = plain_use(value);
  return y && body.local(*y).ty == ty && is_stable(defs, *y);
}

// An integer constant assigned to an integer local of another type: the printer
// writes the same digits at the destination's type, so the constant retyped is
// the same value, as long as it fits that width.
std::optional<Operand> retyped(const Operand& value, const ir::IrType& ty) {
  if (!value.is_const() || !ir::is_integer_type(ty)) return std::nullopt;
  const ir::TypedConst& c = value.constant();
  if (c.value.kind != ir::ConstKind::Int || !ir::is_integer_type(c.ty)) return std::nullopt;
  uint32_t w = ir::int_bit_width(ty);
  ir::Int128 v = c.value.int_value;
  if (w < 128) {
    ir::Int128 lo = -(ir::Int128(1) << (w - 1));
    ir::Int128 hi = (ir::Int128(1) << w) - 1;
    if (v < lo || v > hi) return std::nullopt;
  }
  return Operand::constant(c.value, ty);
}

// All incomings equal to the first: the operand a scalar phi stands for.
const Operand* uniform_phi(const Inst::Phi& phi) {
  if (!phi.dest.is_local() || !is_scalar(phi.ty) || phi.incomings.empty()) return nullptr;
  for (const auto& in : phi.incomings) {
    if (!(in.second == phi.incomings.front().second)) return nullptr;
  }
  return &phi.incomings.front().second;
}

CopyTable collect(const ir::Body& body, const Defs& defs) {
  CopyTable table(body.locals.size());
  for (const ir::Block& block : body.blocks) {
    for (const Inst& inst : block.insts) {
      if (const auto* a = inst.get_if<Inst::Assign>()) {
        std::optional<LocalId> d = plain_local(a->dest);
        if (!d) continue;
        const ir::IrType& ty = body.local(*d).ty;
        if (!is_scalar(ty) || !is_stable(defs, *d)) continue;
        if (!a->value.is_const() && !plain_use(a->value)) continue;
        if (copyable(body, defs, a->value, ty)) {
          table.set(*d, a->value);
        } else if (std::optional<Operand> r = retyped(a->value, ty)) {
          table.set(*d, std::move(*r));
        }
      } else if (const auto* p = inst.get_if<Inst::Phi>()) {
        const Operand* v = uniform_phi(*p);
        if (!v || !is_stable(defs, p->dest.local)) continue;
        if (!(body.local(p->dest.local).ty == p->ty)) continue;
        if (copyable(body, defs, *v, p->ty)) table.set(p->dest.local, *v);
      }
    }
  }
  return table;
}

Operand resolve(const CopyTable& table, Operand op) {
  for (int step = 0; step < kMaxSteps; ++step) {
    std::optional<LocalId> x = plain_use(op);
    if (!x) break;
    const Operand* next = table.find(*x);
    if (!next || *next == op) break;
    op = *next;
  }
  return op;
}

// Resolves one operand in place; true when it changed.
bool rewrite(const CopyTable& table, Operand& op) {
  std::optional<LocalId> x = plain_use(op);
  if (!x || !table.contains(*x)) return false;
  Operand r = resolve(table, op);
  if (r == op) return false;
  op = std::move(r);
  return true;
}

// Every operand of the instruction or terminator, resolved in place; true
// when one changed. Assembly operands stay as they were written.
template <class T>
bool rewrite_operands(const CopyTable& table, T& x) {
  if constexpr (std::is_same_v<T, Inst>) {
    if (x.template is<Inst::InlineAsm>()) return false;
  }
  bool changed = false;
  ir::for_each_operand(x, [&](Operand& op) { changed |= rewrite(table, op); });
  return changed;
}

uint32_t sweep(ir::Body& body) {
  Defs defs = count_defs(body);
  CopyTable table = collect(body, defs);
  if (table.empty()) return 0;
  uint32_t count = 0;
  for (ir::Block& block : body.blocks) {
    for (Inst& inst : block.insts) count += rewrite_operands(table, inst) ? 1 : 0;
    count += rewrite_operands(table, block.terminator) ? 1 : 0;
  }
  auto needs_rebuild = [&](const ir::Block& block) {
    for (const Inst& inst : block.insts) {
      if (const auto* a = inst.get_if<Inst::Assign>()) {
        if (a->dest.is_local() && plain_use(a->value) == a->dest.local) return true;
      }
      if (const auto* p = inst.get_if<Inst::Phi>()) {
        if (uniform_phi(*p) && table.contains(p->dest.local)) return true;
      }
    }
    return false;
  };
  for (ir::Block& block : body.blocks) {
    if (!needs_rebuild(block)) continue;
    BlockRewrite out(body, block.id);
    // A phi that became an assignment waits below the block's remaining phis,
    // which must stay first.
    std::vector<std::pair<Inst, uint32_t>> pending;
    bool in_phis = true;
    for (uint32_t i = 0; i < out.old().size(); ++i) {
      Inst& inst = out.old()[i];
      if (in_phis && !inst.is<Inst::Phi>() && !inst.is<Inst::Nop>()) {
        in_phis = false;
        for (auto& [a, at] : pending) out.keep(std::move(a), at);
        pending.clear();
      }
      if (const auto* a = inst.get_if<Inst::Assign>()) {
        if (a->dest.is_local() && plain_use(a->value) == a->dest.local) {
          ++count;
          continue;
        }
      }
      if (const auto* p = inst.get_if<Inst::Phi>()) {
        // Only phis the table could stand for: a merge of a value that may
        // change stays a merge.
        if (const Operand* v = uniform_phi(*p); v && table.contains(p->dest.local)) {
          ++count;
          pending.emplace_back(Inst::Assign{p->dest, resolve(table, *v)}, i);
          continue;
        }
      }
      out.keep(std::move(inst), i);
    }
    for (auto& [a, at] : pending) out.keep(std::move(a), at);
    out.commit();
  }
  return count;
}

}  // namespace

uint32_t copy_prop(ir::Body& body) {
  uint32_t total = 0;
  for (int i = 0; i < kMaxSweeps; ++i) {
    uint32_t n = sweep(body);
    total += n;
    if (n == 0) break;
  }
  return total;
}

}  // namespace vevez::opt
