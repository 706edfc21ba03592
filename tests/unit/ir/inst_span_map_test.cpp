#include "ir/inst_span_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>

namespace vevez::ir {
namespace {

InstPosition at(uint32_t block, uint32_t index) { return InstPosition{BlockId{block}, index}; }

std::map<std::pair<uint32_t, uint32_t>, Span> contents(const InstSpanMap& m) {
  std::map<std::pair<uint32_t, uint32_t>, Span> out;
  for (const auto& [key, span] : m) {
    EXPECT_TRUE(out.emplace(std::pair{key.block.index, key.index}, span).second) << "a key listed twice";
  }
  return out;
}

TEST(InstSpanMap, FindInsertAndErase) {
  InstSpanMap m;
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find(at(0, 0)), m.end());
  EXPECT_EQ(m.erase(at(0, 0)), 0u);
  m[at(0, 0)] = Span{1, 2};
  m[at(0, 1)] = Span{3, 4};
  m[at(0, 1)] = Span{5, 6};  // overwrites
  EXPECT_EQ(m.size(), 2u);
  ASSERT_NE(m.find(at(0, 1)), m.end());
  EXPECT_EQ(m.find(at(0, 1))->second, (Span{5, 6}));
  EXPECT_EQ(m[at(7, 7)], Span{});  // a missing key reads as a new zero span
  EXPECT_EQ(m.size(), 3u);
  m.erase(m.find(at(0, 0)));
  EXPECT_FALSE(m.contains(at(0, 0)));
  EXPECT_EQ(m.erase(at(7, 7)), 1u);
  EXPECT_EQ(m.size(), 1u);
  // Positions that differ only by block or only by index are distinct keys.
  m[at(1, 0)] = Span{8, 9};
  m[at(0, 1)] = Span{5, 6};
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.find(at(1, 0))->second, (Span{8, 9}));
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.begin(), m.end());
}

// Long random runs of inserts and erases, checked against an ordered map:
// erasing from the middle of a probe run must keep every later key reachable.
TEST(InstSpanMap, AgreesWithAnOrderedMapOverRandomEdits) {
  for (uint32_t seed : {1u, 2u, 3u, 42u}) {
    std::mt19937 rng(seed);
    InstSpanMap m;
    std::map<std::pair<uint32_t, uint32_t>, Span> ref;
    for (int step = 0; step < 20000; ++step) {
      const uint32_t b = rng() % 8;
      const uint32_t i = rng() % 64;
      const uint64_t v = rng();
      if (rng() % 3 == 0) {
        EXPECT_EQ(m.erase(at(b, i)), ref.erase({b, i}));
      } else {
        m[at(b, i)] = Span{v, v + 1};
        ref[{b, i}] = Span{v, v + 1};
      }
      ASSERT_EQ(m.size(), ref.size());
    }
    EXPECT_EQ(contents(m), ref) << "seed " << seed;
    for (const auto& [key, span] : ref) {
      auto it = m.find(at(key.first, key.second));
      ASSERT_NE(it, m.end());
      EXPECT_EQ(it->second, span);
    }
    InstSpanMap copy = m;
    EXPECT_EQ(copy, m);
    copy[at(100, 0)] = Span{};
    EXPECT_FALSE(copy == m);
  }
}

}  // namespace
}  // namespace vevez::ir
