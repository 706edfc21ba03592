#pragma once
// Files of one build step: temporaries that go away on every path, and outputs
// staged beside their target and renamed into place once they are whole.

#include <sys/types.h>

#include <string>
#include <system_error>
#include <vector>

#include "support/result.h"

namespace vevez {

// Owns temporary paths and removes them when it goes out of scope, whether the
// step that made them succeeded or not. Failed removals are ignored.
class TempFiles {
 public:
  TempFiles() = default;
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  TempFiles(TempFiles&& other) noexcept;
  TempFiles& operator=(TempFiles&& other) noexcept;
  ~TempFiles();

  void add(std::string path);
  void remove_all();
  // Gives the paths up without removing them.
  std::vector<std::string> release();
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
};

// A file written under a fresh hidden name in the target's own directory and
// renamed onto the target only by `commit`, so a failed or interrupted step
// never leaves a half-written file at the target path. Until committed, the
// staged file is removed when this goes out of scope.
class StagedOutput {
 public:
  // Creates the staged file exclusively (no symlink followed) with `mode`
  // before the umask; a linker keeps that mode, so executables ask for 0777.
  static Result<StagedOutput, std::error_code> reserve(const std::string& target, mode_t mode);

  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  StagedOutput(StagedOutput&& other) noexcept;
  StagedOutput& operator=(StagedOutput&&) = delete;
  ~StagedOutput();

  const std::string& path() const { return staged_; }
  const std::string& target() const { return target_; }
  Result<Unit, std::error_code> commit();

 private:
  StagedOutput(std::string target, std::string staged) : target_(std::move(target)), staged_(std::move(staged)) {}
  std::string target_;
  std::string staged_;
  bool done_ = false;
};

}  // namespace vevez
