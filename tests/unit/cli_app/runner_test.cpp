/*
 * Runs small shell scripts as if they were generated programs and checks what run_generated_by
 * reports. Each run stores the source as .vesk/build/<name>.vesk below the project root and starts
 * the driver on it. The standard output is the value on success, and on failure the error text
 * comes from the program's output. The fixture gives each test its own directory, with the driver
 * and the project side by side.
 */
#include "cli/app/runner.h"

#include <gtest/gtest.h>

#include "app_test.h"

namespace vevez::app {
namespace {

// Stands in for the driver: `run <file>` runs the file as a shell script.
class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    // Exit status 99 marks a call without run as first argument. Because of exec the script
    // replaces the driver's shell, so its exit status or signal is what the caller sees.
    driver_ = dir_.write("driver", "#!/bin/sh\n[ \"$1\" = run ] || exit 99\nexec sh \"$2\"\n", true);
    // pwd may print the path with links resolved, so the root is made canonical for the comparison
    // to hold.
    root_ = fs::canonical(dir_.make_dir("project"));
  }
  Result<std::string> run(std::string_view source, std::string_view name = "__seed") {
    return run_generated_by(driver_, root_, name, source);
  }
  testing::ScratchDir dir_;
  fs::path driver_;
  fs::path root_;
};

TEST_F(Runner, SuccessIsTheOutputAsPrinted) {
  auto out = run("echo one line\necho noise >&2\n");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "one line\n");
  EXPECT_EQ(run("printf ' \\377 '\n").value(), " \xEF\xBF\xBD ");  // invalid bytes shown as U+FFFD, nothing trimmed
}

TEST_F(Runner, FailureIsTheTrimmedOutputElseTheTrimmedErrors) {
  auto two = run("echo first\necho second\nexit 1\n");
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), "first\nsecond");
  // Standard error is used when standard output is empty.
  auto diagnostics = run("echo '  error: it broke  ' >&2\nexit 1\n");
  ASSERT_FALSE(diagnostics);
  EXPECT_EQ(diagnostics.error(), "error: it broke");
  // The exit status is not put into the message, so a silent failure gives an empty one.
  auto silent = run("exit 3\n");
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "");
  // Death by a signal counts as a failure too, and what was printed before it is kept.
  auto killed = run("echo before\nkill -9 $$\n");
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error(), "before");
}

TEST_F(Runner, RunsAtTheRootWithInputAtEndAndRemovesTheProgram) {
  // Input is at its end from the start, so a program that reads gets eof instead of waiting for a
  // terminal.
  auto out = run("pwd\nif read line; then echo read; else echo eof; fi\n");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, root_.string() + "\neof\n");
  ASSERT_TRUE(run("echo again\n"));
  EXPECT_FALSE(fs::exists(root_ / ".vesk/build/__seed.vesk"));
  EXPECT_TRUE(fs::is_directory(root_ / ".vesk/build"));
  // The program is the file it names: the child sees the text given.
  EXPECT_EQ(run("cat \"$0\"\n", "__describe").value(), "cat \"$0\"\n");
}

TEST_F(Runner, ADriverThatCannotStartLeavesTheProgram) {
  // The driver path does not exist, so nothing runs and the file written beforehand stays.
  auto out = run_generated_by(dir_ / "missing", root_, "__wipe", "echo x\n");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "cannot run vevez: No such file or directory");
  EXPECT_TRUE(fs::exists(root_ / ".vesk/build/__wipe.vesk"));
}

TEST_F(Runner, ABuildDirectoryThatCannotBeMade) {
  // A plain file takes the place of the .vesk directory, so the build directory below it can't be
  // created.
  dir_.write("project/.vesk", "a file\n");
  auto out = run("echo x\n");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "Not a directory");
}

}  // namespace
}  // namespace vevez::app
