/*
 * Tests the test command from its small parts up to a full run. The first tests turn arguments,
 * paths, harness logs and exit statuses into values that are compared directly, mostly through
 * tables of cases; finding test files also reads a scratch directory. A harness log becomes a
 * HarnessProgress, which together with the exit status decides the end report. The last test calls
 * `run_tests` on two small programs with TMPDIR pointed into a scratch directory, so that whatever
 * the runner leaves there can be listed.
 */
#include "cli/test_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "scoped_env.h"
#include "scratch_dir.h"

namespace vevez {
namespace {

using testing::ColorOff;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::slurp;
using Args = std::vector<std::string>;

TEST(ParseTestArgs, FilterTakesTheNextArgumentAndEverythingElseIsAPath) {
  struct Case {
    Args args;
    std::optional<std::string> filter;
    Args files;
  } cases[] = {
      {{}, std::nullopt, {}},
      {{"a.vesk", "b.vesk"}, std::nullopt, {"a.vesk", "b.vesk"}},
      {{"--filter", "x", "a.vesk"}, "x", {"a.vesk"}},
      {{"--filter", "x", "--filter", "y"}, "y", {}},
      // The pattern is taken whatever it looks like, and so are paths.
      {{"--filter", "--filter"}, "--filter", {}},
      {{"-v", "--help", "--filter=x", "a.vesk", "a.vesk"},
       std::nullopt,
       {"-v", "--help", "--filter=x", "a.vesk", "a.vesk"}},
  };
  // In the fourth row the second pattern replaces the first, so the result is "y" and not an
  // error. `--filter=x` is one word and therefore counts as a path, and a path given twice stays
  // twice.
  for (const Case& c : cases) {
    auto r = parse_test_args(c.args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->filter, c.filter);
    EXPECT_EQ(r->files, c.files);
  }
  // Both lists end in a `--filter` with nothing after it. In the second list an earlier complete
  // pair does not help: "x" is already used up when the last flag asks for its own pattern.
  for (const Args& bad : {Args{"--filter"}, Args{"a.vesk", "--filter", "x", "--filter"}}) {
    auto r = parse_test_args(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "'--filter' requires a pattern");
  }
}

TEST(FindTestFiles, OneLevelOfDotVeskEntriesInByteOrder) {
  ScratchDir dir;
  // Three of these eight names survive. The extension is compared with its case, which drops
  // `c.VESK`, and just the last one counts, which drops `d.vesk.bak`. In byte order 'B' (0x42)
  // sorts before 'a' (0x61).
  for (const char* name : {"b.vesk", "a.vesk", "B.vesk", "notes.txt", "c.VESK", "d.vesk.bak", "vesk", ".vesk"}) {
    dir.write(std::string("tests/") + name, "");
  }
  // This file has the right extension but sits one level too deep, so it must be absent from the
  // result.
  dir.write("tests/sub/deep.vesk", "");
  const std::string tests = dir / "tests";
  // ".vesk" alone is a stem without extension.
  EXPECT_EQ(find_test_files(tests), (Args{tests + "/B.vesk", tests + "/a.vesk", tests + "/b.vesk"}));
  // A missing directory and a path that names a regular file both give an empty list, so a caller
  // learns nothing from the result about why it is empty.
  EXPECT_TRUE(find_test_files(dir / "missing").empty());
  EXPECT_TRUE(find_test_files(dir / "tests/a.vesk").empty());
}

TEST(PathMatchesFilter, CaseSensitiveSubstringOfTheWholePath) {
  EXPECT_TRUE(path_matches_filter("tests/math.vesk", "tests"));
  EXPECT_TRUE(path_matches_filter("tests/math.vesk", "th.v"));
  EXPECT_TRUE(path_matches_filter("tests/math.vesk", ""));
  EXPECT_FALSE(path_matches_filter("tests/math.vesk", "Math"));
  // Invalid UTF-8 in the path reads as the replacement character.
  EXPECT_TRUE(path_matches_filter("tests/\xff.vesk", "/\xef\xbf\xbd."));
  // The bad byte in the path has become the three bytes ef bf bd before the search, so a raw 0xff
  // in the pattern finds nothing.
  EXPECT_FALSE(path_matches_filter("tests/\xff.vesk", "\xff"));
}

TEST(HarnessFileName, TheStemOrT) {
  EXPECT_EQ(harness_file_name("tests/math.vesk"), "vesk_test_math");
  // Just the last extension is cut off: "a.b.vesk" leaves "a.b".
  EXPECT_EQ(harness_file_name("a.b.vesk"), "vesk_test_a.b");
  EXPECT_EQ(harness_file_name("-v"), "vesk_test_-v");
  // A path that ends in a slash has an empty last component, and the stem \xff is not valid UTF-8.
  // Both fall back to "t", so the harness still gets a usable name.
  EXPECT_EQ(harness_file_name("tests/"), "vesk_test_t");
  EXPECT_EQ(harness_file_name(""), "vesk_test_t");
  EXPECT_EQ(harness_file_name("tests/\xff.vesk"), "vesk_test_t");
}

TEST(ReadHarnessProgress, TheLastStartAndWhetherItFinished) {
  struct Case {
    std::string log;
    std::optional<std::string> last;
    bool finished;
  } cases[] = {
      {"", std::nullopt, false},
      {"start a\nstart b\n", "b", false},
      {"start a\nstart b\ndone\n", "b", true},
      {"done\n", std::nullopt, true},
      // Escaped line feeds and backslashes come back; a cut line is ignored.
      {"start two\\nlines \\\\ here\nstart cut", "two\nlines \\ here", false},
  };
  // Later `start` lines replace earlier ones, so "start a, start b" gives "b". `done` sets the
  // flag independently, even with no start before it. In the last row "start cut" has no line
  // feed, as when the process dies while writing, and the test before it is reported.
  for (const Case& c : cases) {
    HarnessProgress p = read_harness_progress(c.log);
    EXPECT_EQ(p.last_started, c.last) << c.log;
    EXPECT_EQ(p.finished, c.finished) << c.log;
  }
}

TEST(HarnessEndReport, NamesTheSignalOrTheEarlyEndAndTheLastTest) {
  ColorOff off;
  // An ExitStatus here holds whether the process exited, its exit code and its signal number, in
  // that order. The report is empty when an exited harness had finished its log; otherwise
  // progress picks the second line, naming the last test or saying that none started.
  const HarnessProgress finished{"b", true}, in_b{"b", false}, none{std::nullopt, false};
  EXPECT_EQ(harness_end_report(process::ExitStatus{true, 0, 0}, finished), "");
  // Failing tests are the harness's own report.
  EXPECT_EQ(harness_end_report(process::ExitStatus{true, 1, 0}, finished), "");
  EXPECT_EQ(harness_end_report(process::ExitStatus{true, 0, 0}, in_b),
            "error: the harness exited with status 0 before it reported every test\n"
            "  the last test that started: \"b\"\n");
  EXPECT_EQ(harness_end_report(process::ExitStatus{false, 0, 11}, in_b),
            "error: the harness was killed by SIGSEGV (11): segmentation fault: it read or wrote memory it does not "
            "own\n  the last test that started: \"b\"\n");
  EXPECT_EQ(harness_end_report(process::ExitStatus{false, 0, 15}, none),
            "error: the harness was killed by a signal (15): killed\n  it ended before its first test started\n");
  EXPECT_EQ(harness_end_report(process::ExitStatus{false, 0, 0}, in_b),
            "error: the harness ended without an exit code\n  the last test that started: \"b\"\n");
}

// The harnesses are built in folders of the runner's own: a file planted in
// the shared temporary directory under a predictable name is neither run nor
// touched, and nothing is left behind.
TEST(RunTests, HarnessesLiveInPrivateFoldersThatAreRemoved) {
  ColorOff off;
  ScratchDir dir;
  const std::string tmp = dir.make_dir("tmp");
  ScopedEnv env;
  env.set("TMPDIR", tmp);
  // A value inherited from the shell would change how the harnesses are built.
  env.unset("VESK_SANITIZE");
  // `run_tests` runs in this same process, so `getpid` gives the number that a name built from the
  // process id would contain. The planted script exits with 0 and prints nothing; if it ran in
  // place of the real harness, the "PASS fine" line would be missing.
  const std::string planted = dir.write("tmp/vesk_test_ok_" + std::to_string(::getpid()), "#!/bin/sh\nexit 0\n", true);
  const std::string ok = dir.write("ok.vesk", "test \"fine\" {\n    assert_eq(2, 2)\n}\n");
  const std::string bad = dir.write("bad.vesk", "test \"wrong\" {\n    assert_eq(2, 3)\n}\n");

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // One file passes and one fails, which gives status 1 and the summary "1 of 2". Standard error
  // is captured too, then dropped, to keep it out of the test log.
  const int status = run_tests({ok, bad});
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("PASS fine\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FAIL wrong\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n1 of 2 file(s) failed\n"), std::string::npos) << out;
  EXPECT_EQ(dir.list("tmp"), Args{std::filesystem::path(planted).filename().string()});
  EXPECT_EQ(slurp(planted), "#!/bin/sh\nexit 0\n");
}

}  // namespace
}  // namespace vevez
