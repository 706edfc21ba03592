#include "ir/passes/ownership_check.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "ir/passes/ownership_flow.h"
#include "ir/runtime_fns.h"
#include "support/parallel.h"

namespace vevez::ir {
namespace {

// Ptr-to-array locals that a StackAlloc of an array defines: frame buffers,
// which no move gives away.
std::unordered_set<LocalId> stack_arrays_of(const Body& body) {
  std::unordered_set<LocalId> out;
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      const auto* s = inst.get_if<Inst::StackAlloc>();
      if (s && s->ty.is(IrTypeKind::Array) && s->dest.is_local()) out.insert(s->dest.local);
    }
  }
  return out;
}

// `Body::span_of` for every instruction, read once into a flat table: a
// block is visited once or more, and a hash lookup per instruction and visit
// was the largest single cost of the check.
class SpanTable {
 public:
  // Refills the table for `body`, keeping the room of earlier functions.
  void fill(const Body& body) {
    first_.assign(body.blocks.size() + 1, 0);
    for (size_t b = 0; b < body.blocks.size(); ++b) first_[b + 1] = first_[b] + body.blocks[b].insts.size();
    spans_.assign(first_.back(), std::nullopt);
    for (const auto& [position, span] : body.spans) {
      const size_t b = position.block.index;
      if (b < body.blocks.size() && position.index < body.blocks[b].insts.size()) {
        spans_[first_[b] + position.index] = span;
      }
    }
  }
  std::optional<Span> at(BlockId block, uint32_t index) const { return spans_[first_[block.index] + index]; }

 private:
  std::vector<size_t> first_;
  std::vector<std::optional<Span>> spans_;
};

// A scalar or pointer slot holds nothing until its first store; every other
// stack object (a struct, a buffer) exists, zero-filled, once allocated.
bool allocates_value(const IrType& ty) {
  return !(ty.is(IrTypeKind::Ptr) || ty.is(IrTypeKind::F32) || ty.is(IrTypeKind::F64) ||
           (ty.kind >= IrTypeKind::I1 && ty.kind <= IrTypeKind::U128));
}

// A stored pointer to a user struct stays with its owner; strings and
// runtime objects go with the store.
bool store_moves(const Body& body, const Operand& value) {
  if (!value.is_use() || !value.place().is_local()) return true;
  LocalId id = value.place().local;
  if (id.index >= body.locals.size()) return true;
  const IrType& ty = body.locals[id.index].ty;
  if (!ty.is(IrTypeKind::Ptr) || !ty.pointee().is(IrTypeKind::Struct)) return true;
  const std::string& name = ty.pointee().name;
  return !(name.size() < 2 || !name.starts_with("__"));
}

