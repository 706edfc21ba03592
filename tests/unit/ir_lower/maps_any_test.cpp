// Map literals and methods, any-values, enums with payloads and match over
// Results: the instructions the lowering emits.

#include <gtest/gtest.h>

#include <string>

#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// Lowers a whole program, reports a verifier error as a test failure, and returns the dump of
// `main` alone, so code in other functions can't satisfy a search made on the result. The verifier
// check is an EXPECT, so the dump is still returned after a failure. The source must define
// `main`, because the lookup result is dereferenced directly.
std::string lowered_main(std::string_view source) {
  Module m = lower_ok(source);
  auto v = verify_module(m);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
  return dump_body(*m.find_function("main"));
}

// Passes when the needle occurs anywhere in the dump; it says nothing about order or count.
// Callers put the closing quote in the needle, so that `__vesk_enum_d` isn't found inside
// `__vesk_enum_data_d`.
void expect_has(const std::string& dump, const std::string& needle) {
  EXPECT_NE(dump.find(needle), std::string::npos) << needle << "\n" << dump;
}

// One kind has to fit all values of a literal: ints alone give the `si` map, strings alone the
// `ss` map, and a mixture or a wider number falls back to any-values. 5000000000 is above
// 2147483647, the largest 32-bit int, so it can't go into an `si` map.
TEST(LowerMaps, LiteralKindFollowsTheValues) {
  struct Case {
    const char* literal;
    const char* constructor;
  } cases[] = {
      {R"({"a": 1, "b": 2})", "__vesk_map_si_new"},    {R"({"a": "x"})", "__vesk_map_ss_new"},
      {R"({"a": 1, "b": "x"})", "__vesk_map_any_new"},  // mixed: any-values
      {R"({"a": 2.5})", "__vesk_map_any_new"},          // doubles are stored whole
      {R"({"a": 5000000000})", "__vesk_map_any_new"},   // longs too
  };
  // The variable is declared `auto`, so no written map type can steer the choice and the
  // constructor depends on the literal's values alone.
  for (const Case& c : cases) {
    std::string d = lowered_main(std::string("fun main() {\n    auto m = ") + c.literal + "\n}\n");
    expect_has(d, std::string("callee: \"") + c.constructor + "\"");
  }
}

// Two maps live in one `main`: `m` must produce the `si` calls and `d` the any-value ones.
// `m.keys()` and `m.values()` stand as statements whose results nobody uses, yet their calls must
// still be emitted.
TEST(LowerMaps, MethodsCallTheirKindsRuntime) {
  std::string d = lowered_main(R"(fun main() {
    map<string, int> m = {"a": 1}
    m["b"] = 2
    println(m["a"])
    println(m.has("a"))
    m.delete("a")
    println(m.len())
    m.keys()
    m.values()
    map<string, double> d = {"x": 1.5}
    println(d["x"])
})");
  // Reading `d["x"]` takes two of these calls: `__vesk_map_any_get` fetches the any-value, and
  // `__vesk_any_as_f64` turns it back into the double that the map type promises.
  for (const char* f : {"__vesk_map_si_set", "__vesk_map_si_get", "__vesk_map_si_has", "__vesk_map_si_delete",
                        "__vesk_map_si_len", "__vesk_map_si_keys", "__vesk_map_si_values", "__vesk_map_any_set",
                        "__vesk_map_any_get", "__vesk_any_as_f64"}) {
    expect_has(d, std::string("callee: \"") + f + "\"");
  }
}

TEST(LowerAny, BoxingFillsEveryFieldAndTagsReadThroughTheRuntime) {
  std::string d = lowered_main(R"(fun main() {
    any a = 2.5
    println(a == null)
    println(a is double)
})");
  expect_has(d, "callee: \"__vesk_any_clear\"");
  // The source contains no integer 4, so this constant has to come from the lowering.
  expect_has(d, "Const(Int(4), I32)");  // the float tag
  expect_has(d, "callee: \"__vesk_any_assign\"");
  expect_has(d, "callee: \"__vesk_any_tag\"");  // null-safe: a null record is tag 0
}

// Builds one value of each variant but matches only `b`. The other variables are there for their
// constructor calls.
TEST(LowerEnums, PayloadsAreCarriedAtTheirWidth) {
  Module m = lower_ok(R"(enum V { I(int), L(long), D(double), S(string), U }
fun main() {
    V a = V::L(5000000000)
    V b = V::D(2.5)
    V c = V::S("x")
    V e = V::I(3)
    V u = V::U
    match (b) {
        D(x) if x > 1.0 => println(x)
        L(n) => println(n)
        _ => println(0)
    }
})");
  std::string d = dump_body(*m.find_function("main"));
  // Five constructors, one for each variant, then the tag read and the payload reads of the arms
  // that bind something. Only the `D` and `L` arms do, so no payload read is expected for the int
  // or the string.
  for (const char* f : {"__vesk_enum_l", "__vesk_enum_d", "__vesk_enum_s", "__vesk_enum_i", "__vesk_enum_unit",
                        "__vesk_enum_tag", "__vesk_enum_data_d", "__vesk_enum_data_l"}) {
    expect_has(d, std::string("callee: \"") + f + "\"");
  }
  // The tag is read once for all arms.
  size_t tags = 0;
  // Counts occurrences by restarting one character past each hit. A second read, for example after
  // the guard `x > 1.0` fails and control moves on to the `L` arm, would make this 2.
  for (size_t p = d.find("__vesk_enum_tag"); p != std::string::npos; p = d.find("__vesk_enum_tag", p + 1)) ++tags;
  EXPECT_EQ(tags, 1u);
  auto v = verify_module(m);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
}

