// Function bodies lowered side by side. Each is lowered against the tables as
// they stand before the round, and the bodies are then placed in order; a
// body whose lowering would write the tables is lowered again on its own in
// its place, and the bodies after it in the round are lowered anew. The module
// is thus the one the lowering one body after another makes.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "ir/lower/fn_lowerer.h"
#include "support/parallel.h"

namespace vevez::ir {

namespace {

// Rounds of bodies lowered side by side, per thread: a round grows while no
// body writes, up to the largest; a write early in a round makes the bodies
// after it be lowered on their own for a while (programs where many bodies
// write gain nothing from rounds whose results are thrown away).
constexpr size_t kFirstRoundPerThread = 4;
constexpr size_t kLargestRoundPerThread = 64;
// Bodies made between two reports to on_bodies, at least.
constexpr size_t kBodiesPerReport = 256;

}  // namespace

void ModuleLowerer::refuse_if_shared() const {
  if (shared_) throw SharedWrite{};
}

void ModuleLowerer::note_write() {
  refuse_if_shared();
  ++writes_;
}

void ModuleLowerer::set_shared(bool shared) {
  shared_ = shared;
  facts.set_shared(shared);
}

std::optional<ModuleLowerer::SharedLowering> ModuleLowerer::lower_function_shared(const FnSource& source) {
  if (source.asm_body && source.asm_body->has_value()) return std::nullopt;
  try {
    IrType declared = bound_annotation_type(*source.ret);
    const std::string symbol = source.receiver.empty() ? fn_symbol(source.name) : source.name;
    IrType body_ret = declared.is(IrTypeKind::Struct) ? IrType::ptr(declared) : declared;
    // The id is given when the body is placed.
    FnLowerer f(*this, 0, symbol, body_ret, source.is_async);
    f.lower_body(source, declared);
    if (!f.take_pending_bodies().empty()) return std::nullopt;
    Body body = std::move(f).take_body();
    finish_body(body, source);
    return SharedLowering{std::move(body), std::move(declared)};
  } catch (const SharedWrite&) {
    return std::nullopt;
  }
}

void ModuleLowerer::place_function(const FnSource& source, SharedLowering lowered) {
  if (has_function(lowered.body.name)) return;
  lowered.body.id = module.next_fn_id++;
  module.functions.push_back(std::move(lowered.body));
  if (source.receiver.empty()) {
    fn_ret_types[source.name] = std::move(lowered.declared);
  } else {
    method_ret_types[source.name] = std::move(lowered.declared);
  }
}

void ModuleLowerer::tell_bodies(bool now) {
  if (!on_bodies || (!now && module.functions.size() < body_boxes.size() + kBodiesPerReport)) return;
  read_body_boxes();
  on_bodies(module);
}

void ModuleLowerer::lower_functions(const std::vector<FnSource>& sources) {
  const bool side_by_side = threads > 1 && sources.size() > 1 && type_bindings.empty();
  const size_t first_round = threads * kFirstRoundPerThread;
  size_t round = first_round;
  // Bodies to lower on their own before the next round.
  size_t alone = side_by_side ? 0 : sources.size();
  std::vector<std::optional<SharedLowering>> lowered;
  for (size_t next = 0; next < sources.size();) {
    if (alone > 0) {
      lower_function(sources[next++]);
      if (failed()) return;
      --alone;
      tell_bodies(false);
      continue;
    }
    const size_t begin = next;
    const size_t end = std::min(sources.size(), begin + round);
    lowered.clear();
    lowered.resize(end - begin);
    set_shared(true);
    try {
      parallel_for(end - begin, threads, [&](size_t i) { lowered[i] = lower_function_shared(sources[begin + i]); });
    } catch (...) {
      set_shared(false);
      throw;
    }
    set_shared(false);
    // Placed in order up to the first body that writes; the round's later
    // bodies read the tables as they were before it, and are lowered anew.
    const uint64_t writes = writes_;
    while (next < end && writes_ == writes) {
      std::optional<SharedLowering>& body = lowered[next - begin];
      if (body) {
        place_function(sources[next], std::move(*body));
      } else {
        lower_function(sources[next]);
        if (failed()) return;
      }
      body.reset();
      ++next;
    }
    tell_bodies(false);
    if (writes_ == writes) {
      round = std::min(2 * round, threads * kLargestRoundPerThread);
    } else {
      const size_t placed = next - begin;
      if (placed <= threads) alone = first_round;
      round = std::max(first_round, 2 * placed);
    }
  }
  tell_bodies(true);
}

}  // namespace vevez::ir
