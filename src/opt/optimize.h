#pragma once
// The optimiser driver: inlines across the module once, then runs the fixed
// pass pipeline over every function. At level 0 it does nothing; every other
// level gives the same IR (the level only reaches the external toolchain).

#include <cstdint>
#include <span>
#include <string_view>

#include "ir/body.h"
#include "ir/module.h"
#include "opt/sroa.h"
#include "support/result.h"

namespace vevez::opt {

enum class Stage : uint8_t {
  Prepare,  // once, before the rounds
  Round,    // every round, in order
  Final,    // once, after the rounds
};

// What a pass may read beside the body: the struct layouts, and the module
// the body belongs to (absent when a body is optimised on its own).
struct PassInput {
  const StructTable& structs;
  const ir::Module* module = nullptr;
};

struct PassRow {
  Stage stage;
  std::string_view name;
  // How much the pass changed; only the Round rows' results are read.
  uint32_t (*run)(ir::Body&, const PassInput&);
  std::string_view reason;
  // What the pass leaves for a later row and takes from an earlier one: it
  // may remove edges and leave their phi incomings behind, or it removes
  // every incoming of an edge that is gone.
  bool leaves_stale_phis = false;
  bool prunes_phis = false;
};

// The pipeline every function goes through, in order.
std::span<const PassRow> pipeline();

inline constexpr uint32_t kMaxRounds = 6;

struct BodyStats {
  uint32_t rounds = 0;
};

struct PipelineOptions {
  // Run the IR verifier after every pass; on by default in the test build.
  bool verify;
  PipelineOptions();
};

// Runs the rows over one body: the Prepare rows, rounds of the Round rows until
// one changes nothing (at most kMaxRounds), then the Final rows. With verify
// set, a pass that breaks an invariant ends the run with an error that names
// the pass and the function and holds the body's dump.
Result<BodyStats> optimize_body(ir::Body& body, const StructTable& structs, std::span<const PassRow> rows,
                                const ir::Module* module, const PipelineOptions& options = {});

// The whole optimiser over a module in place; nothing at level 0.
Result<Unit> optimize_module(ir::Module& module, uint8_t level, const PipelineOptions& options = {});

}  // namespace vevez::opt
