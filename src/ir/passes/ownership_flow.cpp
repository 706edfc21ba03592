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

bool join_into(FlowState& stored, const FlowState& incoming) {
  const uint32_t n = static_cast<uint32_t>(std::max(stored.states.size(), incoming.states.size()));
  bool same = true;
  for (uint32_t k = 0; k < n && same; ++k) {
    const LocalStateKind now = stored.get(LocalId{k}).kind;
    same = join_kind(now, incoming.get(LocalId{k}).kind) == now;
  }
  if (same) return false;
  FlowState joined;
  joined.states.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    const LocalId id{k};
    const LocalStateKind kind = join_kind(stored.get(id).kind, incoming.get(id).kind);
    joined.states[k] = LocalState{kind, 0};
    if (kind != LocalStateKind::Moved) continue;
    if (std::optional<Span> site = stored.move_site(id)) {
      joined.set_move_site(id, *site);
    } else if (std::optional<Span> other = incoming.move_site(id)) {
      joined.set_move_site(id, *other);
    }
  }
  stored = std::move(joined);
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
