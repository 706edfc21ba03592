/*
 * Compares device and inode numbers rather than spellings, and stops at the first input that is
 * the same file as the output.
 */
#include "cli/output_guard.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/printable.h"

namespace vevez {

Result<Unit> check_output_not_input(const std::string& output, const std::vector<std::string>& inputs) {
  // The output is looked at once: a program of many modules has as many inputs.
  struct stat out;
  if (::stat(output.c_str(), &out) != 0) return Unit{};
  for (const std::string& input : inputs) {
    struct stat in;
    // An input that stat cannot examine is skipped, not reported.
    if (::stat(input.c_str(), &in) != 0 || in.st_dev != out.st_dev || in.st_ino != out.st_ino) continue;
    const std::string shown = std::filesystem::path(input).lexically_normal().string();
    std::string text = "the output `" + printable(output) + "` is ";
    // For output `./a` and input `a` both normalize to `a`, so a second name would add nothing.
    if (std::filesystem::path(output).lexically_normal() != shown) {
      text += "the same file as `" + printable(shown) + "`, ";
    }
    return err(text + "an input of this command: writing the output would destroy it.\n  Choose another output path.");
  }
  return Unit{};
}

}  // namespace vevez
