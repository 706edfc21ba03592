#pragma once
// Helpers of the app command tests: a project in a scratch directory that is
// the current directory for the test, and standard output captured.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "scratch_dir.h"

namespace vevez::testing {

// The scratch directory is the working directory while the object lives.
class InScratch {
 public:
  InScratch() : old_(std::filesystem::current_path()) {
    // Paths the commands print are compared as the real directory names.
    root_ = std::filesystem::canonical(dir_.path());
    std::filesystem::current_path(root_);
  }
  ~InScratch() { std::filesystem::current_path(old_); }
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

  const ScratchDir& dir() const { return dir_; }
  const std::filesystem::path& root() const { return root_; }
  std::string write(std::string_view relative, std::string_view text) const { return dir_.write(relative, text); }
  std::string read(std::string_view relative) const { return slurp(dir_ / relative); }

 private:
  ScratchDir dir_;
  std::filesystem::path old_;
  std::filesystem::path root_;
};

// Runs `body` with standard output captured; returns what it printed.
template <typename F>
std::string stdout_of(F&& body) {
  ::testing::internal::CaptureStdout();
  body();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace vevez::testing
