#pragma once
// The ownership check: reads of uninitialised or moved locals, second moves
// and conflicting borrows within a call, found by a forward dataflow over each
// function of a module. It only reads the module.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/module.h"
#include "ir/ownership_error.h"

namespace vevez::ir {

// What every function's dataflow consults about the callees of the module.
struct OwnershipContext {
  // The module's bodies and the functions of imported vesk modules.
  std::unordered_set<std::string> known_functions;
  // Argument positions lent exclusively to the callee.
  std::unordered_map<std::string, std::vector<uint64_t>> inout_params;
  // Argument positions moved into the callee.
  std::unordered_map<std::string, std::vector<uint64_t>> sink_params;
};

OwnershipContext ownership_context(const Module& module);
// Adds the module's bodies from position `functions_from` and its externs
// from `externs_from` to a context made of the ones before them: the
// context of a module that grows by its end, as ownership_context of the
// whole would make it.
void extend_context(OwnershipContext& context, const Module& module, size_t functions_from, size_t externs_from);

// One function's findings, in visit order, duplicates removed.
std::vector<OwnershipError> check_function_ownership(const Body& body, const OwnershipContext& context);

// The module's findings, function by function in module order; empty when
// the module passes.
std::vector<OwnershipError> check_ownership(const Module& module);
// The same, the functions shared among up to `threads` threads; the findings
// are the same whatever the number.
std::vector<OwnershipError> check_ownership(const Module& module, size_t threads);
// The findings of the functions at these positions, each its own list, read
// with the given context, up to `threads` at once.
std::vector<std::vector<OwnershipError>> check_functions(const Module& module, const std::vector<size_t>& positions,
                                                         const OwnershipContext& context, size_t threads);

// The checker object of the driver; it keeps nothing between checks.
class OwnershipChecker {
 public:
  std::vector<OwnershipError> check_ownership(const Module& module) const { return ir::check_ownership(module); }
};

}  // namespace vevez::ir
