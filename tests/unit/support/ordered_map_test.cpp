#include "support/ordered_map.h"

#include <gtest/gtest.h>

#include <string>

namespace vevez {
namespace {

// Sizes on both sides of the point where the hash index starts, and across
// several of its growths.
TEST(OrderedMap, FindsEveryKeyInInsertionOrderAtAnySize) {
  for (size_t n :
       {size_t{0}, size_t{1}, OrderedMap<int>::kIndexFrom - 1, OrderedMap<int>::kIndexFrom, size_t{17}, size_t{1000}}) {
    OrderedMap<int> map;
    OrderedSet set;
    for (size_t i = 0; i < n; ++i) {
      // Keys that share long prefixes and lengths, so probes meet near misses.
      const std::string key = "name_" + std::to_string((i * 7919) % 1009);
      ASSERT_TRUE(map.try_insert(key, static_cast<int>(i))) << key;
      ASSERT_FALSE(map.try_insert(key, -1)) << key;
      ASSERT_TRUE(set.insert(key));
      ASSERT_FALSE(set.insert(key));
    }
    ASSERT_EQ(map.size(), n);
    size_t i = 0;
    for (const auto& [key, value] : map) {
      EXPECT_EQ(value, static_cast<int>(i));
      EXPECT_EQ(map.find(key), &map.at_position(i).second);
      EXPECT_TRUE(set.contains(key));
      ++i;
    }
    EXPECT_EQ(map.find("name_"), nullptr);
    EXPECT_EQ(map.find("name_1009"), nullptr);
    EXPECT_FALSE(set.contains(""));

    // A copy answers on its own; replacing a value keeps the key's place.
    OrderedMap<int> copy = map;
    if (n > 0) {
      const std::string first = map.at_position(0).first;
      copy.insert(first, 42);
      EXPECT_EQ(copy.at_position(0).second, 42);
      EXPECT_EQ(*copy.find(first), 42);
      EXPECT_EQ(*map.find(first), 0);
    }
    map.clear();
    EXPECT_EQ(map.find("name_0"), nullptr);
    map.get_or_insert("again") = 3;
    EXPECT_EQ(*map.find("again"), 3);
  }
}

}  // namespace
}  // namespace vevez
