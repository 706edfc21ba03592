/*
 * Runs the publish checklist on the current directory and, once it passes, prints the registry
 * entry to propose and writes it to a temporary file. Failures are collected rather than returned
 * one by one, so a single run shows everything there is to fix. When none are left, the package
 * name, the version and the origin URL are known to be present, and the code that builds the entry
 * relies on that. The owner comes from --owner or else from the origin URL. Nothing is uploaded:
 * git is only asked questions.
 */
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/color.h"
#include "cli/pkg/add_sources.h"
#include "cli/pkg/commands.h"
#include "cli/pkg/git.h"
#include "cli/pkg/mirrors.h"
#include "cli/pkg/print.h"
#include "cli/pkg/publish.h"
#include "cli/pkg/settings.h"
#include "project/manifest.h"
#include "project/registry_index.h"
#include "support/file.h"
#include "support/printable.h"
#include "support/process.h"
#include "support/url.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::pkg {
namespace {

namespace fs = std::filesystem;

// One line of the checklist; a failed check keeps its text for the count.
void print_check_line(bool passed, std::string_view pass_text, std::string_view fail_text,
                      std::vector<std::string>& failures) {
  bool color = use_color();
  std::string mark = passed ? paint(ansi::kGreen, "\u2713", color) : paint(ansi::kRed, "\u2717", color);
  print_out("  " + mark + " " + std::string(passed ? pass_text : fail_text) + "\n");
  if (!passed) failures.emplace_back(fail_text);
}

// Git's own words from a run_git failure, without the command line before them.
std::string git_message(std::string_view failure) {
  // `git status failed:` followed by a line `fatal: x` becomes `fatal: x`. A text without such a
  // first line is returned whole.
  size_t end = failure.find('\n');
  if (failure.starts_with("git ") && end != std::string_view::npos && failure.substr(0, end).ends_with(" failed:")) {
    return std::string(failure.substr(end + 1));
  }
  return std::string(failure);
}

// Strips every repeat of the suffix, so `tool//` without `/` is `tool`. The suffix must not be
// empty, or the loop would not end.
std::string without_trailing(std::string_view text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return std::string(text);
}

// The driver runs itself for the type check: its own executable, else the
// `vevez` that PATH finds.
std::string own_executable() {
  // The /proc link is a Linux feature; where it cannot be read, the error code selects the name to
  // look up in PATH.
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("vevez") : self.string();
}

struct TypeCheck {
  bool passed = false;
  std::string errors;  // the child's standard error, trimmed
};

TypeCheck type_check(const fs::path& entry) {
  process::Command command;
  command.argv = {own_executable(), "check", entry.string()};
  // Both streams are captured so the child's output does not land in the middle of the checklist.
  // Only the standard error is used.
  command.capture_stdout = true;
  command.capture_stderr = true;
  auto ran = process::run(command);
  // A child that could not be run counts as not passed and leaves no error text.
  if (!ran) return TypeCheck{};
  return TypeCheck{ran->status.success(), std::string(trim_white_space(utf8::lossy(ran->err)))};
}

bool has_line(std::string_view text, std::string_view wanted) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (trim_white_space(text.substr(0, end)) == wanted) return true;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return false;
}

// The width counts bytes, and at least one space is added: `ab` gets three spaces at width 5 and
// one at width 2, so the next column never touches the text.
std::string pad(std::string_view text, size_t width) {
  std::string out(text);
  out.append(out.size() < width ? width - out.size() : 1, ' ');
  return out;
}

}  // namespace

