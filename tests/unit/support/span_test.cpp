#include "support/span.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vevez {
namespace {

// Positions are stored in 32 bits; a wider one must saturate rather than wrap
// round to a small position that would point at unrelated text.
TEST(Span, PositionsPastTheLimitSaturate) {
  struct Case {
    uint64_t start, end;
    uint32_t want_start, want_end;
  };
  constexpr uint32_t kMax = static_cast<uint32_t>(Span::kMaxPosition);
  const Case cases[] = {
      {3, 7, 3, 7},
      {Span::kMaxPosition, Span::kMaxPosition, kMax, kMax},
      {Span::kMaxPosition - 1, Span::kMaxPosition + 1, kMax - 1, kMax},
      {uint64_t{1} << 32, (uint64_t{1} << 32) + 5, kMax, kMax},
      {UINT64_MAX, UINT64_MAX, kMax, kMax},
  };
  for (const Case& c : cases) {
    const Span s{c.start, c.end};
    EXPECT_EQ(s.start, c.want_start) << c.start;
    EXPECT_EQ(s.end, c.want_end) << c.end;
    EXPECT_LE(s.start, s.end);
  }
}

TEST(Span, MergeCoversBoth) {
  EXPECT_EQ(Span::merge(Span{4, 9}, Span{1, 5}), (Span{1, 9}));
  EXPECT_EQ(Span::merge(Span{2, 3}, Span{7, 8}), (Span{2, 8}));
  static_assert(sizeof(Span) == 8, "a span is two 32-bit positions");
}

}  // namespace
}  // namespace vevez
