/*
 * Takes a loaded graph of source modules through checking, lowering, the ownership check,
 * auto-drop and optimisation. Every node has one slot in states_, where a phase leaves its result
 * or its error, and later phases pass over nodes an earlier one stopped. Checking and lowering run
 * over the nodes in parallel, while auto-drop goes through the import groups one after another,
 * handing callee facts from each group to the next. The ownership check must come before auto-drop
 * and optimisation after it. The walks at the end set the order of build steps and reports, and
 * choose the one error kind a module is reported with.
 */
#include "build/module_graph.h"

#include <algorithm>
#include <utility>

#include "build/checked_as_lowered.h"
#include "ir/passes/auto_drop.h"
#include "ir/passes/drop_globals.h"
#include "ir/passes/ownership_check.h"
#include "ir/verify.h"
#include "opt/optimize.h"
#include "support/check.h"
#include "support/components.h"
#include "support/parallel.h"
#include "support/utf8.h"

namespace vevez::build {

namespace {

bool same_facts(const ir::passes::CalleeFacts& a, const ir::passes::CalleeFacts& b) {
  return a.sink_positions == b.sink_positions && a.returned_kind == b.returned_kind &&
         a.returns_pointer == b.returns_pointer && a.read_cell_positions == b.read_cell_positions;
}

bool same_facts(const ir::passes::ModuleFacts& a, const ir::passes::ModuleFacts& b) {
  // With equal sizes, finding each name of a in b is enough; without this test, names found only
  // in b would go unnoticed.
  if (a.size() != b.size()) return false;
  for (const auto& [name, f] : a) {
    auto it = b.find(name);
    if (it == b.end() || !same_facts(f, it->second)) return false;
  }
  return true;
}

// Later modules' facts replace earlier ones of the same name.
void merge_into(ir::passes::ModuleFacts& into, const ir::passes::ModuleFacts& from) {
  for (const auto& [name, f] : from) into[name] = f;
}

// Code of a module that its importers lower themselves (a generic's instance,
// a default value) calls the module's functions by their package symbols
// (ir::module_fn_key): their facts go by those names too.
ir::passes::ModuleFacts with_package_keys(ir::passes::ModuleFacts facts, const ir::Module& module,
                                          const std::string& package) {
  for (const ir::Body& body : module.functions) {
    if (!body.exported || body.linkonce || body.name == "main") continue;
    auto f = facts.find(body.name);
    if (f == facts.end()) continue;
    ir::passes::CalleeFacts same = f->second;
    // The entry under the plain name stays beside the new one, and emplace leaves a key that is
    // already there as it was.
    facts.emplace(ir::module_fn_key(package, body.name), std::move(same));
  }
  return facts;
}

}  // namespace

// states_ takes its size from the member sources_, since the parameter has been moved from by
// then; sources_ must therefore be declared before states_.
ModuleGraph::ModuleGraph(modules::SourceGraph sources, GraphOptions options)
    : options_(std::move(options)), sources_(std::move(sources)), states_(sources_.size()) {}

ModuleGraph ModuleGraph::load(const std::filesystem::path& entry, GraphOptions options) {
  modules::LoadOptions load;
  load.read = options.read;
  load.on_read = options.on_read;
  load.threads = options.threads;
  modules::SourceGraph sources = modules::SourceGraph::load(entry, load);
  return ModuleGraph(std::move(sources), std::move(options));
}

std::string ModuleGraph::module_name(NodeId id) const { return utf8::lossy(source(id).path.stem().native()); }

// ---- phases -------------------------------------------------------------------------

const std::optional<CheckResult>& ModuleGraph::check(NodeId id) {
  ModuleState& state = states_[id];
  const modules::SourceNode& node = source(id);
  // A result is made once and kept. A node without a program or with front-end errors stays
  // without one, which lower takes as a reason to stop. Nothing locks here, so two threads must
  // not make the same node's result at the same time.
  if (!state.checked && node.program && !node.has_front_end_errors()) state.checked = check_module(sources_, id);
  return state.checked;
}

void ModuleGraph::each_module(const std::function<void(NodeId)>& phase) {
  // The phase runs for several ids at once, so it may write only to the slot of its own id.
  parallel_for(size(), options_.threads, [&](size_t id) { phase(static_cast<NodeId>(id)); });
}

void ModuleGraph::check_all() {
  each_module([this](NodeId id) { check(id); });
}

void ModuleGraph::verify(NodeId id, const char* stage) {
#ifdef VEVEZ_VERIFY_IR
  ModuleState& state = states_[id];
  // The first internal error is kept; a later stage does not overwrite it.
  if (!state.module || state.internal_error) return;
  if (auto verified = ir::verify_module(*state.module); !verified) {
    // The entry's stage is named; an imported module's file.
    state.internal_error = id == entry() ? "internal error: the IR " + std::string(stage) + " is malformed:\n"
                                         : "internal error: the IR of " + source(id).path.native() + " is malformed:\n";
    *state.internal_error += verified.error();
  }
#else
  (void)id;
  (void)stage;
#endif
}

bool ModuleGraph::lower(NodeId id) {
  ModuleState& state = states_[id];
  // A second call repeats the first answer without lowering again. Once take_module has emptied
  // the slot, that answer is false.
  if (state.lowered_tried) return state.module.has_value();
  const std::optional<CheckResult>& checked = check(id);
  if (!checked || !checked->errors.empty()) return false;
  state.lowered_tried = true;
  const modules::SourceNode& node = source(id);
  ir::LowerOptions lower_options;
  lower_options.module_name = module_name(id);
  lower_options.graph = &sources_;
  lower_options.node = id;
  lower_options.base_dir = node.dir.native();
  lower_options.platform = options_.platform;
  lower_options.test_mode = id == entry() && options_.test_mode;
  // The entry, usually the largest, lowers its functions on the threads.
  lower_options.threads = id == entry() ? options_.threads : 1;
  // An imported module's templates and defaults are read with its own check's facts.
  lower_options.facts_of = [this](NodeId other) -> const CheckFacts* {
    // When lower is called by itself, this may run the other module's check on the spot; after
    // check_all it only reads. The pointer leads into states_, which keeps its size, so it stays
    // good through the lowering.
    const std::optional<CheckResult>& other_checked = check(other);
    return other_checked ? &other_checked->facts : nullptr;
  };
  // A failed `?` in a test reports the test's file, line and column.
  if (lower_options.test_mode) {
    lower_options.source_name = utf8::lossy(node.path.native());
    lower_options.source_text = node.text();
  }
  std::optional<CheckedAsLowered> checks;
  if (options_.check_as_lowered) {
    checks.emplace(id == entry() ? options_.threads : 1);
    lower_options.on_bodies = [&checks](ir::Module& module) { checks->take(module); };
  }
  auto lowered = ir::lower_program(*node.program, checked->facts, lower_options);
  if (!lowered) {
    state.lower_error = std::move(lowered).error();
    return false;
  }
  state.module = std::move(lowered).value();
  if (checks && checks->fault()) {
    // The module stays in its slot and the result is still true, but the error makes verify,
    // drop_group and optimize pass over it.
    state.internal_error = *checks->fault();
    return true;
  }
  if (checks) {
    if (std::optional<std::vector<OwnershipError>> findings = checks->finish(*state.module)) {
      // An empty list counts as a finished check too, so check_ownership returns these findings
      // instead of reading bodies that have been emptied.
      state.ownership = std::move(*findings);
    } else {
      // A body was checked reading a callee wrongly: the module is lowered
      // whole again, and checked after.
      lower_options.on_bodies = nullptr;
      lowered = ir::lower_program(*node.program, checked->facts, lower_options);
      VEVEZ_CHECK(static_cast<bool>(lowered), "a module lowers the same way twice");
      state.module = std::move(lowered).value();
    }
  }
  verify(id, "after lowering");
  return true;
}

void ModuleGraph::lower_all() {
  // A module's lowering reads the facts of the modules whose templates and
  // defaults it lowers: every check is done before any lowering starts, so
  // that the lowerings only read what the checks made.
  check_all();
  each_module([this](NodeId id) { lower(id); });
}

const std::vector<OwnershipError>& ModuleGraph::check_ownership(NodeId id) {
  ModuleState& state = states_[id];
  if (!state.ownership) {
    VEVEZ_CHECK(state.module && !state.dropped, "the ownership check reads a module before its auto-drop");
    state.ownership = ir::check_ownership(*state.module, options_.threads);
  }
  return *state.ownership;
}

void ModuleGraph::check_ownership_all() {
  lower_all();
  // The entry, usually the largest, shares its functions among the threads;
  // the other modules share the threads among themselves.
  if (states_[entry()].module) check_ownership(entry());
  each_module([this](NodeId id) {
    ModuleState& state = states_[id];
    if (state.module && !state.ownership && !state.dropped) state.ownership = ir::check_ownership(*state.module);
  });
}

bool ModuleGraph::program_threads() {
  if (!program_threads_) {
    lower_all();
    bool threads = false;
    for (NodeId id = 0; id < size(); ++id) {
      if (states_[id].module) threads = threads || ir::passes::starts_threads(*states_[id].module);
    }
    // The answer is kept, so modules dropped, optimised or taken later do not change it.
    program_threads_ = threads;
  }
  return *program_threads_;
}

void ModuleGraph::drop_group(const std::vector<NodeId>& group, ir::passes::ModuleFacts& known, bool threads) {
  std::vector<NodeId> members;
  for (NodeId id : group) {
    if (states_[id].module && !states_[id].internal_error) members.push_back(id);
  }
  const auto keep_aliased = [&](NodeId id) { return id == entry() && options_.keep_aliased; };
  const auto package_of = [&](NodeId id) { return ir::sanitize_module_name(source(id).path); };
  // In a cycle each member calls functions of the others, whose facts depend
  // on its own: they are settled first on copies, round by round, until no
  // round changes them (each round settles at least one more function).
  ir::passes::ModuleFacts cycle;
  if (members.size() > 1) {
    size_t functions = 0;
    for (NodeId id : members) functions += states_[id].module->functions.size();
    // The bound ends the loop even if the facts never settle. Two members with 3 and 2 functions
    // give functions = 5, so rounds 0 to 6, seven at most; the last round's facts are then used as
    // they are.
    for (size_t round = 0; round <= functions + 1; ++round) {
      ir::passes::ModuleFacts next;
      for (NodeId id : members) {
        ir::passes::ModuleFacts seen = known;
        merge_into(seen, cycle);
        // Later merges win, so a member sees the newest facts there are. With members A and B, B
        // in round 1 reads A's facts from round 1 and its own from round 0.
        merge_into(seen, next);
        // The pass changes the module it is given, so each round starts from a fresh copy and the
        // real module goes through it once, below.
        ir::Module copy = *states_[id].module;
        auto facts = ir::passes::auto_drop_module(copy, keep_aliased(id), seen, false);
        // A member whose pass fails adds no facts in this round; an error is recorded only by the
        // final pass on the module itself.
        if (facts) merge_into(next, with_package_keys(std::move(*facts), copy, package_of(id)));
      }
      const bool settled = same_facts(next, cycle);
      cycle = std::move(next);
      if (settled) break;
    }
  }
  ir::passes::ModuleFacts group_facts;
  for (NodeId id : members) {
    ModuleState& state = states_[id];
    ir::passes::ModuleFacts seen = known;
    merge_into(seen, cycle);
    auto facts = ir::passes::auto_drop_module(*state.module, keep_aliased(id), seen, threads);
    // Set before the outcome is looked at, so that a module whose pass failed halfway is not given
    // to the ownership check either.
    state.dropped = true;
    if (!facts) {
      state.internal_error = facts.error();
      continue;
    }
    verify(id, "after the auto-drop pass");
    // The facts are copied here because the next line moves them into the slot, which keeps them
    // without the package names.
    merge_into(group_facts, with_package_keys(*facts, *state.module, package_of(id)));
    state.facts = std::move(facts).value();
  }
  // For a cycle the settled facts are passed on, those the members were themselves dropped with; a
  // single module passes on the facts of its one pass.
  merge_into(known, members.size() > 1 ? cycle : group_facts);
}

void ModuleGraph::auto_drop_all() {
  if (dropped_all_) return;
  dropped_all_ = true;
  const bool threads = program_threads();
  ir::passes::ModuleFacts known;
  // Groups come with dependencies first, so known already holds the facts of a group's imports
  // when its turn comes. This order is why the groups are not run in parallel.
  for (const std::vector<NodeId>& group : dependency_groups()) drop_group(group, known, threads);
}

void ModuleGraph::optimize(NodeId id, uint8_t level) {
  ModuleState& state = states_[id];
  // A module is optimised at most once: after level 1, a call with level 2 does nothing. Level 0
  // leaves no mark, so a higher level can still follow it.
  if (level == 0 || state.optimized_level != 0 || !state.module || state.internal_error) return;
  VEVEZ_CHECK(state.dropped, "the optimiser runs after the auto-drop pass");
  state.optimized_level = level;
  if (auto optimized = opt::optimize_module(*state.module, level); !optimized) {
    state.internal_error = "internal error: " + optimized.error();
  }
}

std::optional<ir::Module> ModuleGraph::take_module(NodeId id) {
  std::optional<ir::Module> module = std::move(states_[id].module);
  // Moving from an optional leaves it holding a moved-from module; the reset makes later phases
  // see that there is none.
  states_[id].module.reset();
  return module;
}

std::vector<CheckResult> ModuleGraph::take_check_results() {
  std::vector<CheckResult> out;
  // Room for all first: a result's move may throw, so growing the vector
  // would copy every result taken so far.
  out.reserve(states_.size());
  for (ModuleState& state : states_) {
    if (state.checked) out.push_back(std::move(*state.checked));
    // From here error_of finds no check errors for this module, and check would run again, so
    // errors must be read before the results are taken.
    state.checked.reset();
  }
  return out;
}

std::vector<ir::Module> ModuleGraph::take_modules() {
  std::vector<ir::Module> out;
  out.reserve(states_.size());
  for (NodeId id = 0; id < size(); ++id) {
    if (std::optional<ir::Module> module = take_module(id)) out.push_back(std::move(*module));
  }
  return out;
}

// ---- walks --------------------------------------------------------------------------

std::vector<BuildStep> ModuleGraph::build_steps() const {
  std::vector<BuildStep> steps;
  std::vector<bool> seen(size(), false);
  // Marking the entry keeps an import cycle that leads back to it from listing it as a step.
  seen[entry()] = true;
  std::vector<NodeId> work{entry()};
  while (!work.empty()) {
    // The last module added is walked first. If the entry imports A and then B, the steps are A,
    // B, then what B refers to, then what A refers to.
    const NodeId at = work.back();
    work.pop_back();
    const modules::SourceNode& node = source(at);
    for (const modules::Reference& ref : node.references) {
      if (ref.kind == modules::Reference::Kind::Link) {
        // Link steps are not merged: two references give two steps. The pointer leads into
        // sources_, so a step must not outlive the graph.
        steps.push_back(BuildStep{BuildStep::Kind::Link, at, nullptr, &node.links[ref.index]});
        continue;
      }
      const modules::ImportEdge& edge = node.imports[ref.index];
      if (!edge.target || seen[*edge.target]) continue;
      seen[*edge.target] = true;
      steps.push_back(BuildStep{BuildStep::Kind::Module, *edge.target, &edge, nullptr});
      work.push_back(*edge.target);
    }
  }
  return steps;
}

std::vector<NodeId> ModuleGraph::report_order() const {
  std::vector<NodeId> order{entry()};
  for (const BuildStep& step : build_steps()) {
    if (step.kind == BuildStep::Kind::Module) order.push_back(step.node);
  }
  return order;
}

// Components of the import graph from the entry, dependencies first; edges
// are followed in item order.
std::vector<std::vector<NodeId>> ModuleGraph::dependency_groups() const {
  std::vector<std::vector<NodeId>> next(size());
  for (NodeId id = 0; id < size(); ++id) {
    for (const modules::ImportEdge& edge : source(id).imports) {
      if (edge.target) next[id].push_back(*edge.target);
    }
  }
  const NodeId root = entry();
  // The entry is the only root, so modules it does not reach are in no group.
  return components::strongly_connected(next, std::span<const NodeId>(&root, 1));
}

// Reads only what the phases have stored and runs none of them. The tests follow phase order and
// the first match wins, so a module with both lexical and parse errors is reported as Lex, and
// ownership findings come before an internal error.
std::optional<ModuleError::Kind> ModuleGraph::error_of(NodeId id) const {
  using Kind = ModuleError::Kind;
  const modules::SourceNode& node = source(id);
  const ModuleState& state = states_[id];
  // An entry that is not a file is not called missing; it goes on to the tests below.
  if (id != entry() && !node.is_file) return Kind::Missing;
  if (node.read_error) return Kind::Unreadable;
  if (node.parsed && !node.parsed->lex_errors.empty()) return Kind::Lex;
  if (node.parsed && !node.parsed->parse_errors.empty()) return Kind::Parse;
  if (state.checked && !state.checked->errors.empty()) return Kind::Check;
  if (state.lower_error) return Kind::Lower;
  if (state.ownership && !state.ownership->empty()) return Kind::Ownership;
  if (state.internal_error) return Kind::Internal;
  return std::nullopt;
}

std::vector<ModuleError> ModuleGraph::errors() const {
  std::vector<ModuleError> out;
  for (NodeId id : report_order()) {
    if (auto kind = error_of(id)) out.push_back(ModuleError{id, *kind});
  }
  return out;
}

}  // namespace vevez::build
