#pragma once
// The ownership check of a module run while the module is lowered, for a
// `check` that reads nothing else of its IR: each body is checked once every
// function it calls has a body, and then emptied, so that a large module's IR
// is never held whole.
//
//   CheckedAsLowered checks(threads);
//   lower_options.on_bodies = [&](ir::Module& m) { checks.take(m); };
//   ... lower ...
//   std::optional<std::vector<OwnershipError>> findings = checks.finish(module);
// An emptied body keeps its name and id, and none of its parameters.
//
// The findings are the ones ir::check_ownership makes of the whole module.
// A body read a callee as no function of the module when no body had that
// name yet: should one appear later (or a second body of a name already
// read), the earlier reading may have been wrong, and finish gives nothing:
// the caller lowers and checks the module whole again.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/module.h"
#include "ir/ownership_error.h"
#include "ir/passes/ownership_check.h"

namespace vevez::build {

class CheckedAsLowered {
 public:
  explicit CheckedAsLowered(size_t threads) : threads_(threads) {}

  // The bodies made since the last call: those whose callees are all known
  // are checked and emptied.
  void take(ir::Module& module);
  // The whole module's findings, function by function in module order, once
  // it is lowered; nothing when a callee was read wrongly (see above).
  std::optional<std::vector<OwnershipError>> finish(ir::Module& module);
  // What the verifier found wrong with a body before it was emptied (the
  // test build's check of the IR after lowering).
  const std::optional<std::string>& fault() const { return fault_; }

 private:
  // Takes in the module's new bodies and externs; the positions of the
  // bodies ready to be checked.
  std::vector<size_t> take_new(const ir::Module& module);
  void check_positions(const ir::Module& module, const std::vector<size_t>& positions);

  size_t threads_;
  ir::OwnershipContext context_;
  size_t functions_seen_ = 0;
  size_t externs_seen_ = 0;
  std::unordered_set<std::string> plain_externs_;
  // By body position: its findings, whether it was checked, and how many of
  // its callees have no body yet.
  std::vector<std::vector<OwnershipError>> findings_;
  std::vector<bool> checked_;
  std::vector<uint32_t> waits_;
  // Callee name -> the bodies waiting for a body of that name.
  std::unordered_map<std::string, std::vector<size_t>> waiting_;
  // Callees read as no function of the module when a body was checked.
  std::unordered_set<std::string> read_as_none_;
  bool misread_ = false;
  std::optional<std::string> fault_;
};

}  // namespace vevez::build
