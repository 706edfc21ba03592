#pragma once
// Results, summaries and notices of the package commands go to standard
// output, flushed at once so they keep their place among git's and the
// spinner's lines on standard error.

#include <cstdio>
#include <string_view>

namespace vevez::pkg {

inline void print_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vevez::pkg
