/*
 * Tests the prelude, the LLVM IR text holding the runtime helpers, from three sides. The text is
 * first assembled and its name set queried, then searched for the exact line that each entry of
 * the runtime table calls for. Last, the same text is compiled together with a small C program
 * whose printed output is compared with fixed values. The first two checks work on text in memory,
 * while the last needs a clang binary and a temporary directory and is skipped without the
 * compiler.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ir/llvm/printer.h"
#include "ir/runtime_fns.h"
#include "llvm_check.h"
#include "support/process.h"

namespace vevez::ir::llvm {
namespace {

TEST(Prelude, AssemblesAndNamesItsSymbols) {
  EXPECT_VALID_IR(std::string(prelude_text()));
  const auto& names = prelude_names();
  for (const char* n : {"malloc", "printf", "__vesk_array_len", "__vesk_str_trim", "__vesk_input", "realloc",
                        "__vesk_gen_stack_counter", "__vesk_array_pop_i32", "__vesk_gen_of_inline", "stdin"}) {
    EXPECT_TRUE(names.contains(n)) << n;
  }
  // A name the set must not hold, so a lookup that answered yes to everything would fail here.
  EXPECT_FALSE(names.contains("memcpy"));
}

// Each function of the runtime table is declared once, as the table says, or
// defined here when the prelude is its home, or left to the std module that
// declares it; no section is left unexpanded.
TEST(Prelude, DeclaresTheRuntimeTable) {
  const std::string text(prelude_text());
  auto count = [&](const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const RuntimeFnInfo& f : runtime_fns()) {
    // The space and "@" before the name and the "(" after it make the match exact: a function
    // whose name merely begins or ends with this one is not counted.
    const std::string at = " @" + std::string(f.name) + "(";
    std::string declaration = "declare " + std::string(f.ret) + at + std::string(f.params) + ")";
    if (!f.attributes.empty()) declaration += " " + std::string(f.attributes);
    switch (f.home) {
      case RuntimeHome::Prelude:
        // The definition is matched only up to its "(", so the table's parameter list is not
        // compared for functions defined here.
        EXPECT_EQ(count("define linkonce_odr " + std::string(f.ret) + at), 1u) << f.name;
        break;
      case RuntimeHome::Printer: EXPECT_EQ(count(at), 0u) << f.name; break;
      default:
        // Only the std module that calls it declares an "extern_" section.
        EXPECT_EQ(count(declaration + "\n"), f.section.starts_with("extern_") ? 0u : 1u) << declaration;
        break;
    }
  }
  EXPECT_EQ(count(";@"), 0u);
}

constexpr const char* kClang = "/usr/bin/clang-19";

// The helpers' behaviour, run natively through a small C caller.
TEST(Prelude, HelpersBehave) {
  if (::access(kClang, X_OK) != 0) GTEST_SKIP() << "no clang-19";
  // The process id keeps test processes running at the same time out of each other's files.
  std::string dir = ::testing::TempDir() + "vevez_prelude_" + std::to_string(::getpid());
  ASSERT_EQ(::system(("mkdir -p " + dir).c_str()), 0);
  // Unreferenced linkonce definitions are dropped, so the C caller gets
  // ordinary ones.
  std::string text(prelude_text());
  // "define " is 7 characters and "linkonce_odr " is 13, so the erase leaves a plain "define ".
  // That no longer matches the search, which is what ends the loop.
  for (size_t at; (at = text.find("define linkonce_odr ")) != std::string::npos;) text.erase(at + 7, 13);
  // Each stream is a temporary, closed at the end of its statement, so both files are complete on
  // disk before clang starts.
  std::ofstream(dir + "/prelude.ll") << "target triple = \"x86_64-pc-linux-gnu\"\n" << text;
  std::ofstream(dir + "/main.c") << R"(#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
int64_t __vesk_pow_i64(int64_t, int64_t);
uint64_t __vesk_pow_u64(uint64_t, uint64_t);
char* __vesk_str_trim(const char*);
char* __vesk_str_substring(const char*, int, int);
int64_t __vesk_str_index_of(const char*, const char*);
_Bool __vesk_str_eq(const char*, const char*);
_Bool __vesk_str_ends_with(const char*, const char*);
char* __vesk_str_concat(const char*, const char*);
int64_t __vesk_array_len(int*);
int main(void) {
  printf("%ld %ld %ld %ld %ld %lu\n", (long)__vesk_pow_i64(3, 4), (long)__vesk_pow_i64(2, -1),
         (long)__vesk_pow_i64(-1, -3), (long)__vesk_pow_i64(1, -7), (long)__vesk_pow_i64(2, 64),
         (unsigned long)__vesk_pow_u64(3, 41));
  printf("[%s][%s][%s]\n", __vesk_str_trim(" \t hi there \r\n"), __vesk_str_trim("   "), __vesk_str_trim(""));
  printf("[%s][%s][%s]\n", __vesk_str_substring("hello", 1, 3), __vesk_str_substring("hello", -2, 99),
         __vesk_str_substring("hello", 4, 2));
  printf("%ld %ld %d %d %d %d %s\n", (long)__vesk_str_index_of("abcabc", "ca"), (long)__vesk_str_index_of("abc", "x"),
         __vesk_str_eq(NULL, NULL), __vesk_str_eq("a", NULL), __vesk_str_ends_with("abc", "bc"),
         __vesk_str_ends_with("c", "abc"), __vesk_str_concat("ab", "cd"));
  int64_t block[3] = {2, 0, 0};
  printf("%ld\n", (long)__vesk_array_len((int*)(block + 1)));
  return 0;
}
)";
  process::Command build;
  build.argv = {kClang, "-O1", "-w", dir + "/prelude.ll", dir + "/main.c", "-o", dir + "/helpers"};
  build.capture_stderr = true;
  auto built = process::run(build);
  ASSERT_TRUE(built.ok());
  ASSERT_TRUE(built->status.success()) << built->err;
  process::Command run;
  run.argv = {dir + "/helpers"};
  run.capture_stdout = true;
  run.capture_stderr = true;
  auto ran = process::run(run);
  ASSERT_TRUE(ran.ok());
  // Negative exponents give the integer part of the result: 2^-1 is 0 and (-1)^-3 is -1. Overflow
  // wraps modulo 2^64, so 2^64 prints 0. Substring bounds are clamped, (-2, 99) giving all of
  // "hello", and a start past the end gives "". The final 2 is block[0], the length stored 8 bytes
  // before the data pointer.
  EXPECT_EQ(ran->out,
            "81 0 -1 1 0 18026252303461234787\n"
            "[hi there][][]\n"
            "[el][hello][]\n"
            "2 -1 1 0 1 0 abcd\n"
            "2\n");
  EXPECT_EQ(ran->err, "");
  EXPECT_TRUE(ran->status.success());
  EXPECT_EQ(::system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
}  // namespace vevez::ir::llvm
