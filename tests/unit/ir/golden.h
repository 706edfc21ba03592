#pragma once
// Golden text files beside the tests that read them: a test compares what it
// made with its file, and with BLESS=1 in the environment (tools/bless sets
// it) writes the file instead. Review the diff before committing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vevez::golden {

// A path under tests/unit of the source tree.
inline std::string path(std::string_view relative) {
  return std::string(VEVEZ_SOURCE_DIR) + "/tests/unit/" + std::string(relative);
}

inline std::string read(std::string_view relative) {
  std::ifstream in(path(relative), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool blessing() {
  const char* b = std::getenv("BLESS");
  return b && std::string_view(b) == "1";
}

// `actual` is the golden file's text.
inline void expect(std::string_view relative, const std::string& actual) {
  if (blessing()) {
    std::ofstream(path(relative), std::ios::binary) << actual;
    return;
  }
  std::ifstream probe(path(relative));
  ASSERT_TRUE(probe.good()) << relative << " is missing (tools/bless writes it)";
  EXPECT_EQ(actual, read(relative)) << "golden file " << relative << " differs (tools/bless rewrites it)";
}

}  // namespace vevez::golden
