/*
 * Checks which dependency names pass as one file name, and the exact error for one that does not.
 */
#include "cli/pkg/names.h"

#include <gtest/gtest.h>

#include <string>

namespace vevez::pkg {
namespace {

TEST(DependencyNames, OnlyOneFileNameIsUsable) {
  for (std::string name : {"json", "a.b", "-h", "a b", "x..y", "caf\xc3\xa9", ".hidden", "\xff"}) {
    EXPECT_TRUE(check_dependency_name(name)) << name;
  }
  // The length 3 keeps the NUL inside the string; without it the literal would end at `a`, a
  // usable name.
  for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                           std::string("../../x"), std::string("/abs"), std::string("a\0b", 3), std::string("a\nb"),
                           std::string("a\x7f"), std::string("a\xc2\x85")}) {
    EXPECT_FALSE(check_dependency_name(name)) << name;
  }
  EXPECT_EQ(check_dependency_name("a\nb").error(),
            "`a\\u{a}b` is not a usable dependency name: it must be one file name (no `/`, not `.` or `..`)");
}

}  // namespace
}  // namespace vevez::pkg