void transfer(BlockVisit& v, const Inst& inst, std::optional<Span> span, const OwnershipContext& context,
              CalleeEffects& effects) {
  std::visit(
      [&](const auto& i) {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, Inst::Assign>) {
          v.note_operand_use(i.value, span);
          v.move(i.value, span, false);
          v.define(i.dest, true);
        } else if constexpr (std::is_same_v<T, Inst::InlineAsm>) {
          for (const Operand& a : i.args) v.note_operand_use(a, span);
          if (i.dest) v.define(*i.dest, true);
        } else if constexpr (std::is_same_v<T, Inst::BinOp>) {
          v.note_operand_use(i.lhs, span);
          v.note_operand_use(i.rhs, span);
          v.define(i.dest, false);
        } else if constexpr (std::is_same_v<T, Inst::UnaryOp>) {
          v.note_operand_use(i.operand, span);
          v.define(i.dest, false);
        } else if constexpr (std::is_same_v<T, Inst::Call>) {
          transfer_call(v, i, span, context, effects);
        } else if constexpr (std::is_same_v<T, Inst::CallIndirect>) {
          v.note_local_use(i.callee, span);
          for (const Operand& a : i.args) v.note_operand_use(a, span);
          if (i.dest && !i.ret_ty.is(IrTypeKind::Void)) v.define(*i.dest, true);
        } else if constexpr (std::is_same_v<T, Inst::Alloc>) {
          v.define(i.dest, false);
        } else if constexpr (std::is_same_v<T, Inst::StackAlloc>) {
          if (allocates_value(i.ty)) v.define(i.dest, false);
        } else if constexpr (std::is_same_v<T, Inst::Store>) {
          v.note_operand_use(i.value, span);
          // A value whose address is lent (`&x`, a print slot) stays its holder's.
          const bool lent = i.value.is_use() && i.value.place().is_local() && v.is_address_taken(i.value.place().local);
          if (!lent && store_moves(v.body(), i.value)) v.move(i.value, span, false);
          v.define(i.dest_ptr, true);
        } else if constexpr (std::is_same_v<T, Inst::Load>) {
          if (i.src_ptr.is_local()) {
            const LocalId s = i.src_ptr.local;
            v.note_local_use(i.src_ptr, span);
            if (i.dest.is_local()) v.note_loaded(i.dest.local, s);
          }
          v.define(i.dest, false);
        } else if constexpr (std::is_same_v<T, Inst::Gep>) {
          v.note_local_use(i.base, span);
          v.note_operand_use(i.index, span);
          v.define(i.dest, false);
        } else if constexpr (std::is_same_v<T, Inst::GepField>) {
          v.note_local_use(i.base, span);
          v.define(i.dest, false);
        } else if constexpr (std::is_same_v<T, Inst::Cast>) {
          v.note_operand_use(i.value, span);
          v.define(i.dest, false);
        } else if constexpr (std::is_same_v<T, Inst::Phi>) {
          v.define(i.dest, true);
        } else if constexpr (std::is_same_v<T, Inst::Move>) {
          if (i.src.is_local()) {
            const LocalId s = i.src.local;
            FlowState& st = v.state();
            switch (st.get(s).kind) {
              case LocalStateKind::Uninit: v.report(OwnershipErrorKind::UseBeforeInit, s, span); break;
              case LocalStateKind::Moved: v.report(OwnershipErrorKind::DoubleMove, s, span, st.move_site(s)); break;
              case LocalStateKind::Init:
                if (s.index < v.body().locals.size() && is_owned_type(v.body().locals[s.index].ty)) {
                  st.set(s, LocalStateKind::Moved);
                  if (span) st.set_move_site(s, *span);
                }
                break;
              case LocalStateKind::Borrowed:
              case LocalStateKind::BorrowedMut: break;
            }
          }
          v.define(i.dest, true);
        } else if constexpr (std::is_same_v<T, Inst::Drop>) {
          if (i.place.is_local()) v.state().set(i.place.local, LocalStateKind::Uninit);
        } else if constexpr (std::is_same_v<T, Inst::GenCheck> || std::is_same_v<T, Inst::GenCapture>) {
          v.note_operand_use(i.ptr, span);
        } else {
          static_assert(std::is_same_v<T, Inst::Nop>, "every instruction has a transfer");
        }
      },
      inst.data);
}

void transfer_terminator(BlockVisit& v, const Terminator& t) {
  if (const auto* r = std::get_if<Terminator::Return>(&t.data)) {
    if (r->value) {
      v.note_operand_use(*r->value, std::nullopt);
      v.move(*r->value, std::nullopt, false);
    }
  } else if (const auto* b = std::get_if<Terminator::Branch>(&t.data)) {
    v.note_operand_use(b->cond, std::nullopt);
  } else if (const auto* s = std::get_if<Terminator::Switch>(&t.data)) {
    v.note_operand_use(s->value, std::nullopt);
  }
}

