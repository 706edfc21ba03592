// Needs: the module as the lowering and the auto-drop pass left it.
// Leaves: each inlined call replaced by parameter assignments, a jump into a
// copy of the callee's blocks and a join block carrying the rest of the
// caller's block (the phis of its successors naming the join block);
// predecessor lists not recomputed.

#include "opt/inline.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/operands.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::opt {
namespace {

using ir::BlockId;
using ir::Inst;
using ir::LocalId;
using ir::Operand;
using ir::Place;

constexpr size_t kMaxBlocks = 6;
constexpr size_t kMaxInsts = 24;

// The values an inlined body may hold: scalars, and nothing.
bool is_plain_type(const ir::IrType& t) { return ir::is_scalar_type(t) || t.is(ir::IrTypeKind::Void); }

bool inlinable_inst(const Inst& inst) {
  switch (inst.kind()) {
    case ir::InstKind::Assign:
    case ir::InstKind::BinOp:
    case ir::InstKind::UnaryOp:
    case ir::InstKind::Cast:
    case ir::InstKind::Phi:
    case ir::InstKind::Nop: return true;
    case ir::InstKind::StackAlloc: return is_plain_type(inst.as<Inst::StackAlloc>().ty);
    case ir::InstKind::Load: return is_plain_type(inst.as<Inst::Load>().ty);
    case ir::InstKind::Store: {
      const Operand& v = inst.as<Inst::Store>().value;
      return v.is_use() || is_plain_type(v.constant().ty);
    }
    case ir::InstKind::InlineAsm:
    case ir::InstKind::Call:
    case ir::InstKind::CallIndirect:
    case ir::InstKind::Alloc:
    case ir::InstKind::Gep:
    case ir::InstKind::GepField:
    case ir::InstKind::Move:
    case ir::InstKind::Drop:
    case ir::InstKind::GenCheck:
    case ir::InstKind::GenCapture: return false;
  }
  VEVEZ_UNREACHABLE("unknown instruction kind");
}

using LocalMap = std::unordered_map<LocalId, LocalId>;
using BlockMap = std::unordered_map<BlockId, BlockId>;

// A callee instruction or terminator with the caller's locals and blocks.
template <class T>
T remap(const T& x, const LocalMap& lm, const BlockMap& bm) {
  T out = x;
  rename(
      out,
      [&](LocalId l) {
        auto it = lm.find(l);
        return it == lm.end() ? l : it->second;
      },
      [&](BlockId b) {
        auto it = bm.find(b);
        return it == bm.end() ? b : it->second;
      });
  return out;
}

struct InlineSite {
  std::string callee;
  std::optional<Place> dest;
  uint32_t inst_index = 0;
  BlockId block;
  std::vector<Operand> args;
};

// Moves the span entries of `from`'s instructions [first, end) to `to`, from position 0.
void move_spans(ir::Body& body, BlockId from, uint32_t first, uint32_t end, BlockId to) {
  for (uint32_t i = first; i < end; ++i) {
    auto it = body.spans.find(ir::InstPosition{from, i});
    if (it == body.spans.end()) continue;
    Span span = it->second;
    body.spans.erase(it);
    body.spans[ir::InstPosition{to, i - first}] = span;
  }
}

void inline_site(ir::Body& caller, const ir::Body& callee, const InlineSite& site) {
  // 4. Fresh locals, in callee order.
  LocalMap lm;
  for (const ir::Local& l : callee.locals) lm[l.id] = caller.new_local(l.ty, l.name, l.is_var);
  // 5-6. The after-block takes the rest of the call's block and its terminator.
  BlockId after = caller.new_block("inl_after");
  {
    ir::Block& b = caller.block(site.block);
    const uint32_t n = static_cast<uint32_t>(b.insts.size());
    std::vector<Inst> rest(std::make_move_iterator(b.insts.begin() + site.inst_index + 1),
                           std::make_move_iterator(b.insts.end()));
    b.insts.erase(b.insts.begin() + site.inst_index, b.insts.end());
    caller.spans.erase(ir::InstPosition{site.block, site.inst_index});
    move_spans(caller, site.block, site.inst_index + 1, n, after);
    ir::Terminator term = std::move(b.terminator);
    ir::Block& a = caller.block(after);
    a.insts = std::move(rest);
    a.terminator = std::move(term);
  }
  // The edges out of the call's block now leave from the after-block, and the
  // phis at their ends say so.
  for (BlockId succ : caller.block(after).terminator.successors()) {
    for (Inst& inst : caller.block(succ).insts) {
      if (auto* phi = inst.get_if<Inst::Phi>()) {
        for (auto& in : phi->incomings) {
          if (in.first == site.block) in.first = after;
        }
      }
    }
  }
  // 7. The result local.
  std::optional<LocalId> result;
  if (site.dest) {
    result = site.dest->local;
  } else if (!callee.ret.is(ir::IrTypeKind::Void)) {
    result = caller.new_local(callee.ret, std::nullopt, 0);
  }
  // 8. Parameter binding with the caller's own operands.
  for (size_t i = 0; i < callee.params.size(); ++i) {
    caller.append_inst(site.block, Inst::Assign{Place::of(lm.at(callee.params[i])), site.args[i]});
  }
  // 9-10. Block copies, entered from the call's block.
  BlockMap bm;
  for (const ir::Block& cb : callee.blocks) bm[cb.id] = caller.new_block("inl_" + cb.label);
  caller.block(site.block).terminator = ir::Terminator::Jump{bm.at(callee.blocks.front().id)};
  // 11. Fill the copies; slots go to the caller's entry block, which runs once,
  // so a call inside a loop does not grow the frame on every turn.
  std::vector<std::pair<BlockId, Operand>> returned;
  for (const ir::Block& cb : callee.blocks) {
    BlockId copy = bm.at(cb.id);
    for (const Inst& inst : cb.insts) {
      Inst out = remap(inst, lm, bm);
      caller.append_inst(out.is<Inst::StackAlloc>() ? BlockId{0} : copy, std::move(out));
    }
    ir::Terminator t = remap(cb.terminator, lm, bm);
    // A return joins the caller after the call; a tail call never reaches
    // here (the candidate test refuses it).
    if (const auto* r = std::get_if<ir::Terminator::Return>(&t.data)) {
      if (r->value && result) returned.emplace_back(copy, *r->value);
      t = ir::Terminator::Jump{after};
    } else if (t.is<ir::Terminator::TailCall>()) {
      t = ir::Terminator::Unreachable{};
    }
    caller.block(copy).terminator = std::move(t);
  }
  // 12. Join the returned values.
  if (!result || returned.empty()) return;
  if (returned.size() == 1) {
    caller.append_inst(returned.front().first, Inst::Assign{Place::of(*result), returned.front().second});
    return;
  }
  ir::Block& a = caller.block(after);
  // Spans of the after-block's instructions move down by one.
  std::vector<std::pair<uint32_t, Span>> moved;
  for (uint32_t i = 0; i < a.insts.size(); ++i) {
    auto it = caller.spans.find(ir::InstPosition{after, i});
    if (it == caller.spans.end()) continue;
    moved.emplace_back(i + 1, it->second);
    caller.spans.erase(it);
  }
  for (const auto& [i, span] : moved) caller.spans[ir::InstPosition{after, i}] = span;
  a.insts.insert(a.insts.begin(), Inst::Phi{Place::of(*result), callee.ret, std::move(returned)});
}

}  // namespace

