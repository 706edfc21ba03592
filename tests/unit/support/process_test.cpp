#include "support/process.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vevez::process
