/*
 * Lowers the source file named by the SCRATCH environment variable and prints the module dump, or
 * the error with its start offset; skipped when unset.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iostream>
#include "ir/dump.h"
#include "lower_fixture.h"
namespace vevez::ir::testing {
TEST(Scratch, Print) {
  const char* path = std::getenv("SCRATCH");
  if (!path) GTEST_SKIP();
  std::ifstream in(path);
  std::stringstream t; t << in.rdbuf();
  auto r = lower_source(t.str());
  if (!r.ok()) { std::cout << "ERROR: " << r.error().message << " @" << r.error().span.start << "\n"; return; }
  std::cout << dump_module(r.value());
}
}
