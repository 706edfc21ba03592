#pragma once
// The state the ownership dataflow carries through one block visit, with the
// read check and the move rule that every transfer uses.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/body.h"
#include "ir/ownership_error.h"
#include "ir/passes/ownership_check.h"
#include "ir/runtime_fns.h"
#include "support/check.h"
#include "support/span.h"

namespace vevez::ir {

enum class LocalStateKind : uint8_t {
  Uninit,       // no value on some path (also: dropped)
  Init,         // holds a value
  Moved,        // its value went away on some path
  Borrowed,     // lent shared to the call being processed
  BorrowedMut,  // lent exclusively to the call being processed
};

struct LocalState {
  LocalStateKind kind = LocalStateKind::Uninit;
  uint32_t count = 0;  // outstanding shared borrows
  friend bool operator==(const LocalState&, const LocalState&) = default;
};

// Indexed by local in chunks shared between copies: the state is copied along
// every edge and a block changes few locals, so a copy shares every chunk and
// a change copies only its own chunk. This keeps a function with many blocks
// and many locals near-linear instead of blocks times locals.
class FlowState {
 public:
  static constexpr uint32_t kChunkSize = 64;

  // A local past the end is Uninit.
  LocalState get(LocalId id) const;
  void set(LocalId id, LocalStateKind kind, uint32_t count = 0);
  // The last recorded move site; read only while the local is Moved.
  std::optional<Span> move_site(LocalId id) const;
  void set_move_site(LocalId id, Span span);
  void forget_move_site(LocalId id);
  // Every local Uninit again; the lists keep their room for the next use.
  void clear();

 private:
  struct KindChunk {
    std::array<LocalStateKind, kChunkSize> kinds{};
  };
  // Apart from the kinds: most changes define a local, few move one.
  struct SiteChunk {
    std::array<Span, kChunkSize> sites{};
    uint64_t has_site = 0;  // bit k: sites[k] holds a move site
  };
  // Null: every local of the chunk Uninit, or no move sites.
  std::vector<std::shared_ptr<KindChunk>> kinds_;
  std::vector<std::shared_ptr<SiteChunk>> sites_;
  // The counts of Borrowed locals, which exist only inside one call.
  std::vector<std::pair<LocalId, uint32_t>> counts_;

  KindChunk& writable_kinds(LocalId id);
  SiteChunk& writable_sites(LocalId id);
  friend bool join_into(FlowState& stored, const FlowState& incoming);
};

// Joins the state arriving on an edge into a block's stored entry state;
// returns whether the stored state changed.
bool join_into(FlowState& stored, const FlowState& incoming);

// Arrays, structs and pointers other than to void, functions, closures,
// channels and tasks: the values a move gives away.
bool is_owned_type(const IrType& ty);

// The load map of a visit (a local loaded through a pointer local, to that
// local) over one table that every visit of a function reuses: a map per
// visit cost an allocation per load.
class LoadMap {
 public:
  explicit LoadMap(size_t locals) : from_(locals) {}
  LoadMap() = default;
  LoadMap(const LoadMap&) = delete;
  LoadMap& operator=(const LoadMap&) = delete;
  ~LoadMap() = default;

  void set(LocalId dest, LocalId src);
  // The local `id` was loaded from, when it was.
  std::optional<LocalId> find(LocalId id) const;
  // Empties the map for the next visit.
  void clear();

 private:
  std::vector<LocalId> from_;
  std::vector<LocalId> touched_;
};

// One visit of one block: the working state and what it reports.
class BlockVisit {
 public:
  // `state` holds the block's entry state and is changed in place: the
  // caller keeps one working state for every visit, so that a visit copies
  // into lists that already have room. `loads` starts empty and is emptied
  // again when the visit ends.
  BlockVisit(const Body& body, const Block& block, const std::unordered_set<LocalId>& stack_arrays, FlowState& state,
             LoadMap& loads)
      : body_(body), block_(block), stack_arrays_(stack_arrays), state_(state), loaded_from_(loads) {}
  BlockVisit(const BlockVisit&) = delete;
  BlockVisit& operator=(const BlockVisit&) = delete;
  ~BlockVisit() { loaded_from_.clear(); }

  FlowState& state() { return state_; }
  const Body& body() const { return body_; }
  std::vector<OwnershipError>& findings() { return findings_; }

  void report(OwnershipErrorKind kind, LocalId id, std::optional<Span> span, std::optional<Span> moved = {});
  // The read check of a bare `Local` place: reports reading an uninitialised
  // or moved local; other places are not checked.
  void note_local_use(const Place& place, std::optional<Span> span);
  void note_operand_use(const Operand& operand, std::optional<Span> span);
  // The move rule: an owned plain local, and the slot it was loaded from in
  // this block, become Moved. `stack_arrays_owned` lifts the exception for
  // stack arrays (the Move instruction's form).
  void move(const Operand& operand, std::optional<Span> span, bool report_conflicts, bool stack_arrays_owned = false);
  // A destination `Local` becomes Init; `forget` drops its move site.
  void define(const Place& place, bool forget);
  void note_loaded(LocalId dest, LocalId src) { loaded_from_.set(dest, src); }
  // The slot a local was loaded from in this block, else the local itself.
  LocalId origin(LocalId id) const;
  bool is_address_taken(LocalId id) const;

 private:
  bool owned(LocalId id, bool stack_arrays_owned) const;

  const Body& body_;
  const Block& block_;
  const std::unordered_set<LocalId>& stack_arrays_;
  FlowState& state_;
  LoadMap& loaded_from_;
  std::vector<OwnershipError> findings_;
};

// Whether the callee only borrows every argument: a runtime function that
// lends them all, or one of a fixed list of names.
bool builtin_call_effect(std::string_view callee);

// What the callee's name says about its arguments, worked out once per name:
// the name lists are long, and reading them again for every call and
// argument was most of the cost of a call.
struct CalleeEffect {
  bool borrows_all = false;
  bool qualified = false;
  bool push = false;
  bool mutating = false;
  bool container = false;
  // The callee's row of the runtime table, whose effects say which arguments
  // it lends; null for every other callee.
  const RuntimeFnInfo* runtime = nullptr;
  const std::vector<uint64_t>* inout_positions = nullptr;
  const std::vector<uint64_t>* sink_positions = nullptr;
};

// The effects by callee name for the functions of one module; the names are
// the module's own, which outlives the table.
class CalleeEffects {
 public:
  const CalleeEffect& of(std::string_view callee, const OwnershipContext& context);
  void clear() { by_name_.clear(); }

 private:
  std::unordered_map<std::string_view, CalleeEffect> by_name_;
};

// The effect of a direct call on its arguments and destination.
void transfer_call(BlockVisit& visit, const Inst::Call& call, std::optional<Span> span, const OwnershipContext& context,
                   CalleeEffects& effects);

}  // namespace vevez::ir