// The blocks control can reach next: a branch on a constant (`while (true)`)
// never takes its other edge, so nothing is unset or moved along it.
// Into a list the caller reuses, in `Terminator::successors` order.
void taken_successors(const Terminator& t, std::vector<BlockId>& out) {
  out.clear();
  if (const auto* b = std::get_if<Terminator::Branch>(&t.data)) {
    if (b->cond.is_const()) {
      const Const& c = b->cond.constant().value;
      if (c.kind == ConstKind::Bool) {
        out.push_back(c.bool_value ? b->then_bb : b->else_bb);
        return;
      }
      if (c.kind == ConstKind::Int) {
        out.push_back(c.int_value != 0 ? b->then_bb : b->else_bb);
        return;
      }
    }
    out.push_back(b->then_bb);
    out.push_back(b->else_bb);
    return;
  }
  if (const auto* j = std::get_if<Terminator::Jump>(&t.data)) {
    out.push_back(j->target);
    return;
  }
  if (t.is<Terminator::Switch>()) out = t.successors();
}

// Hashes what `same_finding` compares, so that a function with many findings
// is not quadratic in them.
struct FindingKeyHash {
  const std::vector<OwnershipError>* kept;
  size_t operator()(size_t i) const noexcept {
    const OwnershipError& f = (*kept)[i];
    size_t h = std::hash<std::string>{}(f.variable);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<size_t>(f.kind));
    mix(f.span ? static_cast<size_t>(f.span->start * 31 + f.span->end) : ~size_t{0});
    mix(std::hash<std::string>{}(f.block));
    return h;
  }
};
struct FindingKeyEq {
  const std::vector<OwnershipError>* kept;
  bool operator()(size_t a, size_t b) const { return (*kept)[a].same_finding((*kept)[b]); }
};

void remove_duplicates(std::vector<OwnershipError>& findings) {
  if (findings.size() < 2) return;
  std::vector<OwnershipError> kept;
  kept.reserve(findings.size());
  std::unordered_set<size_t, FindingKeyHash, FindingKeyEq> seen(16, FindingKeyHash{&kept}, FindingKeyEq{&kept});
  for (OwnershipError& f : findings) {
    kept.push_back(std::move(f));
    if (!seen.insert(kept.size() - 1).second) kept.pop_back();
  }
  findings = std::move(kept);
}

}  // namespace

OwnershipContext ownership_context(const Module& module) {
  OwnershipContext context;
  context.known_functions.reserve(module.functions.size() + module.externs.size());
  extend_context(context, module, 0, 0);
  return context;
}

void extend_context(OwnershipContext& context, const Module& module, size_t functions_from, size_t externs_from) {
  for (size_t i = functions_from; i < module.functions.size(); ++i) {
    const Body& b = module.functions[i];
    if (!b.inout_param_positions.empty()) context.inout_params[b.name] = b.inout_param_positions;
    if (!b.sink_param_positions.empty()) context.sink_params[b.name] = b.sink_param_positions;
    context.known_functions.insert(b.name);
  }
  // Its destination is an exclusive position, whatever a body of that name says.
  context.inout_params[std::string(runtime_name(RuntimeFn::Memcpy))] = {0};
  for (size_t i = externs_from; i < module.externs.size(); ++i) {
    if (module.externs[i].aux_flag) context.known_functions.insert(module.externs[i].name);
  }
}