std::optional<std::string> owner_from_origin(std::string_view url) {
  // Slashes go before the suffix, since a text ending in `.git/` does not end in `.git`.
  std::string text = without_trailing(without_trailing(url, "/"), ".git");
  // `host:Team/tool.git` leaves the path `Team/tool` and so the owner `team`. After a URL scheme
  // the path starts with `//`, which only adds empty pieces at the front, and a port joins the
  // front too; the owner is counted from the end.
  size_t colon = text.rfind(':');
  std::string_view path =
      colon == std::string::npos ? std::string_view(text) : std::string_view(text).substr(colon + 1);
  std::vector<std::string_view> pieces;
  for (;;) {
    size_t slash = path.find('/');
    pieces.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (pieces.size() < 2) return std::nullopt;
  std::string_view owner = pieces[pieces.size() - 2];
  // An HTTPS URL with a single piece after the host has the host next to last, and its dot gives
  // it away.
  if (owner.find('.') != std::string_view::npos) return std::nullopt;
  std::string lower(owner);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string publish_usage() {
  return "vevez publish \u2014 check this package and produce its registry entry\n\n"
         "  vevez publish\n" +
         pad("  vevez publish --owner " + std::string(kExampleOwner), 32) +
         "when the git remote is not where you publish from\n\n"
         "Checks that it has a name, a version, an entry point, that it type-checks,\n"
         "that the tree is clean and that v<version> is tagged and pushed. Then writes\n"
         "the index entry to add to the registry in a pull request.\n\n"
         "The registry hosts nothing, so there is no upload: your repository is where\n"
         "the code lives, and a tag is a release.\n";
}

Status pkg_publish(const Args& args) {
  // Help is looked for before anything is read or run, so it also works outside a package.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      print_out(publish_usage() + "\n");
      return ok_status();
    }
  }
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return err(ec.message());
  std::optional<std::string> owner;
  // Only the first --owner counts. A following word that begins with `-` is taken for another
  // option, not for the owner, which then has to come from the origin URL.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--owner") continue;
    if (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1].front() != '-')) owner = args[i + 1];
    break;
  }
  auto read = read_manifest(cwd);
  bool manifest_read = static_cast<bool>(read);
  // An unreadable manifest is replaced by an empty one, so the name and version checks below fail
  // and the remaining checks still run.
  Manifest manifest = manifest_read ? std::move(*read) : Manifest{};

  std::vector<std::string> failures;
  print_check_line(manifest.name.has_value(), "vesk.toml names the package", "vesk.toml has no [package] name",
                   failures);
  print_check_line(manifest.version.has_value(), "vesk.toml has a version", "vesk.toml has no [package] version",
                   failures);
  fs::path entry = lib_entry(cwd);
  bool has_entry = file::is_file(entry);
  print_check_line(has_entry, "src/lib.vesk is there", "no entry point: expected " + entry.string(), failures);
  if (has_entry) {
    // A package with dependencies but no deps/ directory would fail for that reason alone, so the
    // check is skipped with a notice and not counted as a failure. An unread manifest cannot show
    // any dependencies, so the check is run.
    if (!manifest_read || manifest.dependencies.empty() || file::is_dir(cwd / "deps")) {
      TypeCheck checked = type_check(entry);
      print_check_line(checked.passed, "it type-checks", "it does not type-check:\n" + checked.errors, failures);
    } else {
      print_out("  " + paint(ansi::kYellow, "~", use_color()) +
                " not type-checked: its own dependencies are not installed here \n"
                "      run `vevez install` first to have this checked too\n");
    }
  }

  std::string dir = cwd.string();
  std::optional<std::string> origin;
  // A failing git call and an empty answer both leave `origin` unset, and so both fail the next
  // check.
  if (auto got = run_git({"-C", dir, "remote", "get-url", "origin"})) {
    std::string url(trim_white_space(*got));
    if (!url.empty()) origin = std::move(url);
  }
  print_check_line(origin.has_value(), "it has a git remote",
                   "no `origin` remote: the registry records a URL, so the code has to be pushed somewhere", failures);
  // A status that fails says nothing about the tree: that is no pass.
  auto status = run_git({"-C", dir, "status", "--porcelain"});
  // `--porcelain` prints a line for each changed or untracked file, so a clean tree is an empty
  // answer from a call that succeeded.
  print_check_line(status && trim_white_space(*status).empty(), "the working tree is clean",
                   status ? std::string("there are uncommitted changes: they will not be in what people install")
                          : "cannot tell whether there are uncommitted changes: " + git_message(status.error()),
                   failures);
  if (manifest.version) {
    std::string tag = "v" + *manifest.version;
    // git treats the argument as a pattern, so has_line then looks for the exact tag among the
    // matches.
    auto tags = run_git({"-C", dir, "tag", "--list", tag});
    bool tagged = tags && has_line(*tags, tag);
    print_check_line(tagged, tag + " is tagged",
                     "no " + tag + " tag -- versions are tags:\n      git tag " + tag + " && git push --tags",
                     failures);
    if (tagged) {
      // ls-remote succeeds with no output when the remote lacks the ref, so the output has to be
      // tested as well as the result.
      auto remote = run_git({"-C", dir, "ls-remote", "--tags", "origin", "refs/tags/" + tag});
      print_check_line(remote && !trim_white_space(*remote).empty(), tag + " is on the remote",
                       tag + " exists here but not on origin:\n      git push --tags", failures);
    }
  }
  if (!failures.empty()) {
    return err(std::to_string(failures.size()) + " thing" + (failures.size() == 1 ? "" : "s") +
               " to fix before this can be published");
  }

  // Credentials in the origin URL stay on this machine: not in the entry,
  // and not taken for an owner.
  std::string git_url = url::without_userinfo(*origin);
  if (!owner) {
    owner = owner_from_origin(git_url);
    if (!owner) {
      return err("cannot tell who owns this: pass --owner <your " + std::string(kCodeHostName) + " login>");
    }
  }
  std::string registry_name = *owner + "/" + *manifest.name;
  // The path exists only for a valid name, which makes this the check on both the owner and the
  // package name before they are used in a file name.
  auto entry_path = index_path(registry_name);
  if (!entry_path)
    return err("`" + printable(registry_name) + "` is not a valid package name (lowercase, digits, - _ .)");

  IndexEntry index_entry;
  index_entry.name = registry_name;
  auto normalized = normalize_git_url(git_url);
  // A URL that cannot be normalized is recorded as it stands, already without its credentials.
  index_entry.git = normalized ? std::move(*normalized) : git_url;
  auto text = index_entry.format();
  // The error text may quote the URL, so it is redacted like the other messages.
  if (!text) return err(url::redact(text.error()));
  // The temporary directory is shared: a link planted at the name is
  // replaced, never written through.
  fs::path written = fs::path(file::temp_dir()) / (*owner + "-" + *manifest.name + "-entry.toml");
  if (auto put = file::replace_unfollowed(written, *text); !put) return err(put.error().message());

  std::string out = "\n" + paint_green("\u2713") + " ready to publish as " + paint_bold(registry_name) + "\n";
  out += "\nAdd this file to the index and open a pull request:\n\n  " + *entry_path + "\n\n";
  // Indents the entry line by line. The loop stops on an empty rest, so a final line end adds no
  // blank line, and a last line without one is still shown.
  std::string_view lines = *text;
  while (!lines.empty()) {
    size_t end = lines.find('\n');
    out += "      " + std::string(lines.substr(0, end)) + "\n";
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
  }
  out += "\n  (also written to " + written.string() + ")\n";
  out += "\n  " + url::redact(registry_url()) +
         "\n  A maintainer reviews it; unreviewed entries in your own namespace are merged after 48 hours.\n";
  // Printed only after the file was written, so the path named in the text exists by then.
  print_out(out);
  return ok_status();
}

}  // namespace vevez::pkg