// Both enums have a variant called `Shared` at different indexes, so looking the bare name up
// across all enums could pick the wrong number. The type of `b` must decide.
TEST(LowerEnums, SharedVariantNamesResolveInTheScrutineesEnum) {
  std::string d = lowered_main(R"(enum A { X, Shared }
enum B { Shared, Y, Z }
fun main() {
    B b = B::Z
    match (b) {
        Shared => println(1)
        _ => println(2)
    }
})");
  // Shared is B's variant 0 here, not A's variant 1.
  expect_has(d, "rhs: Const(Int(0), I32)");
}

// Covers both sides of a Result: `half` builds one in each of its two returns, and `main` takes it
// apart. The functions are dumped separately, so a constructor found in one can't stand in for an
// unwrap missing from the other.
TEST(LowerResults, OkAndErrArmsTestAndUnwrap) {
  Module m = lower_ok(R"(fun half(int n): Result<int, string> {
    if (n % 2 == 0) {
        return Ok(n / 2)
    }
    return Err("odd")
}
fun main() {
    match (half(3)) {
        Ok(v) => println(v)
        Err(e) => println(e)
    }
})");
  std::string h = dump_body(*m.find_function("half"));
  expect_has(h, "callee: \"__vesk_ok_i\"");
  expect_has(h, "callee: \"__vesk_err_s\"");
  std::string d = dump_body(*m.find_function("main"));
  expect_has(d, "callee: \"__vesk_is_ok\"");
  expect_has(d, "callee: \"__vesk_unwrap_i\"");
  expect_has(d, "callee: \"__vesk_unwrap_err\"");
}

TEST(LowerResults, OkArmReadsThePayloadAtItsOwnWidth) {
  // The scrutinee's declared payload picks the unwrap, whether it comes from
  // a function, a method or a variable.
  struct Case {
    // The payload type as written in the source, placed between `Result<` and the comma.
    const char* payload;
    // Source text of the value given to `Ok`; the string case therefore carries its own escaped
    // quotes.
    const char* value;
    const char* unwrap;
  } cases[] = {
      {"int", "1", "__vesk_unwrap_i"},
      {"long", "5000000000", "__vesk_unwrap_l"},
      {"double", "2.5", "__vesk_unwrap_d"},
      {"string", "\"s\"", "__vesk_unwrap_s"},
  };
  // Each of the four payload types is tried with each of these three scrutinees, which makes
  // twelve programs.
  const char* scrutinees[] = {"make()", "b.make()", "r"};
  for (const Case& c : cases) {
    for (const char* scrutinee : scrutinees) {
      std::string p = c.payload;
      // The function, the method and the variable are all present in every program, so for one
      // payload type only the expression after `match` differs.
      std::string src = "struct Box {\n    int n\n    fun make(): Result<" + p + ", string> {\n        return Ok(" +
                        c.value + ")\n    }\n}\nfun make(): Result<" + p + ", string> {\n    return Ok(" + c.value +
                        ")\n}\nfun main() {\n    Box b = Box { n: 1 }\n    Result<" + p +
                        ", string> r = make()\n    match (" + scrutinee +
                        ") {\n        Ok(v) => println(v)\n        Err(e) => println(e)\n    }\n}\n";
      std::string d = lowered_main(src);
      expect_has(d, std::string("callee: \"") + c.unwrap + "\"");
    }
  }
}

// The record owns a struct payload: Ok hands it a heap copy with the
// functions that copy and release it, and `?` answers with a copy of its own
// on the stack, never a reference into the record.
TEST(LowerResults, StructPayloadsAreOwnedByTheRecordAndReadAsCopies) {
  Module m = lower_ok(R"(struct P {
    int x
    string s
}
fun make(): Result<P, string> {
    return Ok(P { x: 1, s: "a" })
}
fun main() {
    P? q = make()?
    println(q?.s ?? "-")
})");
  // `Ok` is called in `make`, so the clone and drop function pointers handed to the record are
  // looked for there and not in `main`.
  std::string h = dump_body(*m.find_function("make"));
  expect_has(h, "callee: \"__vesk_ok_struct\"");
  expect_has(h, "FunPtr(\"__vesk_clone_P\")");
  expect_has(h, "FunPtr(\"__vesk_drop_P\")");
  std::string d = dump_body(*m.find_function("main"));
  // The copy is searched for from the position of the unwrap onwards, so a copy made earlier in
  // `main` doesn't count. The assertion comes first because a search starting at `npos` could
  // never succeed.
  const size_t unwrap = d.find("callee: \"__vesk_unwrap_p\"");
  ASSERT_NE(unwrap, std::string::npos) << d;
  EXPECT_NE(d.find("callee: \"__vesk_copy_P\"", unwrap), std::string::npos) << d;
}

}  // namespace
}  // namespace vevez::ir::testing
