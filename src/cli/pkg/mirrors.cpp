/*
 * Keeps bare git mirrors in a cache directory and answers questions about them by running git. An
 * update creates the cache, refuses a URL that git could read as an option, then fetches if the
 * mirror has a HEAD file and clones if not. A failed fetch falls back on the older copy, while a
 * failed clone is an error because there is nothing to fall back on. The queries do not contact
 * the remote, so they see new commits and tags only after an update.
 */
#include "cli/pkg/mirrors.h"

#include <cstdio>
#include <cstdlib>

#include "cli/pkg/git.h"
#include "cli/pkg/settings.h"
#include "cli/spinner.h"
#include "project/tree_hash.h"
#include "support/file.h"
#include "support/url.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::pkg {
namespace {

namespace fs = std::filesystem;

// An existing directory is no error for create_directories, so both updates can call this every
// time.
Status create_cache(const fs::path& cache) {
  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec) return err("create " + cache.string() + ": " + ec.message());
  return ok_status();
}

void warn(std::string_view text) {
  std::string line = "  warning: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Clones into a fresh directory beside the mirror and renames it into place,
// so an interrupted clone never leaves a mirror without HEAD behind.
Result<fs::path> clone_mirror(std::string_view url, const fs::path& mirror, std::string message) {
  file::remove_dir_leftovers(mirror);
  auto fresh = file::make_dir_beside(mirror);
  if (!fresh) return err("create " + mirror.string() + ": " + fresh.error().message());
  Spinner spinner = Spinner::start(std::move(message));
  // `--` ends the options, so git reads the URL and the target path as plain operands.
  auto cloned = run_git({"clone", "--quiet", "--bare", "--", std::string(url), fresh->string()});
  spinner.stop();
  // Failures of the clean-up go in here unread, so the caller gets the clone or rename error that
  // led to it.
  std::error_code ignored;
  if (!cloned) {
    fs::remove_all(*fresh, ignored);
    return err(std::move(cloned).error());
  }
  if (auto placed = file::replace_dir(*fresh, mirror); !placed) {
    fs::remove_all(*fresh, ignored);
    return err("create " + mirror.string() + ": " + placed.error().message());
  }
  return mirror;
}

Status refuse_option_like(std::string_view what, std::string_view url) {
  if (!url.starts_with('-')) return ok_status();
  return err(std::string(what) + " `" + url::redact(url) + "` begins with `-`, which git would take for an option");
}

}  // namespace

bool mirror_exists(const fs::path& mirror) { return file::is_file(mirror / "HEAD"); }

fs::path dependency_mirror_path(const fs::path& base, std::string_view name, std::string_view url) {
  // The hash of the URL keeps mirrors of one name with different URLs apart: after a dependency's
  // URL changes, the next update clones afresh instead of fetching from the old remote.
  return cache_dir(base) / (std::string(name) + "-" + short_name_hash(url) + ".git");
}

fs::path cache_dir(const fs::path& base) {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return fs::path(home) / ".vesk" / "cache";
  return base / ".vesk" / "cache";
}

std::string registry_url() {
  const char* value = std::getenv("VESK_REGISTRY");
  // Validity is tested before trimming, and a value that is not UTF-8 falls to the default just
  // like a blank one.
  if (value != nullptr && utf8::is_valid(value) && !trim_white_space(value).empty()) return value;
  return std::string(kDefaultRegistryUrl);
}

Result<fs::path> update_registry_mirror(const fs::path& base) {
  std::string url = registry_url();
  fs::path cache = cache_dir(base);
  if (Status made = create_cache(cache); !made) return err(std::move(made).error());
  if (Status usable = refuse_option_like("VESK_REGISTRY", url); !usable) return err(std::move(usable).error());
  fs::path mirror = cache / ("registry-" + short_name_hash(url) + ".git");
  if (mirror_exists(mirror)) {
    Spinner spinner = Spinner::start("updating the registry index");
    // A bare clone configures no fetch refspec, so one is named here. It writes the remote's
    // branches straight onto the mirror's own, which also moves the branch HEAD points at, and `+`
    // accepts rewritten history.
    auto fetched =
        run_git({"--git-dir", mirror.string(), "fetch", "--quiet", "--force", "origin", "+refs/heads/*:refs/heads/*"});
    spinner.stop();
    if (!fetched) {
      warn("could not update the registry index from " + url::redact(url) + "; using the copy fetched before");
    }
    return mirror;
  }
  auto cloned = clone_mirror(url, mirror, "fetching the registry index");
  if (!cloned) {
    return err("cannot reach the registry at " + url::redact(url) + "\n  " + cloned.error() +
               "\n  Set VESK_REGISTRY to another index, or give a git URL directly.");
  }
  return mirror;
}

Result<fs::path> mirror_git_dependency(const fs::path& base, std::string_view name, std::string_view url) {
  fs::path cache = cache_dir(base);
  if (Status made = create_cache(cache); !made) return err(std::move(made).error());
  if (Status usable = refuse_option_like("`" + std::string(name) + "`: the git URL", url); !usable) {
    return err(std::move(usable).error());
  }
  fs::path mirror = dependency_mirror_path(base, name, url);
  if (mirror_exists(mirror)) {
    Spinner spinner = Spinner::start("checking " + std::string(name) + " for new versions");
    // `--tags` also brings tags that no fetched branch reaches, and `--force` lets a tag that
    // moved on the remote replace the old one.
    auto fetched = run_git({"--git-dir", mirror.string(), "fetch", "--quiet", "--tags", "--force", "origin",
                            "+refs/heads/*:refs/heads/*"});
    spinner.stop();
    if (!fetched) {
      warn("could not update " + std::string(name) + " from " + url::redact(url) + "; using the copy fetched before");
    }
    return mirror;
  }
  return clone_mirror(url, mirror, "fetching " + std::string(name));
}

