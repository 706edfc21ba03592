#pragma once
// Work spread over threads: each of n items handled once, on up to a given
// number of threads, the caller's among them. Callers write each item's
// result into a slot of its own and combine the slots in item order, so what
// they produce never depends on the number of threads.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vevez {

// Calls work(i) for every i in [0, n) and returns once all calls are done.
// Items are taken in order by whichever thread is free. An exception thrown
// by a call (an allocation failure) is rethrown here once every thread has
// stopped; the items not yet taken are skipped.
void parallel_for(size_t n, size_t threads, const std::function<void(size_t)>& work);

// The threads a request may use, read as the runtime reads its worker count:
// VESK_THREADS when it is a whole number from 1 to 256, else the number of
// cores (at least 1, at most 64).
size_t thread_count(std::optional<std::string_view> vesk_threads);
// The same from the process's environment.
size_t thread_count_from_environment();

}  // namespace vevez
