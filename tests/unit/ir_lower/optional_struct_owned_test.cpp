// Optional structs have one owner each: a variable or field given another
// one's struct takes a copy, and a struct releases and copies the optional
// struct fields it holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// Put in front of each program below. `make` supplies a fresh optional struct that nobody owns
// yet, `Box` has a field that can own one, and `P` has none and serves as the contrast.
constexpr std::string_view kTypes = R"vesk(struct P {
    int x
}
struct Box {
    string label
    P? inner
}
fun make(int n) : P? {
    return P { x: n }
}
)vesk";

TEST(LowerOptionalStruct, ValuesOfOtherOwnersAreCopiedFreshOnesAdopted) {
  struct Case {
    const char* body;
    // Calls of `__vesk_opt_clone` expected in `main` itself; clones made inside the generated copy
    // functions aren't counted.
    int clones;
  };
  // `z` and `b.inner` keep their struct, so whatever is initialised or assigned from them needs
  // one clone. The result of `make` has no other owner and moves into the field with none.
  const std::vector<Case> cases = {
      {"P? z = make(1)\n    P? keep = z\n    println(keep?.x ?? 0)", 1},
      {"P? z = make(1)\n    P? keep = null\n    keep = z\n    println(keep?.x ?? 0)", 1},
      {"P? z = make(1)\n    Box b = Box { label: \"b\", inner: z }\n    println(b.inner?.x ?? 0)", 1},
      {"Box b = Box { label: \"b\", inner: make(2) }\n    println(b.inner?.x ?? 0)", 0},
      {"Box b = Box { label: \"b\", inner: null }\n    b.inner = make(3)\n    println(b.inner?.x ?? 0)", 0},
      {"Box b = Box { label: \"b\", inner: make(2) }\n    P? t = b.inner\n    println(t?.x ?? 0)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Module m = lower_ok(std::string(kTypes) + "fun main() {\n    " + c.body + "\n}\n");
    expect_verifies(m);
    EXPECT_EQ(count_calls(*m.find_function("main"), "__vesk_opt_clone"), c.clones);
  }
}

// Assigning a field to itself is the case where order matters: if the old struct were released
// first, the clone would read memory already given back.
TEST(LowerOptionalStruct, FieldStoreReleasesTheOldStructAfterTheNewOneIsMade) {
  Module m = lower_ok(std::string(kTypes) + R"vesk(fun main() {
    Box b = Box { label: "b", inner: make(1) }
    b.inner = b.inner
    println(b.inner?.x ?? 0)
}
)vesk");
  expect_verifies(m);
  std::vector<std::string> calls = callees(m, "main");
  auto clone = std::find(calls.begin(), calls.end(), "__vesk_opt_clone");
  auto release = std::find(calls.begin(), calls.end(), "__vesk_opt_release");
  ASSERT_NE(clone, calls.end());
  ASSERT_NE(release, calls.end());
  // Compares the first clone with the first release, so no release at all may come before the
  // clone.
  EXPECT_LT(clone - calls.begin(), release - calls.begin());
}

// `main` is empty, so these functions must exist for declared structs even when no value of them
// is ever made.
TEST(LowerOptionalStruct, DropAndCopyOfAStructTreatItsOptionalStructField) {
  Module m = lower_ok(std::string(kTypes) + "fun main() {\n}\n");
  EXPECT_EQ(count_calls(*m.find_function("__vesk_drop_Box"), "__vesk_opt_release"), 1);
  EXPECT_EQ(count_calls(*m.find_function("__vesk_copy_Box"), "__vesk_opt_clone"), 1);
  EXPECT_EQ(count_calls(*m.find_function("__vesk_drop_P"), "__vesk_opt_release"), 0);
}

}  // namespace
}  // namespace vevez::ir::testing
