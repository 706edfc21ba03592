#pragma once
// Repeated timings of one piece of work for the benchmarks: the first run
// (cold caches) apart, then the median and the spread of the rest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace vevez::bench {

struct Timing {
  double first = 0;
  std::vector<double> later;
  double median() const {
    std::vector<double> v = later;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  double best() const { return later.empty() ? 0 : *std::min_element(later.begin(), later.end()); }
  double worst() const { return later.empty() ? 0 : *std::max_element(later.begin(), later.end()); }
};

// Runs the work 1 + `runs` times; `run` does it once and says whether it gave
// the expected outcome (the program ends, naming `program`, when it did not).
inline Timing measure(const char* program, int runs, const std::function<bool()>& run) {
  Timing t;
  for (int r = 0; r <= runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    bool as_expected = run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!as_expected) {
      std::fprintf(stderr, "%s: unexpected outcome\n", program);
      std::exit(1);
    }
    (r == 0 ? t.first : t.later.emplace_back()) = s;
  }
  return t;
}

}  // namespace vevez::bench
