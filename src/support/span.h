#pragma once

#include <cstdint>
#include <limits>

namespace vevez {

// A half-open range of source positions counted in code points, not bytes.
// Positions are 32 bits wide: the tree, the tokens and the IR's span tables
// hold one per node, and no source the driver reads comes near 4 Gi characters
// (file reading refuses anything above 1 GiB).
struct Span {
  uint32_t start = 0;
  uint32_t end = 0;

  static constexpr uint64_t kMaxPosition = std::numeric_limits<uint32_t>::max();

  constexpr Span() = default;
  // A position past kMaxPosition (only text handed over in memory can reach
  // one) saturates, so a span never wraps round to the front of the source.
  constexpr Span(uint64_t s, uint64_t e) : start(clamp(s)), end(clamp(e)) {}

  // The smallest span covering both.
  static constexpr Span merge(Span a, Span b) {
    return Span{a.start < b.start ? a.start : b.start, a.end > b.end ? a.end : b.end};
  }
  friend bool operator==(const Span&, const Span&) = default;

 private:
  static constexpr uint32_t clamp(uint64_t p) {
    return p > kMaxPosition ? static_cast<uint32_t>(kMaxPosition) : static_cast<uint32_t>(p);
  }
};
static_assert(sizeof(Span) == 8);

}  // namespace vevez
