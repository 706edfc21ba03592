/*
 * Runs indexed work by letting the calling thread and its helpers draw indices from one shared
 * counter until it reaches n or a failure raises the stop flag. Helpers are joined before the
 * first stored exception is rethrown. The thread count is worked out separately, from a setting's
 * text or else the number of cores.
 */
#include "support/parallel.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vevez {

void parallel_for(size_t n, size_t threads, const std::function<void(size_t)>& work) {
  if (threads > n) threads = n;
  if (threads <= 1) {
    for (size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto run = [&] {
    try {
      // Each fetch_add yields a different index, so no item runs twice; relaxed order is enough
      // because the joins below make the results visible.
      for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < n && !stop.load(std::memory_order_relaxed);
           i = next.fetch_add(1, std::memory_order_relaxed)) {
        work(i);
      }
    } catch (...) {
      std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      stop.store(true, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      // No more threads to be had: the ones started and this one do the rest.
      break;
    }
  }
  run();
  // After the joins no helper can touch the locals captured by reference, and failure is readable
  // without its lock.
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

size_t thread_count(std::optional<std::string_view> vesk_threads) {
  if (vesk_threads && !vesk_threads->empty()) {
    size_t value = 0;
    const char* end = vesk_threads->data() + vesk_threads->size();
    auto [at, error] = std::from_chars(vesk_threads->data(), end, value);
    // Requiring at == end refuses trailing text: "8x" falls back to the core count.
    if (error == std::errc() && at == end && value >= 1 && value <= 256) return value;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : std::min<size_t>(cores, 64);
}

size_t thread_count_from_environment() {
  const char* value = std::getenv("VESK_THREADS");
  return thread_count(value ? std::optional<std::string_view>(value) : std::nullopt);
}

}  // namespace vevez
