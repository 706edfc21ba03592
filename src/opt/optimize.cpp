/*
 * Holds the optimiser's pass order as a table and runs it over each function of a module after
 * inlining. The table rows carry their stage, and the driver walks the rows once per stage,
 * repeating the Round stage until a round reports no change or the cap is hit. Two flags on the
 * rows track whether phis may still name removed edges; the same rule is applied at compile time
 * to the table and at run time to tell the verifier how strict to be. An error from any step ends
 * the run.
 */
#include "opt/optimize.h"

#include <string>

#include "ir/dump.h"
#include "ir/verify.h"
#include "opt/const_fold.h"
#include "opt/copy_prop.h"
#include "opt/dce.h"
#include "opt/dead_drops.h"
#include "opt/inline.h"
#include "opt/loop_version.h"
#include "opt/mem2reg.h"
#include "opt/simplify_cfg.h"

namespace vevez::opt {
namespace {

using ir::Body;

// Within a stage, rows run in table order. The Prepare order matters: sroa turns struct fields
// into scalar slots, which mem2reg can then promote. The trailing booleans are leaves_stale_phis,
// then prunes_phis.
constexpr PassRow kPipeline[] = {
    {Stage::Prepare, "sroa", [](Body& b, const PassInput& in) -> uint32_t { return sroa(b, in.structs) ? 1 : 0; },
     "splits stack structs reached only field by field into scalar slots"},
    {Stage::Prepare, "mem2reg", [](Body& b, const PassInput&) { return mem2reg(b); },
     "turns scalar variable slots into values and phis"},
    {Stage::Round, "const_fold",
     [](Body& b, const PassInput&) {
       // Both counts go into the sum, so a round that folded only a branch still earns another
       // round.
       FoldCounts c = const_fold(b);
       return c.insts + c.branches;
     },
     "computes operations on constants and picks the arm of a constant branch", true},
    {Stage::Round, "simplify_cfg", [](Body& b, const PassInput&) -> uint32_t { return simplify_cfg(b) ? 1 : 0; },
     "drops phi incomings of edges that folding removed", false, true},
    {Stage::Round, "copy_prop", [](Body& b, const PassInput&) { return copy_prop(b); },
     "reads copied values directly, so the next round folds them"},
    {Stage::Round, "remove_unreachable_blocks", [](Body& b, const PassInput&) { return remove_unreachable_blocks(b); },
     "empties blocks no path reaches", true},
    {Stage::Round, "dce", [](Body& b, const PassInput&) { return dce(b); }, "removes values nobody reads"},
    {Stage::Round, "remove_dead_drops", [](Body& b, const PassInput&) { return remove_dead_drops(b); },
     "removes releases of slots that never hold an object"},
    // The last round may have emptied blocks; their incomings must go before printing.
    {Stage::Final, "simplify_cfg", [](Body& b, const PassInput&) -> uint32_t { return simplify_cfg(b) ? 1 : 0; },
     "drops incomings of edges the last round removed", false, true},
    {Stage::Final, "mem2reg", [](Body& b, const PassInput&) { return mem2reg(b); },
     "promotes slots that the rounds freed"},
    {Stage::Final, "copy_prop", [](Body& b, const PassInput&) { return copy_prop(b); },
     "reads through the copies that promotion made"},
    {Stage::Final, "dce", [](Body& b, const PassInput&) { return dce(b); }, "removes the copies left unread"},
    // Last, on the loops promotion and folding have made plain.
    {Stage::Final, "version_loops", [](Body& b, const PassInput& in) { return version_loops(b, in.module); },
     "runs counted loops whose indexes are proved in range without their bounds checks"},
};

// The last round may leave stale incomings; a pruning row comes after the
// last row of the rounds that leaves any, and none of the final rows after
// the final pruning leaves any, so the printer sees every phi whole.
constexpr bool phis_whole_at_the_end() {
  // Assumes the worst case, that every flagged row changes something. Here const_fold sets the
  // flag, simplify_cfg clears it, remove_unreachable_blocks sets it again and the Final
  // simplify_cfg clears it for good.
  bool stale = false;
  for (const PassRow& row : kPipeline) {
    if (row.stage == Stage::Prepare) continue;
    if (row.leaves_stale_phis) stale = true;
    if (row.prunes_phis) stale = false;
  }
  return !stale;
}
static_assert(phis_whole_at_the_end(), "a pass that may leave stale phi incomings runs after the last pruning");

#ifdef VEVEZ_VERIFY_IR
constexpr bool kVerifyIr = true;
#else
constexpr bool kVerifyIr = false;
#endif

Result<Unit> check(const Body& body, const ir::Module* module, std::string_view pass, bool stale_phis) {
  ir::VerifyOptions vo;
  // Only the match between incomings and predecessors is relaxed while stale incomings are
  // expected; the verifier still runs.
  vo.phi_incomings_match_preds = !stale_phis;
  auto verified = ir::verify_body(body, module, vo);
  if (verified) return Unit{};
  return err("the IR of function `" + body.name + "` is malformed after the optimiser pass `" + std::string(pass) +
             "`:\n" + verified.error() + "\nfunction dump:\n" + ir::dump_body(body));
}

}  // namespace

std::span<const PassRow> pipeline() { return kPipeline; }

PipelineOptions::PipelineOptions() : verify(kVerifyIr) {}

Result<BodyStats> optimize_body(Body& body, const StructTable& structs, std::span<const PassRow> rows,
                                const ir::Module* module, const PipelineOptions& options) {
  BodyStats stats;
  bool stale = false;
  auto run = [&](const PassRow& row) -> Result<uint32_t> {
    uint32_t changed = row.run(body, PassInput{structs, module});
    // A pass that changed nothing removed no edge, so it leaves the flag as it was. A pruning row
    // clears it even when it returns 0, since then it found nothing to drop.
    if (row.leaves_stale_phis && changed != 0) stale = true;
    if (row.prunes_phis) stale = false;
    // Runs after the flag update, so the pass is judged by the state it leaves behind.
    if (options.verify) {
      if (auto ok = check(body, module, row.name, stale); !ok) return Err{std::move(ok).error()};
    }
    return changed;
  };
  // A null total means the counts are not needed, as for Prepare and Final.
  auto run_stage = [&](Stage stage, uint32_t* total) -> Result<Unit> {
    for (const PassRow& row : rows) {
      if (row.stage != stage) continue;
      auto n = run(row);
      if (!n) return Err{std::move(n).error()};
      if (total) *total += *n;
    }
    return Unit{};
  };
  if (auto ok = run_stage(Stage::Prepare, nullptr); !ok) return Err{std::move(ok).error()};
  while (stats.rounds < kMaxRounds) {
    uint32_t changed = 0;
    if (auto ok = run_stage(Stage::Round, &changed); !ok) return Err{std::move(ok).error()};
    // Counted before the exit test, so the quiet round is included: changes of 5, then 0, give
    // rounds = 2.
    ++stats.rounds;
    if (changed == 0) break;
  }
  if (auto ok = run_stage(Stage::Final, nullptr); !ok) return Err{std::move(ok).error()};
  return stats;
}

Result<Unit> optimize_module(ir::Module& module, uint8_t level, const PipelineOptions& options) {
  if (level == 0) return Unit{};
  inline_functions(module);
  if (options.verify) {
    if (auto ok = ir::verify_module(module); !ok) {
      return err("the IR is malformed after the optimiser pass `inline_functions`:\n" + ok.error());
    }
  }
  // sroa reads the struct table while bodies change; inlining never changes it.
  const StructTable structs = module.structs;
  // Bodies change in place, so an error leaves earlier functions optimised and later ones only
  // inlined.
  for (Body& body : module.functions) {
    auto done = optimize_body(body, structs, pipeline(), &module, options);
    if (!done) return Err{std::move(done).error()};
  }
  return Unit{};
}

}  // namespace vevez::opt
