/*
 * Creates a uniquely named directory below /tmp, fills it with files on request and deletes the
 * whole tree when the object goes out of scope. Methods that take a relative path join it to that
 * directory, and write and make_dir return the full path to hand to a tool.
 */
#pragma once
// A scratch directory for tests that run tools, removed with everything in it.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vevez::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = "/tmp/vevez-cli-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable string. If it fails,
    // path_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code form reports failures without throwing, as a destructor must.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the directory while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rest) const { return path_ + "/" + std::string(rest); }

  std::string write(std::string_view relative, std::string_view text, bool executable = false) const {
    std::filesystem::path file = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // chmod runs.
    std::ofstream(file, std::ios::binary) << text;
    if (executable) ::chmod(file.c_str(), 0755);
    return file.string();
  }
  std::string make_dir(std::string_view relative) const {
    std::filesystem::create_directories(std::filesystem::path(path_) / relative);
    return *this / relative;
  }
  // The names in a directory below this one ("" for this one), sorted.
  std::vector<std::string> list(std::string_view relative = "") const {
    std::vector<std::string> names;
    std::error_code ec;
    // A directory that cannot be opened lists as empty.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path_) / relative, ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vevez::testing
