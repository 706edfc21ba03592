// Runtime errors end the program with a message; the test harness's report.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "runtime_api.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;

// Builds an array with just the count header, set to zero, and returns the address behind it. Pop
// thus meets a real array of length 0 and not a null pointer.
int32_t* empty_i32_array() {
  auto* block = static_cast<int64_t*>(std::malloc(8));
  block[0] = 0;
  return reinterpret_cast<int32_t*>(block + 1);
}

TEST(RuntimeFatal, ErrorsExitWithStatusOneAndAMessage) {
  struct Case {
    const char* what;
    // Held as a function so that building the table runs nothing; a call made while the rows are
    // set up would end the test program itself.
    std::function<void()> run;
    const char* message;
  };
  // Each unwrap function has a row of its own, because each must detect the Err before it reads
  // its kind of payload.
  const Case cases[] = {
      {"pop i32", [] { __vesk_array_pop_i32(empty_i32_array()); }, "vesk: pop on an empty array"},
      {"pop ptr", [] { __vesk_array_pop_ptr(__vesk_array_new_ptr()); }, "vesk: pop on an empty array"},
      {"bounds", [] { __vesk_bounds_fail(5, 3, "main"); },
       "vesk: index 5 out of bounds for an array of length 3 in function 'main'"},
      {"negative index", [] { __vesk_bounds_fail(-1, 0, "f"); }, "index -1 out of bounds"},
      {"unwrap err", [] { __vesk_unwrap_i(__vesk_err_s("no file")); }, "vesk: unwrap of an Err result: no file"},
      {"unwrap_s err", [] { __vesk_unwrap_s(__vesk_err_s("bad")); }, "unwrap of an Err result: bad"},
      {"unwrap_l err", [] { __vesk_unwrap_l(__vesk_err_s("wide")); }, "unwrap of an Err result: wide"},
      {"unwrap_d err", [] { __vesk_unwrap_d(__vesk_err_s("real")); }, "unwrap of an Err result: real"},
      {"unwrap_p err", [] { __vesk_unwrap_p(__vesk_err_s("ref")); }, "unwrap of an Err result: ref"},
      {"err of ok", [] { __vesk_unwrap_err(__vesk_ok_i(1)); }, "vesk: error of an Ok result"},
      {"enum null", [] { __vesk_enum_tag(nullptr); }, "vesk: use of a missing enum value"},
      {"strs index", [] { __vesk_strs_get(__vesk_strs_new(), 0); }, "index 0 out of bounds"},
      {"assert outside tests", [] { __vesk_assert(0, "assert"); }, "vesk: assert failed: the condition is false"},
      {"assert_eq outside tests", [] { __vesk_assert_eq_i(1, 2, "assert_eq"); }, "vesk: assert_eq failed: 1 != 2"},
      {"assert_eq_s outside tests", [] { __vesk_assert_eq_s("a", nullptr, "assert_eq"); },
       "assert_eq failed: \"a\" != \"\\(null\\)\""},
      {"assert_ne_s outside tests", [] { __vesk_assert_ne_s("same", "same", "assert_ne"); },
       "vesk: assert_ne failed: both are \"same\""},
  };
  for (const Case& c : cases) {
    // The call runs in a child process, and the message is a regular expression searched for in
    // its stderr. A row may therefore give just part of the text, and literal parentheses need
    // escaping, as in \\(null\\).
    EXPECT_EXIT(c.run(), ExitedWithCode(1), c.message) << c.what;
  }
  EXPECT_EXIT(__vesk_exit(7), ExitedWithCode(7), "");
}

// Unlike the errors above, which exit with status 1, these must end in SIGABRT, so an ordinary
// exit fails the test even if the message is right.
TEST(RuntimeFatal, StaleReferencesAndDoubleReleasesAbort) {
  EXPECT_EXIT(__vesk_gen_stale(3, 4, "main", "p"), KilledBySignal(SIGABRT),
              "stale reference: 'p' in function 'main'.*generation 3 recorded, now 4");
  EXPECT_EXIT(
      {
        void* p = __vesk_gen_alloc(16);
        __vesk_gen_free(p);
        __vesk_gen_free(p);
      },
      KilledBySignal(SIGABRT), "struct released twice");
}

// Once main has handed over its arguments, a fatal signal still lets the
// output printed so far out and names itself before it ends the program.
TEST(RuntimeFatal, AFatalSignalFlushesTheOutputAndNamesItself) {
  EXPECT_EXIT(
      {
        std::signal(SIGABRT, SIG_DFL);
        __vesk_set_args(0, nullptr);
        std::fputs("printed before\n", stdout);
        std::abort();
      },
      KilledBySignal(SIGABRT), "vesk: aborted");
}

// Runs in the test process itself, not in a child: outside a harness test a failed assertion exits
// with status 1, which would end the whole test program. Two null strings count as equal, and null
// differs from any text.
TEST(RuntimeFatal, PassingAssertionsDoNotStopTheProgram) {
  __vesk_assert(1, "assert");
  __vesk_assert_eq_i(4, 4, "assert_eq");
  __vesk_assert_ne_i(4, 5, "assert_ne");
  __vesk_assert_eq_s("x", "x", "assert_eq");
  __vesk_assert_eq_s(nullptr, nullptr, "assert_eq");
  __vesk_assert_ne_s("x", "y", "assert_ne");
  __vesk_assert_ne_s("x", nullptr, "assert_ne");
}

// The generated main: begin, body, end for each test, then the report as status.
void run_harness(bool second_fails) {
  __vesk_test_begin("adds");
  __vesk_assert_eq_i(2, 2, "assert_eq");
  __vesk_test_end();
  __vesk_test_begin("names");
  __vesk_assert_eq_s("ann", second_fails ? "bob" : "ann", "assert_eq");
  __vesk_assert(1, "assert");  // the test goes on after a failure
  __vesk_test_end();
  // The report becomes the exit status, so this function never returns and has to be called inside
  // EXPECT_EXIT.
  std::exit(static_cast<int>(__vesk_test_report()));
}

TEST(RuntimeTestHarness, ReportsFailuresThroughTheExitStatus) {
  EXPECT_EXIT(run_harness(false), ExitedWithCode(0), "");
  // Between begin and end a failed assertion is recorded under the test's name and does not exit
  // at once; the status 1 comes from the report.
  EXPECT_EXIT(run_harness(true), ExitedWithCode(1), "assert_eq failed in test 'names': \"ann\" != \"bob\"");
}

TEST(RuntimeTestHarness, PrintsOneLinePerTestAndASummary) {
  // Captures stdout for the whole run but stderr only around the failing assertion, so the two
  // streams can be compared exactly. The summary counts just these two tests, because run_harness
  // runs in child processes whose memory is separate from this one.
  testing::internal::CaptureStdout();
  __vesk_test_begin("ok one");
  __vesk_test_end();
  __vesk_test_begin("bad one");
  testing::internal::CaptureStderr();
  __vesk_assert_ne_i(3, 3, "assert_ne");
  std::string err = testing::internal::GetCapturedStderr();
  __vesk_test_end();
  EXPECT_EQ(__vesk_test_report(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PASS ok one\nFAIL bad one\n1 passed, 1 failed\n");
  EXPECT_EQ(err, "assert_ne failed in test 'bad one': both are 3\n");
}

}  // namespace