bool is_inline_candidate(const ir::Body& body) {
  if (body.name == "main" || body.is_async) return false;
  if (body.blocks.size() > kMaxBlocks) return false;
  size_t count = 0;
  for (const ir::Block& block : body.blocks) {
    count += block.insts.size();
    if (count > kMaxInsts) return false;
    if (!std::all_of(block.insts.begin(), block.insts.end(), inlinable_inst)) return false;
    if (block.terminator.is<ir::Terminator::TailCall>()) return false;
  }
  if (!is_plain_type(body.ret)) return false;
  for (LocalId p : body.params) {
    if (p.index >= body.locals.size() || !is_plain_type(body.locals[p.index].ty)) return false;
  }
  return true;
}

uint32_t inline_functions(ir::Module& module) {
  std::unordered_map<std::string, ir::Body> snapshots;
  for (const ir::Body& body : module.functions) {
    if (is_inline_candidate(body)) snapshots.insert_or_assign(body.name, body);
  }
  if (snapshots.empty()) return 0;
  uint32_t inlined = 0;
  for (ir::Body& caller : module.functions) {
    std::vector<InlineSite> sites;
    for (const ir::Block& block : caller.blocks) {
      for (uint32_t i = 0; i < block.insts.size(); ++i) {
        const auto* call = block.insts[i].get_if<Inst::Call>();
        if (!call || call->callee == caller.name || !snapshots.contains(call->callee)) continue;
        sites.push_back(InlineSite{call->callee, call->dest, i, block.id, call->args});
      }
    }
    std::reverse(sites.begin(), sites.end());
    for (const InlineSite& site : sites) {
      const ir::Body& callee = snapshots.at(site.callee);
      if (callee.blocks.empty() || site.args.size() != callee.params.size()) continue;
      // A result written into a part of memory is left to the call.
      if (site.dest && !site.dest->is_local()) continue;
      inline_site(caller, callee, site);
      ++inlined;
    }
  }
  return inlined;
}

}  // namespace vevez::opt
