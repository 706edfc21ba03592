#pragma once
// Typed ids of one body: a block id can never index the locals. Ids are
// positions: block k of a body has id k, local k has id k.

#include <compare>
#include <cstdint>
#include <functional>

namespace vevez::ir {

inline constexpr uint32_t kInvalidIndex = UINT32_MAX;

struct LocalId {
  uint32_t index = kInvalidIndex;
  bool valid() const { return index != kInvalidIndex; }
  friend auto operator<=>(const LocalId&, const LocalId&) = default;
};

struct BlockId {
  uint32_t index = kInvalidIndex;
  bool valid() const { return index != kInvalidIndex; }
  friend auto operator<=>(const BlockId&, const BlockId&) = default;
};

}  // namespace vevez::ir

template <>
struct std::hash<vevez::ir::LocalId> {
  size_t operator()(vevez::ir::LocalId id) const noexcept { return id.index; }
};
template <>
struct std::hash<vevez::ir::BlockId> {
  size_t operator()(vevez::ir::BlockId id) const noexcept { return id.index; }
};
