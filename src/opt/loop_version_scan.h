#pragma once
// What loop versioning reads of a loop before it copies it: the loop's shape,
// its induction variable, the bounds checks it can drop and the proof that
// nothing in the loop changes an array or a length.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/body.h"

namespace vevez::opt::loop_version {

// Where a single-definition local is defined.
struct DefSite {
  ir::BlockId block;
  uint32_t index = 0;
};

// Facts over the whole body, computed once per change.
struct BodyFacts {
  std::vector<uint32_t> def_counts;
  std::vector<DefSite> defs;  // by local index; an invalid block when not defined once
  // Stack slots of a scalar, a pointer or a struct array reached only by their own loads,
  // stores and drops: nothing else can write them.
  std::unordered_set<uint32_t> private_slots;
  // External functions that read and write no memory of the program's.
  std::unordered_set<std::string> pure_calls;
};
BodyFacts body_facts(const ir::Body& body);

// A sum computed in `type` whose value is `[iv] + [base] + offset`: it must
// stay in its type over the loop's range so that it never wraps.
struct Sum {
  ir::IrType type;
  __int128 offset = 0;
  bool iv = false;
  bool base = false;
};

// An index `[iv] + [base] + offset`, where `base` is a value the same on every
// trip that the guard can compute before the loop (`i * n` in `i * n + j`),
// with the sums it is made of.
struct Affine {
  bool uses_iv = false;
  __int128 offset = 0;
  std::optional<ir::LocalId> base;
  std::vector<Sum> sums;
};

// Where the array a dropped check reads lives: a private slot loaded in the
// loop, the caller's variable behind an `inout` parameter loaded in the loop,
// a field of a struct parameter loaded in the loop (`self.data`), or a value
// defined before the loop.
struct ArraySource {
  bool from_slot = false;
  bool from_field = false;
  bool from_param = false;
  ir::LocalId local;  // the slot, the parameter, the struct parameter, or the value
  uint32_t field_idx = 0;
  std::string struct_name;
  friend bool operator==(const ArraySource&, const ArraySource&) = default;
};

struct DroppedCheck {
  ir::BlockId block;  // ends with the branch to pass and fail
  ir::BlockId pass;
  ArraySource array;
  ir::IrType array_ty;  // the array value's type
  Affine index;
};

struct Loop {
  ir::BlockId header;
  ir::BlockId preheader;
  ir::BlockId latch;
  ir::BlockId exit;
  std::vector<ir::BlockId> blocks;  // header first
  std::unordered_set<uint32_t> members;
  ir::LocalId iv;
  ir::Operand init;
  ir::Operand bound;
  bool inclusive = false;  // `iv <= bound`
  // The bound is of a wider type than the counter (an int against a
  // length): the counter's own step can then wrap before the bound stops it.
  bool widened = false;
  std::vector<DroppedCheck> checks;
  std::vector<ir::LocalId> defined;  // every local the loop defines
};

// The loop headed by `header` when it can be versioned with at least one
// check dropped; nothing otherwise.
std::optional<Loop> scan_loop(const ir::Body& body, const BodyFacts& facts, ir::BlockId header);

}  // namespace vevez::opt::loop_version
