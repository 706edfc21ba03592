#pragma once
// The per-function printing state shared by the function and instruction
// printers, and their entry points.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/body.h"
#include "ir/inst.h"
#include "ir/llvm/names.h"

namespace vevez::ir::llvm {

// Callee IR name to the function type text a variadic call must carry.
using VarargsMap = std::unordered_map<std::string, std::string>;

struct FunctionState {
  FunctionState(const Body& body, const RenameMap& renames, const VarargsMap& varargs);

  const Body& body;
  const RenameMap& renames;
  const VarargsMap& varargs;
  // Locals that receive a stack struct behind a generation header.
  std::vector<LocalId> header_slots;
  // Labels of the blocks holding a generation check: they end in "<label>__x".
  std::unordered_set<std::string> split_labels;
  // The same by block position.
  std::vector<bool> split_blocks;
  // Every "%__" temporary takes the next number; restarts in every function.
  uint32_t counter = 0;

  uint32_t take() { return counter++; }
  // The label an instruction uses for an incoming block (by id).
  std::string block_ref(BlockId id) const;
};

std::string emit_function(const Body& body, const RenameMap& renames, const VarargsMap& varargs);
std::string emit_inst(FunctionState& state, const Inst& inst);
// The same texts appended to `out`.
void write_function(std::string& out, const Body& body, const RenameMap& renames, const VarargsMap& varargs);
void write_inst(FunctionState& state, const Inst& inst, std::string& out);
// Clears the generation of every stack struct header before a return.
std::string generation_epilogue(FunctionState& state);

}  // namespace vevez::ir::llvm
