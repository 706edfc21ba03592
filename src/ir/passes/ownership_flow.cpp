#include "ir/passes/ownership_flow.h"

#include <algorithm>

#include "support/check.h"

namespace vevez::ir {

namespace {

// Uninitialised on some path beats everything, then moved on some path.
LocalStateKind join_kind(LocalStateKind a, LocalStateKind b) {
  if (a == LocalStateKind::Uninit || b == LocalStateKind::Uninit) return LocalStateKind::Uninit;
  if (a == LocalStateKind::Moved || b == LocalStateKind::Moved) return LocalStateKind::Moved;
  return LocalStateKind::Init;
}

}  // namespace

LocalState FlowState::get(LocalId id) const {
  const uint32_t c = id.index / kChunkSize;
  if (c >= chunks_.size() || !chunks_[c]) return LocalState{};
  const LocalStateKind kind = chunks_[c]->kinds[id.index % kChunkSize];
  if (kind != LocalStateKind::Borrowed) return LocalState{kind, 0};
  for (const auto& [local, count] : counts_) {
    if (local == id) return LocalState{kind, count};
  }
  return LocalState{kind, 0};
}

FlowState::Chunk& FlowState::writable(LocalId id) {
  VEVEZ_CHECK(id.valid(), "an invalid local id in the ownership state");
  const uint32_t c = id.index / kChunkSize;
  if (c >= chunks_.size()) chunks_.resize(size_t{c} + 1);
  std::shared_ptr<Chunk>& slot = chunks_[c];
  // A chunk no other state shares is changed in place.
  if (!slot || slot.use_count() > 1) slot = slot ? std::make_shared<Chunk>(*slot) : std::make_shared<Chunk>();
  return *slot;
}

void FlowState::set(LocalId id, LocalStateKind kind, uint32_t count) {
  Chunk& chunk = writable(id);
  chunk.kinds[id.index % kChunkSize] = kind;
  std::erase_if(counts_, [id](const auto& entry) { return entry.first == id; });
  if (kind == LocalStateKind::Borrowed) counts_.emplace_back(id, count);
}

std::optional<Span> FlowState::move_site(LocalId id) const {
  const uint32_t c = id.index / kChunkSize;
  if (c >= chunks_.size() || !chunks_[c]) return std::nullopt;
  const uint32_t k = id.index % kChunkSize;
  if (!(chunks_[c]->has_site >> k & 1)) return std::nullopt;
  return chunks_[c]->sites[k];
}

void FlowState::set_move_site(LocalId id, Span span) {
  Chunk& chunk = writable(id);
  const uint32_t k = id.index % kChunkSize;
  chunk.sites[k] = span;
  chunk.has_site |= uint64_t{1} << k;
}

void FlowState::forget_move_site(LocalId id) {
  const uint32_t c = id.index / kChunkSize;
  if (c >= chunks_.size() || !chunks_[c]) return;
  if (!(chunks_[c]->has_site >> (id.index % kChunkSize) & 1)) return;
  writable(id).has_site &= ~(uint64_t{1} << (id.index % kChunkSize));
}

bool join_into(FlowState& stored, const FlowState& incoming) {
  using Chunk = FlowState::Chunk;
  const size_t n = std::max(stored.chunks_.size(), incoming.chunks_.size());
  auto chunk_at = [](const FlowState& s, size_t c) -> const Chunk* {
    return c < s.chunks_.size() ? s.chunks_[c].get() : nullptr;
  };
  static const Chunk kEmpty{};
  bool same = true;
  for (size_t c = 0; c < n && same; ++c) {
    const Chunk* a = chunk_at(stored, c);
    const Chunk* b = chunk_at(incoming, c);
    // A shared chunk joins with itself to itself.
    if (a == b) continue;
    const Chunk& x = a ? *a : kEmpty;
    const Chunk& y = b ? *b : kEmpty;
    for (uint32_t k = 0; k < FlowState::kChunkSize && same; ++k) {
      same = join_kind(x.kinds[k], y.kinds[k]) == x.kinds[k];
    }
  }
  if (same) return false;
  // The joined state keeps move sites only for the locals that end Moved.
  std::vector<std::shared_ptr<Chunk>> joined(n);
  for (size_t c = 0; c < n; ++c) {
    const Chunk* a = chunk_at(stored, c);
    const Chunk* b = chunk_at(incoming, c);
    if (!a && !b) continue;
    const Chunk& x = a ? *a : kEmpty;
    const Chunk& y = b ? *b : kEmpty;
    uint64_t moved = 0;
    for (uint32_t k = 0; k < FlowState::kChunkSize; ++k) {
      if (join_kind(x.kinds[k], y.kinds[k]) == LocalStateKind::Moved) moved |= uint64_t{1} << k;
    }
    if (a == b && (x.has_site & ~moved) == 0) {
      joined[c] = stored.chunks_[c];
      continue;
    }
    auto out = std::make_shared<Chunk>();
    for (uint32_t k = 0; k < FlowState::kChunkSize; ++k) {
      out->kinds[k] = join_kind(x.kinds[k], y.kinds[k]);
      if (!(moved >> k & 1)) continue;
      const Chunk* from = (x.has_site >> k & 1) ? &x : (y.has_site >> k & 1) ? &y : nullptr;
      if (!from) continue;
      out->sites[k] = from->sites[k];
      out->has_site |= uint64_t{1} << k;
    }
    joined[c] = std::move(out);
  }
  stored.chunks_ = std::move(joined);
  stored.counts_.clear();
  return true;
}

bool is_owned_type(const IrType& ty) {
  switch (ty.kind) {
    case IrTypeKind::Array:
    case IrTypeKind::Struct: return true;
    case IrTypeKind::Ptr: {
      const IrType& p = ty.pointee();
      if (p.is(IrTypeKind::Void) || p.is(IrTypeKind::Fun)) return false;
      // Closures, channels and tasks are handles that every holder shares.
      return !(p.is(IrTypeKind::Struct) && (p.name == "__Closure" || p.name == "__VeskChan" || p.name == "__VeskTask"));
    }
    case IrTypeKind::I1:
    case IrTypeKind::I8:
    case IrTypeKind::I16:
    case IrTypeKind::I32:
    case IrTypeKind::I64:
    case IrTypeKind::I128:
    case IrTypeKind::U8:
    case IrTypeKind::U16:
    case IrTypeKind::U32:
    case IrTypeKind::U64:
    case IrTypeKind::U128:
    case IrTypeKind::F32:
    case IrTypeKind::F64:
    case IrTypeKind::Void:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return false;
  }
  VEVEZ_UNREACHABLE("an IR type kind outside the list");
}

void BlockVisit::report(OwnershipErrorKind kind, LocalId id, std::optional<Span> span, std::optional<Span> moved) {
  findings_.push_back(OwnershipError::make(kind, body_.name, block_.label, id, body_.locals, span, moved));
}

void BlockVisit::note_local_use(const Place& place, std::optional<Span> span) {
  if (!place.is_local()) return;
  LocalId x = place.local;
  switch (state_.get(x).kind) {
    case LocalStateKind::Uninit: report(OwnershipErrorKind::UseBeforeInit, x, span); return;
    case LocalStateKind::Moved: report(OwnershipErrorKind::UseAfterMove, x, span, state_.move_site(x)); return;
    case LocalStateKind::Init:
    case LocalStateKind::Borrowed:
    case LocalStateKind::BorrowedMut: return;
  }
}

void BlockVisit::note_operand_use(const Operand& operand, std::optional<Span> span) {
  if (operand.is_use()) note_local_use(operand.place(), span);
}

bool BlockVisit::owned(LocalId id, bool stack_arrays_owned) const {
  if (id.index >= body_.locals.size()) return false;
  if (!is_owned_type(body_.locals[id.index].ty)) return false;
  return stack_arrays_owned || !stack_arrays_.contains(id);
}

void BlockVisit::move(const Operand& operand, std::optional<Span> span, bool report_conflicts,
                      bool stack_arrays_owned) {
  if (!operand.is_use() || !operand.place().is_local()) return;
  LocalId x = operand.place().local;
  if (!owned(x, stack_arrays_owned)) return;
  std::vector<LocalId> targets{x};
  if (auto it = loaded_from_.find(x); it != loaded_from_.end() && it->second != x) targets.push_back(it->second);
  for (LocalId t : targets) {
    LocalStateKind kind = state_.get(t).kind;
    if (report_conflicts && (kind == LocalStateKind::Borrowed || kind == LocalStateKind::BorrowedMut)) {
      report(OwnershipErrorKind::BorrowConflict, t, span);
    }
    state_.set(t, LocalStateKind::Moved);
    if (span) state_.set_move_site(t, *span);
  }
}

void BlockVisit::define(const Place& place, bool forget) {
  if (!place.is_local()) return;
  state_.set(place.local, LocalStateKind::Init);
  if (forget) state_.forget_move_site(place.local);
}

LocalId BlockVisit::origin(LocalId id) const {
  auto it = loaded_from_.find(id);
  return it == loaded_from_.end() ? id : it->second;
}

bool BlockVisit::is_address_taken(LocalId id) const {
  return std::find(body_.address_taken.begin(), body_.address_taken.end(), id) != body_.address_taken.end();
}

}  // namespace vevez::ir
