/*
 * Checks how the driver reports the end of a program it ran: the exit code it passes on, the
 * sentence it prints for a signal, and the path it starts a built program by. Statuses come from
 * real shell scripts that exit or kill themselves, and the reporting functions return the code
 * that the caller must then exit with. Tests that look at stderr do so in a death-test child,
 * which also keeps a change of directory away from the other tests.
 */
#include "cli/exit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cli/run.h"
#include "support/process.h"

namespace vevez {
namespace {

// A script ending in `kill -SEGV $$` signals the shell itself, so the status returned is that of a
// process killed by the signal, not of a shell that saw a child die.
process::ExitStatus status_of(const std::string& script) {
  process::Command cmd;
  cmd.argv = {"sh", "-c", script};
  auto r = process::run(cmd);
  EXPECT_TRUE(r.ok());
  return r->status;
}

// The fallback name is worded to fit the sentence it goes into: `killed by a signal (15): killed`.
TEST(DescribeSignal, NamedAndUnnamedSignals) {
  EXPECT_EQ(describe_signal(11).name, "SIGSEGV");
  EXPECT_EQ(describe_signal(2).text, "interrupted");
  // Signals without an entry of their own, 3 among them.
  for (int n : {1, 3, 5, 10, 12, 15, 64}) {
    EXPECT_EQ(describe_signal(n).name, "a signal") << n;
    EXPECT_EQ(describe_signal(n).text, "killed") << n;
  }
}

// The driver exits with what these functions give, so each runs in a
// death-test child that does the same, and its stderr and status are checked.
// The colour decision falls back on the environment there, which NO_COLOR settles.
class ExitDeathTest : public ::testing::Test {
 protected:
  // Set before the test body, so the children inherit it; escape codes in front would break the
  // patterns that begin with `^error`.
  void SetUp() override { ::setenv("NO_COLOR", "1", 1); }
};

// The pattern `^$` demands an empty stderr: a plain non-zero exit is the program's own affair and
// adds no message.
TEST_F(ExitDeathTest, ExitCodeIsPassedOnSilently) {
  process::ExitStatus s = status_of("exit 3");
  EXPECT_EXIT(std::exit(report_child_status(s)), ::testing::ExitedWithCode(3), "^$");
}

// The code follows the shell's convention of 128 plus the signal: 11 gives 139, 6 gives 134, 15
// gives 143.
TEST_F(ExitDeathTest, SignalGivesItsNameAnd128PlusN) {
  EXPECT_EXIT(std::exit(report_child_status(status_of("kill -SEGV $$"))), ::testing::ExitedWithCode(139),
              "^error: the program was killed by SIGSEGV \\(11\\): segmentation fault: it read or wrote memory it does "
              "not own\n$");
  EXPECT_EXIT(std::exit(report_child_status(status_of("kill -ABRT $$"))), ::testing::ExitedWithCode(134),
              "^error: the program was killed by SIGABRT \\(6\\): aborted — a runtime check failed, and it printed why "
              "above\n$");
  EXPECT_EXIT(std::exit(report_child_status(status_of("kill -TERM $$"))), ::testing::ExitedWithCode(143),
              "^error: the program was killed by a signal \\(15\\): killed\n$");
  EXPECT_EXIT(std::exit(report_child_status(status_of("kill -QUIT $$"))), ::testing::ExitedWithCode(131),
              "killed by a signal \\(3\\): killed\n$");
}

// With the exited flag cleared and no signal set, neither case applies and the code falls back to
// 1.
TEST_F(ExitDeathTest, NeitherExitCodeNorSignal) {
  process::ExitStatus stopped;
  stopped.exited = false;
  EXPECT_EXIT(std::exit(report_child_status(stopped)), ::testing::ExitedWithCode(1),
              "^error: the program ended without an exit code\n$");
}

TEST_F(ExitDeathTest, IoErrorAndRunFailure) {
  EXPECT_EXIT(std::exit(print_io_error("Permission denied")), ::testing::ExitedWithCode(1),
              "^error: I/O error: Permission denied\n$");
  EXPECT_EXIT(std::exit(print_run_failure("./app", "No such file or directory")), ::testing::ExitedWithCode(1),
              "^error: failed to run '\\./app': No such file or directory\n$");
}

// A name with a slash is kept as it is; one without would be looked up on the search path, so it
// gets `./`.
TEST(ProgramPathForRun, BareNamesRunFromTheCurrentDirectory) {
  EXPECT_EQ(program_path_for_run("hello"), "./hello");
  EXPECT_EQ(program_path_for_run("./hello"), "./hello");
  EXPECT_EQ(program_path_for_run("build/hello"), "build/hello");
  EXPECT_EQ(program_path_for_run("/tmp/hello"), "/tmp/hello");
}

TEST_F(ExitDeathTest, RunNeverFallsBackToTheSearchPath) {
  // `true` exists on the search path but not in an empty directory: running
  // the bare name must fail rather than start /usr/bin/true.
  char pattern[] = "/tmp/vevez_run_test_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  EXPECT_EXIT(
      {
        if (::chdir(dir.c_str()) != 0) std::exit(99);
        std::exit(run_built_program("true", false));
      },
      ::testing::ExitedWithCode(1), "^error: failed to run '\\./true': No such file or directory\n$");
  std::filesystem::remove_all(dir);
}

TEST_F(ExitDeathTest, RunPassesOnTheProgramsStatus) {
  char pattern[] = "/tmp/vevez_run_test_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string prog = dir + "/prog";
  {
    FILE* f = std::fopen(prog.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\nkill -FPE $$\n", f);
    // Closing writes out the buffered script, which must be on disk before the child starts it.
    std::fclose(f);
    ::chmod(prog.c_str(), 0755);
  }
  EXPECT_EXIT(
      {
        if (::chdir(dir.c_str()) != 0) std::exit(99);
        std::exit(run_built_program("prog", true));
      },
      ::testing::ExitedWithCode(136),
      "^\\[vevez\\] running: prog\nerror: the program was killed by SIGFPE \\(8\\): arithmetic fault, such as "
      "dividing by zero\n$");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vevez
