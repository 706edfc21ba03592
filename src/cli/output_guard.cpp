#include "cli/output_guard.h"

#include "support/file.h"
#include "support/printable.h"

namespace vevez {

Result<Unit> check_output_not_input(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (!file::same_file(output, input)) continue;
    std::string text = "the output `" + printable(output) + "` is ";
    if (output != input) text += "the same file as `" + printable(input) + "`, ";
    return err(text + "an input of this command: writing the output would destroy it.\n  Choose another output path.");
  }
  return Unit{};
}

}  // namespace vevez
