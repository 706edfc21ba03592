#include "support/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace vevez {
namespace {

TEST(ParallelFor, TakesEveryItemOnceWhateverTheThreads) {
  for (size_t threads : {size_t{1}, size_t{3}, size_t{8}, size_t{64}}) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{5}, size_t{1000}}) {
      std::vector<std::atomic<int>> seen(n);
      parallel_for(n, threads, [&](size_t i) { seen[i].fetch_add(1); });
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i].load(), 1) << n << " items on " << threads;
    }
  }
}

TEST(ParallelFor, AFailureIsRethrownOnceEveryThreadStopped) {
  std::atomic<int> running{0};
  EXPECT_THROW(parallel_for(100, 4,
                            [&](size_t i) {
                              running.fetch_add(1);
                              if (i == 10) throw std::bad_alloc();
                              running.fetch_sub(1);
                            }),
               std::bad_alloc);
  // Only the failed call is left counted: no helper runs on after the throw.
  EXPECT_EQ(running.load(), 1);
}

TEST(ThreadCount, ReadsAWholeNumberFromOneTo256) {
  const size_t cores = thread_count(std::nullopt);
  EXPECT_GE(cores, 1u);
  EXPECT_LE(cores, 64u);
  struct Case {
    std::string_view value;
    size_t want;  // 0: the number of cores
  };
  for (const Case& c : {Case{"1", 1}, Case{"8", 8}, Case{"256", 256}, Case{"257", 0}, Case{"0", 0}, Case{"", 0},
                        Case{"-2", 0}, Case{"4x", 0}, Case{" 4", 0}, Case{"99999999999999999999999", 0}}) {
    EXPECT_EQ(thread_count(c.value), c.want == 0 ? cores : c.want) << c.value;
  }
}

}  // namespace
}  // namespace vevez
