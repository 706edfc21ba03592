#include "support/process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vevez::process {
namespace {

TEST(Process, CapturesStreamsAndExitCode) {
  Command cmd;
  cmd.argv = {"sh", "-c", "echo out; echo err >&2; exit 3"};
  cmd.capture_stdout = cmd.capture_stderr = true;
  auto r = run(cmd);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "out\n");
  EXPECT_EQ(r->err, "err\n");
  EXPECT_TRUE(r->status.exited);
  EXPECT_EQ(r->status.code, 3);
}

TEST(Process, ReportsSignalEndingTheChild) {
  Command cmd;
  cmd.argv = {"sh", "-c", "kill -SEGV $$"};
  auto r = run(cmd);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->status.exited);
  EXPECT_EQ(r->status.signal, 11);
}

TEST(Process, FeedsStdinEnvironmentAndWorkingDirectory) {
  Command cmd;
  cmd.argv = {"sh", "-c", "read line; echo \"$line $GREETING $(pwd)\"; echo ${DROPPED-unset}"};
  cmd.stdin_text = "hi\n";
  cmd.env = {{"GREETING", "there"}, {"DROPPED", std::nullopt}};
  cmd.cwd = "/";
  cmd.capture_stdout = true;
  auto r = run(cmd);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out, "hi there /\nunset\n");
}

TEST(Process, ChildIgnoringLargeInputDoesNotKillTheParent) {
  Command cmd;
  cmd.argv = {"true"};
  cmd.stdin_text = std::string(1 << 20, 'x');
  auto r = run(cmd);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->status.success());
}

TEST(Process, MissingProgramIsAnErrorValue) {
  Command cmd;
  cmd.argv = {"/nonexistent/program"};
  auto r = run(cmd);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");
}

TEST(Process, TimeoutKillsTheChild) {
  Command cmd;
  cmd.argv = {"sleep", "10"};
  cmd.timeout_ms = 100;
  auto r = run(cmd);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(r->status.exited);
}

TEST(Process, DecodesTheThreeKindsOfWaitStatus) {
  ExitStatus exited = ExitStatus::from_wait_status(3 << 8);
  EXPECT_TRUE(exited.exited);
  EXPECT_EQ(exited.code, 3);
  EXPECT_FALSE(exited.signalled());

  ExitStatus killed = ExitStatus::from_wait_status(SIGKILL);
  EXPECT_FALSE(killed.exited);
  EXPECT_TRUE(killed.signalled());
  EXPECT_EQ(killed.signal, SIGKILL);

  // A stopped child has neither an exit code nor an ending signal.
  ExitStatus stopped = ExitStatus::from_wait_status((SIGSTOP << 8) | 0x7f);
  EXPECT_FALSE(stopped.exited);
  EXPECT_FALSE(stopped.signalled());
  EXPECT_FALSE(stopped.success());
}

}  // namespace
}  // namespace vevez::process
