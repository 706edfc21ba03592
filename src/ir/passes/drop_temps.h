#pragma once
// Owned values that no variable holds: the result of one call that is only
// read by calls that borrow it (the inner string of `a + b + c`, a string
// passed straight on, an interpolation that is printed). Each is released
// right after its last use.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/body.h"

namespace vevez::ir::passes {

// What a caller may rely on about a function of the module: a parameter not
// declared sink is only borrowed, and a result that carries a drop kind (or
// no pointer at all) is never the storage of an argument.
struct CalleeFacts {
  std::vector<uint64_t> sink_positions;
  std::optional<DropKind> returned_kind;
  bool returns_pointer = false;
  // A struct result: the pointer answered is the caller's result slot, its
  // last argument, so the other arguments are only borrowed.
  bool answers_result_slot = false;
  // Optional-scalar cell parameters only read while the function runs.
  std::vector<uint64_t> read_cell_positions;
};
using ModuleFacts = std::unordered_map<std::string, CalleeFacts>;

// owned_slots: the function's owned variable slots, which are released
// elsewhere. Returns how many drops were placed.
uint32_t drop_owned_temporaries(Body& body, const std::vector<LocalId>& owned_slots, const ModuleFacts& module);

}  // namespace vevez::ir::passes
