// Times 10^6 string keys inserted, looked up and deleted, once through the
// runtime's string-to-int map and once through std::unordered_map, so the two
// figures come from the same keys on the same machine.
// Usage: map_bench runtime|std [keys]   prints "insert lookup delete" seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
void* __vesk_map_si_new(void);
void __vesk_map_si_set(void* map, const char* key, int32_t value);
int32_t __vesk_map_si_get(void* map, const char* key);
int64_t __vesk_map_si_len(void* map);
void __vesk_map_si_delete(void* map, const char* key);
void __vesk_map_si_free(void* map);
}

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Keys of varied length, built before any timing starts.
std::vector<std::string> make_keys(int n) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) keys.push_back("key-" + std::to_string(i * 7919L % 1000003L) + "-" + std::to_string(i));
  return keys;
}

// Every path checks its results, so the work cannot be optimised away and a
// wrong map is not timed as a fast one.
int run_runtime(const std::vector<std::string>& keys) {
  int n = static_cast<int>(keys.size());
  void* m = __vesk_map_si_new();
  auto t0 = Clock::now();
  for (int i = 0; i < n; i++) __vesk_map_si_set(m, keys[static_cast<size_t>(i)].c_str(), i);
  double ins = seconds_since(t0);
  t0 = Clock::now();
  long long sum = 0;
  for (int i = 0; i < n; i++) sum += __vesk_map_si_get(m, keys[static_cast<size_t>(i)].c_str());
  double look = seconds_since(t0);
  t0 = Clock::now();
  for (int i = 0; i < n; i++) __vesk_map_si_delete(m, keys[static_cast<size_t>(i)].c_str());
  double del = seconds_since(t0);
  long long want = static_cast<long long>(n) * (n - 1) / 2;
  bool ok = sum == want && __vesk_map_si_len(m) == 0;
  __vesk_map_si_free(m);
  if (!ok) {
    std::fprintf(stderr, "runtime map: wrong sum or length\n");
    return 1;
  }
  std::printf("%.4f %.4f %.4f\n", ins, look, del);
  return 0;
}

int run_std(const std::vector<std::string>& keys) {
  int n = static_cast<int>(keys.size());
  std::unordered_map<std::string, int32_t> m;
  auto t0 = Clock::now();
  for (int i = 0; i < n; i++) m[keys[static_cast<size_t>(i)]] = i;
  double ins = seconds_since(t0);
  t0 = Clock::now();
  long long sum = 0;
  for (int i = 0; i < n; i++) {
    auto it = m.find(keys[static_cast<size_t>(i)]);
    sum += it == m.end() ? 0 : it->second;
  }
  double look = seconds_since(t0);
  t0 = Clock::now();
  for (int i = 0; i < n; i++) m.erase(keys[static_cast<size_t>(i)]);
  double del = seconds_since(t0);
  long long want = static_cast<long long>(n) * (n - 1) / 2;
  if (sum != want || !m.empty()) {
    std::fprintf(stderr, "std map: wrong sum or size\n");
    return 1;
  }
  std::printf("%.4f %.4f %.4f\n", ins, look, del);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (std::strcmp(argv[1], "runtime") != 0 && std::strcmp(argv[1], "std") != 0)) {
    std::fprintf(stderr, "usage: map_bench runtime|std [keys]\n");
    return 2;
  }
  int n = argc == 3 ? std::atoi(argv[2]) : 1000000;
  if (n <= 0) {
    std::fprintf(stderr, "map_bench: keys must be a positive count\n");
    return 2;
  }
  std::vector<std::string> keys = make_keys(n);
  return std::strcmp(argv[1], "runtime") == 0 ? run_runtime(keys) : run_std(keys);
}