Result<std::optional<std::string>> git_show_file(const fs::path& mirror, std::string_view path) {
  auto shown = run_git({"--git-dir", mirror.string(), "show", "HEAD:" + std::string(path)});
  if (shown) return std::optional<std::string>(std::move(*shown));
  // Only a path that HEAD does not have reads as nothing; any other failure
  // (a broken mirror, no git) is reported as it is.
  auto listed = run_git({"--git-dir", mirror.string(), "ls-tree", "--name-only", "HEAD", "--", std::string(path)});
  if (listed && trim_white_space(*listed).empty()) return std::optional<std::string>();
  // The error from `git show` is returned, not the one from ls-tree, since it concerns what the
  // caller asked for.
  return err(std::move(shown).error());
}

Result<std::vector<std::optional<std::string>>> git_show_files(const fs::path& mirror,
                                                               const std::vector<std::string>& paths) {
  std::vector<std::optional<std::string>> texts;
  if (paths.empty()) return texts;
  // One request line per path; a path holding a line break would split its
  // request in two, so it is answered as missing without asking.
  std::string requests;
  for (const auto& path : paths) {
    if (path.find_first_of("\r\n") == std::string::npos) requests += "HEAD:" + path + "\n";
  }
  // The child answers in the order of the requests, so the loop below pairs answers with paths by
  // position alone.
  auto answered = run_git_bytes({"--git-dir", mirror.string(), "cat-file", "--batch"}, std::move(requests));
  if (!answered) return err(std::move(answered).error());
  // Each answer is "<request> missing" (or "ambiguous"), or a header
  // "<id> <type> <size>" followed by that many bytes and a line end.
  std::string_view rest = *answered;
  for (const auto& path : paths) {
    // This must be the same test as when the requests were built: a path that was never asked
    // about must not use up the next path's answer.
    if (path.find_first_of("\r\n") != std::string::npos) {
      texts.emplace_back();
      continue;
    }
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) return err("git cat-file gave no answer for " + path);
    std::string_view header = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    // The last word decides: `<id> blob 12` gives `12`, while `HEAD:a.txt missing` gives
    // `missing`, which is no number and so means no file. Searching from the right keeps spaces in
    // a path from mattering.
    size_t space = header.rfind(' ');
    std::string_view size_text = space == std::string_view::npos ? header : header.substr(space + 1);
    uint64_t size = 0;
    // At most 15 digits are accepted, so the sum below cannot overflow 64 bits. `120` builds up as
    // 1, 12, 120.
    bool numeric = !size_text.empty() && size_text.size() < 16;
    for (char c : size_text) {
      numeric = numeric && c >= '0' && c <= '9';
      if (numeric) size = size * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!numeric) {
      texts.emplace_back();
      continue;
    }
    // Tested before cutting, because substr would quietly return a shorter text.
    if (size > rest.size()) return err("git cat-file cut the text of " + path + " short");
    std::string_view blob = rest.substr(0, static_cast<size_t>(size));
    rest.remove_prefix(static_cast<size_t>(size));
    // The line end after the content is not part of the size. Left in place, it would read as an
    // empty header for the next path.
    if (rest.starts_with('\n')) rest.remove_prefix(1);
    // A directory is answered as a tree with a size and a body. Its bytes are already skipped
    // here, so it can count as no file while the next header still starts in the right place.
    if (header.find(" blob ") == std::string_view::npos) {
      texts.emplace_back();
      continue;
    }
    // Sizes count raw bytes, so replacing malformed UTF-8, which can change the length, waits
    // until the blob is cut out.
    texts.emplace_back(utf8::lossy(blob));
  }
  return texts;
}

Result<std::vector<TaggedVersion>> version_tags(const fs::path& mirror) {
  auto listed = run_git({"--git-dir", mirror.string(), "tag", "--list"});
  if (!listed) return err(std::move(listed).error());
  std::vector<TaggedVersion> tags;
  std::string_view rest = *listed;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trim_white_space(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    // Tags that do not parse as a version are passed over. The tag's own text is kept beside the
    // version, so the exact tag name stays at hand.
    if (auto version = Version::parse(line)) tags.push_back(TaggedVersion{std::move(*version), std::string(line)});
  }
  return tags;
}

bool is_commit_id(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<std::string> rev_parse_commit(const fs::path& mirror, std::string_view rev) {
  // `^{commit}` makes git follow an annotated tag to its commit and fail for a tree or a blob, and
  // `--verify` demands exactly one object.
  auto parsed = run_git(
      {"--git-dir", mirror.string(), "rev-parse", "--verify", "--end-of-options", std::string(rev) + "^{commit}"});
  if (!parsed) return err(std::move(parsed).error());
  std::string commit(trim_white_space(*parsed));
  if (!is_commit_id(commit)) {
    return err("git rev-parse gave `" + commit + "` for `" + std::string(rev) + "`, which is not a commit id");
  }
  return commit;
}

Result<std::string> remote_head_commit(const fs::path& mirror) {
  return rev_parse_commit(mirror, "refs/remotes/origin/HEAD");
}

}  // namespace vevez::pkg
