#pragma once
// A large synthetic vesk program for throughput measurements.

#include <cstddef>
#include <string>

namespace vevez::bench {

// About `lines` lines of realistic source: structs, functions with loops,
// conditions, interpolated strings, comments and doc comments.
std::string synthetic_source(size_t lines);
// The same program in C, line for line (for `clang -fsyntax-only`).
std::string synthetic_c_source(size_t lines);

}  // namespace vevez::bench
