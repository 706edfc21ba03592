/*
 * Keeps the ownership state of each local and applies reads, moves and definitions to it while one
 * block is visited. A BlockVisit changes a FlowState in place and collects what it finds wrong;
 * join_into merges such a state into the stored entry state of another block. Copies of a
 * FlowState share their chunks, so every write goes through writable_chunk, which first detaches a
 * chunk that another state holds. The LoadMap links a loaded local to the slot it came from, so
 * that moving the local also moves the slot, and it must be empty when a visit starts.
 */
#include "ir/passes/ownership_flow.h"

#include <algorithm>

#include "support/check.h"

namespace vevez::ir {

namespace {

// Uninitialised on some path beats everything, then moved on some path.
LocalStateKind join_kind(LocalStateKind a, LocalStateKind b) {
  if (a == LocalStateKind::Uninit || b == LocalStateKind::Uninit) return LocalStateKind::Uninit;
  if (a == LocalStateKind::Moved || b == LocalStateKind::Moved) return LocalStateKind::Moved;
  // Both borrow kinds fall through to here, so a borrow joined with Init or with another borrow
  // gives Init.
  return LocalStateKind::Init;
}

// Whether joining y into x leaves every kind of x as it is: x holds Uninit,
// or x holds Moved and y holds a value, or both hold Init (a borrow never
// joins to itself). Without branches, so the whole chunk is compared at once.
using KindRow = std::array<LocalStateKind, FlowState::kChunkSize>;
bool joins_to_itself(const KindRow& x, const KindRow& y) {
  constexpr auto kUninit = static_cast<uint8_t>(LocalStateKind::Uninit);
  constexpr auto kInit = static_cast<uint8_t>(LocalStateKind::Init);
  constexpr auto kMoved = static_cast<uint8_t>(LocalStateKind::Moved);
  // The test a > kMoved below stands for "either borrow kind", which holds only with this
  // numbering.
  static_assert(kUninit == 0 && kInit == 1 && kMoved == 2, "the borrow kinds follow the three kinds of a value");
  uint8_t changes = 0;
  for (uint32_t k = 0; k < FlowState::kChunkSize; ++k) {
    const auto a = static_cast<uint8_t>(x[k]);
    const auto b = static_cast<uint8_t>(y[k]);
    // Nonzero when the join would alter a. With a = Init (1) and b = Moved (2) the last term gives
    // 1; with a = Moved and b = Init every term is 0, because Moved already wins.
    changes |= static_cast<uint8_t>((a != kUninit) & ((b == kUninit) | (a > kMoved) | ((a == kInit) & (b == kMoved))));
  }
  return changes == 0;
}

}  // namespace

namespace {

// A chunk no other state shares is changed in place; a shared one is copied
// first.
template <class Chunk>
Chunk& writable_chunk(std::vector<std::shared_ptr<Chunk>>& chunks, LocalId id) {
  VEVEZ_CHECK(id.valid(), "an invalid local id in the ownership state");
  const uint32_t c = id.index / FlowState::kChunkSize;
  // New slots are null, which readers take as all Uninit or no move sites. The sum is done in
  // size_t so that it cannot wrap in 32 bits.
  if (c >= chunks.size()) chunks.resize(size_t{c} + 1);
  std::shared_ptr<Chunk>& slot = chunks[c];
  if (!slot) {
    slot = std::make_shared<Chunk>();
  } else if (slot.use_count() > 1) {
    // The other holders keep the old chunk, so their states do not see the coming write.
    slot = std::make_shared<Chunk>(*slot);
  }
  return *slot;
}

// Gives null both for a chunk past the end and for an empty slot, so callers have one absent case
// to handle.
template <class Chunk>
const Chunk* chunk_at(const std::vector<std::shared_ptr<Chunk>>& chunks, size_t c) {
  return c < chunks.size() ? chunks[c].get() : nullptr;
}

}  // namespace

FlowState::KindChunk& FlowState::writable_kinds(LocalId id) { return writable_chunk(kinds_, id); }
FlowState::SiteChunk& FlowState::writable_sites(LocalId id) { return writable_chunk(sites_, id); }

// Local 150 lives in chunk 150 / 64 = 2 at position 150 % 64 = 22.
LocalState FlowState::get(LocalId id) const {
  const KindChunk* chunk = chunk_at(kinds_, id.index / kChunkSize);
  if (!chunk) return LocalState{};
  const LocalStateKind kind = chunk->kinds[id.index % kChunkSize];
  // Only a shared borrow has a count, so the other kinds skip the search.
  if (kind != LocalStateKind::Borrowed) return LocalState{kind, 0};
  for (const auto& [local, count] : counts_) {
    if (local == id) return LocalState{kind, count};
  }
  return LocalState{kind, 0};
}

void FlowState::set(LocalId id, LocalStateKind kind, uint32_t count) {
  const KindChunk* now = chunk_at(kinds_, id.index / kChunkSize);
  // Setting what is there already copies nothing.
  const bool same = now ? now->kinds[id.index % kChunkSize] == kind : kind == LocalStateKind::Uninit;
  if (!same) writable_kinds(id).kinds[id.index % kChunkSize] = kind;
  // The old count goes before a new one is added, so a local has at most one entry and loses it
  // when it stops being Borrowed. Move sites are left alone here.
  if (!counts_.empty()) std::erase_if(counts_, [id](const auto& entry) { return entry.first == id; });
  if (kind == LocalStateKind::Borrowed) counts_.emplace_back(id, count);
}

std::optional<Span> FlowState::move_site(LocalId id) const {
  const SiteChunk* chunk = chunk_at(sites_, id.index / kChunkSize);
  const uint32_t k = id.index % kChunkSize;
  // The bit decides, not the span: sites[k] may still hold the span of a forgotten move.
  if (!chunk || !(chunk->has_site >> k & 1)) return std::nullopt;
  return chunk->sites[k];
}

void FlowState::set_move_site(LocalId id, Span span) {
  SiteChunk& chunk = writable_sites(id);
  const uint32_t k = id.index % kChunkSize;
  chunk.sites[k] = span;
  chunk.has_site |= uint64_t{1} << k;
}

void FlowState::forget_move_site(LocalId id) {
  const SiteChunk* chunk = chunk_at(sites_, id.index / kChunkSize);
  const uint32_t k = id.index % kChunkSize;
  // Leaving early avoids copying a shared chunk just to clear a bit that is already clear.
  if (!chunk || !(chunk->has_site >> k & 1)) return;
  writable_sites(id).has_site &= ~(uint64_t{1} << k);
}

void FlowState::clear() {
  kinds_.clear();
  sites_.clear();
  counts_.clear();
}

// Works in two passes: the first only compares, the second rebuilds. Missing chunks count as
// Uninit, which wins every join, so joining into an empty stored state changes nothing and returns
// false.
bool join_into(FlowState& stored, const FlowState& incoming) {
  using KindChunk = FlowState::KindChunk;
  using SiteChunk = FlowState::SiteChunk;
  constexpr uint32_t kSize = FlowState::kChunkSize;
  static const KindChunk kUninit{};
  static const SiteChunk kNoSites{};
  // The longer list counts. If stored has local 70 as Init and incoming has only chunk 0, local 70
  // must still become Uninit.
  const size_t n = std::max(stored.kinds_.size(), incoming.kinds_.size());
  bool same = true;
  for (size_t c = 0; c < n && same; ++c) {
    const KindChunk* a = chunk_at(stored.kinds_, c);
    const KindChunk* b = chunk_at(incoming.kinds_, c);
    // A shared chunk joins with itself to itself.
    if (a == b) continue;
    same = joins_to_itself((a ? *a : kUninit).kinds, (b ? *b : kUninit).kinds);
  }
  // This has to come before the resizing below. When the kinds agree, the stored move sites stay
  // even if incoming recorded different ones.
  if (same) return false;
  // The joined state keeps move sites only for the locals that end Moved.
  // It is built in place: a chunk only this state holds is overwritten, a
  // shared one is replaced.
  stored.kinds_.resize(n);
  stored.sites_.resize(n);
  for (size_t c = 0; c < n; ++c) {
    std::shared_ptr<KindChunk>& slot = stored.kinds_[c];
    const KindChunk* b = chunk_at(incoming.kinds_, c);
    if (!slot && !b) {
      stored.sites_[c].reset();
      continue;
    }
    uint64_t moved = 0;
    // When both states share the chunk its kinds are already joined, and only the move sites need
    // work.
    if (slot.get() != b) {
      const KindChunk& y = b ? *b : kUninit;
      if (!slot || slot.use_count() > 1) {
        const KindChunk& x = slot ? *slot : kUninit;
        auto out = std::make_shared<KindChunk>();
        for (uint32_t k = 0; k < kSize; ++k) out->kinds[k] = join_kind(x.kinds[k], y.kinds[k]);
        slot = std::move(out);
      } else {
        for (uint32_t k = 0; k < kSize; ++k) slot->kinds[k] = join_kind(slot->kinds[k], y.kinds[k]);
      }
    }
    // Bit k of the mask is set for a local that ends Moved; local 67 is bit 3 of chunk 1.
    for (uint32_t k = 0; k < kSize; ++k) {
      if (slot->kinds[k] == LocalStateKind::Moved) moved |= uint64_t{1} << k;
    }
    std::shared_ptr<SiteChunk>& site_slot = stored.sites_[c];
    if (moved == 0) {
      site_slot.reset();
      continue;
    }
    const SiteChunk* sa = site_slot.get();
    const SiteChunk* sb = chunk_at(incoming.sites_, c);
    const SiteChunk& x = sa ? *sa : kNoSites;
    const SiteChunk& y = sb ? *sb : kNoSites;
    // The stored sites can stay when incoming adds none and no bit lies outside the mask. With
    // has_site 0b101 and moved 0b100, bit 0 is left over and the chunk is rebuilt.
    if (sa && (sa == sb || (sb == nullptr)) && (x.has_site & ~moved) == 0) continue;
    // Built aside because x may refer to the very chunk that is overwritten at the end.
    SiteChunk out;
    for (uint32_t k = 0; k < kSize; ++k) {
      if (!(moved >> k & 1)) continue;
      // The stored site wins over the incoming one, so a site already recorded for a local that
      // ends Moved does not change as more edges arrive.
      const SiteChunk* from = (x.has_site >> k & 1) ? &x : (y.has_site >> k & 1) ? &y : nullptr;
      // A local can be Moved without a site, since move records one only when it is given a span.
      if (!from) continue;
      out.sites[k] = from->sites[k];
      out.has_site |= uint64_t{1} << k;
    }
    if (out.has_site == 0) {
      site_slot.reset();
    } else if (site_slot && site_slot.use_count() == 1) {
      *site_slot = out;
    } else {
      site_slot = std::make_shared<SiteChunk>(out);
    }
  }
  stored.counts_.clear();
  return true;
}

bool is_owned_type(const IrType& ty) {
  switch (ty.kind) {
    case IrTypeKind::Array:
    case IrTypeKind::Struct: return true;
    case IrTypeKind::Ptr: {
      const IrType& p = ty.pointee();
      // These pointers give nothing away when moved. A pointer to an array, an integer or another
      // pointer does count as owned.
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
  // The switch has no default, so compilers that warn about unhandled enumerators point here when
  // a kind is added.
  VEVEZ_UNREACHABLE("an IR type kind outside the list");
}

void BlockVisit::report(OwnershipErrorKind kind, LocalId id, std::optional<Span> span, std::optional<Span> moved) {
  OwnershipError e = OwnershipError::make(kind, body_.name, block_.label, id, body_.locals, span, moved);
  // A temporary that a declared variable took over is shown by that name.
  if (id.index >= body_.locals.size() || !body_.locals[id.index].name) {
    // There is no break, so if a local is listed twice the later name is used.
    for (const auto& [local, name] : body_.taken_over_names) {
      if (local == id) e.variable = name;
    }
  }
  findings_.push_back(std::move(e));
}

void BlockVisit::note_local_use(const Place& place, std::optional<Span> span) {
  if (!place.is_local()) return;
  LocalId x = place.local;
  // Reporting does not change the state, so each further read of the same local is reported again.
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
  // The range check comes first because the next line indexes the locals.
  if (id.index >= body_.locals.size()) return false;
  if (!is_owned_type(body_.locals[id.index].ty)) return false;
  return stack_arrays_owned || !stack_arrays_.contains(id);
}

void BlockVisit::move(const Operand& operand, std::optional<Span> span, bool report_conflicts,
                      bool stack_arrays_owned) {
  if (!operand.is_use() || !operand.place().is_local()) return;
  LocalId x = operand.place().local;
  // Ownership is asked of the operand's local only; the slot it was loaded from then follows
  // without a test of its own.
  if (!owned(x, stack_arrays_owned)) return;
  std::array<LocalId, 2> targets{x, x};
  size_t count = 1;
  // If local 7 was loaded from local 3, the targets are {7, 3} and both become Moved with the same
  // span.
  if (std::optional<LocalId> from = loaded_from_.find(x); from && *from != x) targets[count++] = *from;
  for (size_t k = 0; k < count; ++k) {
    const LocalId t = targets[k];
    LocalStateKind kind = state_.get(t).kind;
    // Checked before set overwrites the borrow kind. The local becomes Moved even after a
    // conflict.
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

// Follows one load only: if a was loaded from b and b from c, the origin of a is b.
LocalId BlockVisit::origin(LocalId id) const { return loaded_from_.find(id).value_or(id); }

void LoadMap::set(LocalId dest, LocalId src) {
  VEVEZ_CHECK(dest.valid() && src.valid(), "an invalid local id in the load map");
  if (dest.index >= from_.size()) from_.resize(size_t{dest.index} + 1);
  // Only the first load into dest is noted, so a repeated load adds no second entry. This relies
  // on src being valid, as an invalid entry means "not loaded".
  if (!from_[dest.index].valid()) touched_.push_back(dest);
  from_[dest.index] = src;
}

std::optional<LocalId> LoadMap::find(LocalId id) const {
  if (id.index >= from_.size() || !from_[id.index].valid()) return std::nullopt;
  return from_[id.index];
}

void LoadMap::clear() {
  // Resets only the entries that were set, so the cost follows the loads of the block and not the
  // locals of the function.
  for (LocalId t : touched_) from_[t.index] = LocalId{};
  touched_.clear();
}

bool BlockVisit::is_address_taken(LocalId id) const {
  return std::find(body_.address_taken.begin(), body_.address_taken.end(), id) != body_.address_taken.end();
}

}  // namespace vevez::ir
