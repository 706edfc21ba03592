#pragma once

#include <cstdint>

namespace vevez {

// A half-open range of source positions counted in code points, not bytes.
struct Span {
  uint64_t start = 0;
  uint64_t end = 0;

  // The smallest span covering both.
  static Span merge(Span a, Span b) {
    return Span{a.start < b.start ? a.start : b.start, a.end > b.end ? a.end : b.end};
  }
  friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace vevez
