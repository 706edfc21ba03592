#pragma once
// Internal faults: states the code itself rules out. A user's mistake is never
// one of these; it is an error value. On a fault the message names the place,
// then the process aborts, so a broken invariant fails at its own door.

#include <cstdio>
#include <cstdlib>

namespace vevez::detail {

[[noreturn]] inline void internal_fault(const char* file, int line, const char* what, const char* message) {
  std::fprintf(stderr, "vevez: internal error at %s:%d: %s%s%s\n", file, line, what, message[0] ? ": " : "", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vevez::detail

// VEVEZ_CHECK(cond, "why it must hold")
#define VEVEZ_CHECK(cond, message)                                                                     \
  do {                                                                                                 \
    if (!(cond)) ::vevez::detail::internal_fault(__FILE__, __LINE__, "check failed: " #cond, message); \
  } while (0)

// VEVEZ_UNREACHABLE("which case cannot happen")
#define VEVEZ_UNREACHABLE(message) ::vevez::detail::internal_fault(__FILE__, __LINE__, "unreachable", message)
