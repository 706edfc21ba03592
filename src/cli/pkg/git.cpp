/*
 * Builds the argument list, runs git and turns a failed start or a non-zero exit into an error
 * text. `run_git` is the text form on top of `run_git_bytes`.
 */
#include "cli/pkg/git.h"

#include <unistd.h>

#include "support/process.h"
#include "support/text_list.h"
#include "support/url.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::pkg {

Result<std::string> run_git(const std::vector<std::string>& args) {
  auto out = run_git_bytes(args, std::string());
  if (!out) return out;
  // Callers that need exact bytes, such as file contents, must use the other function.
  return utf8::lossy(*out);
}

Result<std::string> run_git_bytes(const std::vector<std::string>& args, std::string input) {
  process::Command command;
  command.argv.reserve(args.size() + 1);
  command.argv.push_back("git");
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.capture_stdout = true;
  command.capture_stderr = true;
  command.stdin_text = std::move(input);
  if (::isatty(0) != 1) command.env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  auto ran = process::run(command);
  if (!ran) return err("git is needed for git dependencies but could not be run: " + ran.error());
  if (!ran->status.success()) {
    std::string message =
        "git " + join(args, " ") + " failed:\n" + std::string(trim_white_space(utf8::lossy(ran->err)));
    // The whole message is masked, since a URL can appear both in the arguments and in what git
    // wrote.
    return err(url::redact(message));
  }
  return std::move(ran->out);
}

}  // namespace vevez::pkg