namespace {

// The lists one function's dataflow works in, kept from function to function
// of a module: allocating them afresh for every function and every block
// visit was a large part of the check.
struct CheckScratch {
  // Indexed by block id: ids are positions in the block list.
  std::vector<FlowState> entry_states;
  std::vector<bool> has_entry;
  std::vector<bool> queued;
  // First in, first out: taken from a head index, appended at the end.
  std::vector<BlockId> worklist;
  std::vector<BlockId> successors;
  FlowState work;
  LoadMap loads;
  SpanTable spans;
  // By callee name; the names are the module's.
  CalleeEffects effects;
};

std::vector<OwnershipError> check_with(const Body& body, const OwnershipContext& context, CheckScratch& scratch) {
  std::vector<OwnershipError> findings;
  if (body.blocks.empty()) return findings;
  const std::unordered_set<LocalId> stack_arrays = stack_arrays_of(body);

  const size_t block_count = body.blocks.size();
  std::vector<FlowState>& entry_states = scratch.entry_states;
  if (entry_states.size() < block_count) entry_states.resize(block_count);
  for (size_t b = 0; b < block_count; ++b) entry_states[b].clear();
  std::vector<bool>& has_entry = scratch.has_entry;
  has_entry.assign(block_count, false);
  std::vector<bool>& queued = scratch.queued;
  queued.assign(block_count, false);
  std::vector<BlockId>& worklist = scratch.worklist;
  worklist.clear();
  size_t head = 0;
  auto enqueue = [&](BlockId id) {
    if (id.index >= block_count || queued[id.index]) return;
    queued[id.index] = true;
    worklist.push_back(id);
  };
  const BlockId first = body.blocks.front().id;
  if (first.index < block_count) {
    for (LocalId p : body.params) entry_states[first.index].set(p, LocalStateKind::Init);
    has_entry[first.index] = true;
  }
  enqueue(first);

  LoadMap& loads = scratch.loads;
  scratch.spans.fill(body);
  const SpanTable& spans = scratch.spans;
  std::vector<BlockId>& successors = scratch.successors;
  FlowState& work = scratch.work;
  while (head < worklist.size()) {
    const BlockId id = worklist[head++];
    queued[id.index] = false;
    if (!has_entry[id.index]) continue;
    const Block& block = body.blocks[id.index];
    work = entry_states[id.index];
    BlockVisit visit(body, block, stack_arrays, work, loads);
    for (uint32_t i = 0; i < block.insts.size(); ++i) {
      transfer(visit, block.insts[i], spans.at(id, i), context, scratch.effects);
    }
    transfer_terminator(visit, block.terminator);
    for (OwnershipError& f : visit.findings()) findings.push_back(std::move(f));

    taken_successors(block.terminator, successors);
    for (const BlockId s : successors) {
      if (s.index >= block_count) continue;
      if (!has_entry[s.index]) {
        entry_states[s.index] = work;
        has_entry[s.index] = true;
        enqueue(s);
      } else if (join_into(entry_states[s.index], work)) {
        enqueue(s);
      }
    }
  }
  // What the states still share is released before the next function.
  work.clear();
  for (size_t b = 0; b < block_count; ++b) entry_states[b].clear();
  remove_duplicates(findings);
  return findings;
}

}  // namespace

std::vector<OwnershipError> check_function_ownership(const Body& body, const OwnershipContext& context) {
  CheckScratch scratch;
  return check_with(body, context, scratch);
}

std::vector<std::vector<OwnershipError>> check_functions(const Module& module, const std::vector<size_t>& positions,
                                                         const OwnershipContext& context, size_t threads) {
  std::vector<std::vector<OwnershipError>> found(positions.size());
  const size_t runs = threads <= 1 ? 1 : std::min(positions.size(), threads * 8);
  parallel_for(runs, threads, [&](size_t run) {
    CheckScratch scratch;
    const size_t begin = positions.size() * run / runs, end = positions.size() * (run + 1) / runs;
    for (size_t i = begin; i < end; ++i) found[i] = check_with(module.functions[positions[i]], context, scratch);
  });
  return found;
}

std::vector<OwnershipError> check_ownership(const Module& module) { return check_ownership(module, 1); }

std::vector<OwnershipError> check_ownership(const Module& module, size_t threads) {
  const OwnershipContext context = ownership_context(module);
  const std::vector<Body>& functions = module.functions;
  // Runs of functions, several per thread, each run checked with one scratch
  // and its findings kept apart until they are joined in module order.
  const size_t runs = threads <= 1 ? 1 : std::min(functions.size(), threads * 8);
  std::vector<std::vector<OwnershipError>> found(runs);
  parallel_for(runs, threads, [&](size_t run) {
    CheckScratch scratch;
    const size_t begin = functions.size() * run / runs, end = functions.size() * (run + 1) / runs;
    for (size_t i = begin; i < end; ++i) {
      for (OwnershipError& f : check_with(functions[i], context, scratch)) found[run].push_back(std::move(f));
    }
  });
  std::vector<OwnershipError> out;
  for (std::vector<OwnershipError>& run : found) {
    for (OwnershipError& f : run) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace vevez::ir
