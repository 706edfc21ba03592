#include "ir/passes/local_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vevez::ir::passes {
namespace {

LocalId L(uint32_t i) { return LocalId{i}; }

TEST(LocalSetTest, InsertEraseAndFarIds) {
  LocalSet s;
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.insert(L(3)));
  EXPECT_FALSE(s.insert(L(3)));
  // Far past the first size, and never-seen ids beyond the end.
  EXPECT_TRUE(s.insert(L(5000)));
  EXPECT_FALSE(s.contains(L(4999)));
  EXPECT_FALSE(s.contains(L(100000)));
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(s.erase(L(3)), 1u);
  EXPECT_EQ(s.erase(L(3)), 0u);
  EXPECT_EQ(s.erase(L(100000)), 0u);
  EXPECT_FALSE(s.contains(L(3)));
  EXPECT_TRUE(s.contains(L(5000)));
  EXPECT_EQ(s.size(), 1u);
}

// The map against std::map over a run of mixed operations: an erase moves the
// last entry into the hole, which must keep every other key findable.
TEST(LocalMapTest, MatchesAnOrderedMapThroughInsertsAndErases) {
  LocalMap<std::string> m;
  std::map<uint32_t, std::string> want;
  uint32_t x = 7;
  for (int step = 0; step < 2000; ++step) {
    x = x * 1103515245u + 12345u;
    const uint32_t key = (x >> 8) % 300;
    if ((x >> 20) % 3 == 0) {
      EXPECT_EQ(m.erase(L(key)), want.erase(key)) << "step " << step;
    } else {
      const std::string value = "v" + std::to_string(step);
      const bool fresh = !want.contains(key);
      auto [it, inserted] = m.try_emplace(L(key), value);
      EXPECT_EQ(inserted, fresh);
      EXPECT_EQ(it->first, L(key));
      want.try_emplace(key, value);
    }
  }
  ASSERT_EQ(m.size(), want.size());
  for (const auto& [key, value] : want) {
    auto it = m.find(L(key));
    ASSERT_NE(it, m.end()) << key;
    EXPECT_EQ(it->second, value);
    EXPECT_EQ(m.at(L(key)), value);
  }
  size_t seen = 0;
  for (const auto& [key, value] : m) {
    EXPECT_EQ(want.at(key.index), value);
    ++seen;
  }
  EXPECT_EQ(seen, want.size());
}

TEST(LocalMapTest, IndexingMakesADefaultEntryOnce) {
  LocalMap<int> m;
  EXPECT_EQ(m[L(9)], 0);
  m[L(9)] = 4;
  ++m[L(9)];
  EXPECT_EQ(m.at(L(9)), 5);
  EXPECT_EQ(m.size(), 1u);
  EXPECT_FALSE(m.contains(L(8)));
  EXPECT_EQ(m.find(L(70000)), m.end());
}

}  // namespace
}  // namespace vevez::ir::passes
