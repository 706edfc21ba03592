/*
 * Refreshes the local mirror of the registry index, lists its entry files, reads them all in one
 * batch and prints the entries that hold the search term. Data goes from a path listing to texts,
 * then to parsed entries and last to pointers into the sorted entries. A failed mirror, listing or
 * batch read ends the command with an error, while a single bad entry costs only a warning on
 * stderr. Finding nothing is a success with a message of its own.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/pkg/commands.h"
#include "cli/pkg/git.h"
#include "cli/pkg/mirrors.h"
#include "cli/pkg/print.h"
#include "cli/pkg/search.h"
#include "support/printable.h"
#include "support/unicode.h"
#include "support/url.h"
#include "support/utf8.h"

namespace vevez::pkg {
namespace {

namespace fs = std::filesystem;

// A broken entry is still left out, but never without a word.
void warn_skipped(std::string_view path, std::string_view reason) {
  std::string line = "warning: skipped " + printable(path) + ": " + std::string(reason) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Counts with utf8::count rather than in bytes, so a name with multi-byte characters still lines
// up. The comparison also keeps the unsigned subtraction from wrapping: a text at or over the
// width comes back unchanged.
std::string pad(std::string_view text, size_t width) {
  std::string out(text);
  size_t shown = utf8::count(text);
  if (shown < width) out.append(width - shown, ' ');
  return out;
}

}  // namespace

std::vector<std::string> index_entry_paths(std::string_view listing) {
  std::vector<std::string> paths;
  while (!listing.empty()) {
    size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    // A last line without a newline needs its own case: npos + 1 wraps to 0, so the same text
    // would be taken again and the loop would never end.
    listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() >= 6 && line.starts_with("index/") && line.ends_with(".toml") &&
        line.find("_aliases") == std::string_view::npos) {
      paths.emplace_back(line);
    }
  }
  return paths;
}

std::string lower_case(std::string_view text) {
  std::u32string lower;
  // One character can lower to several, so the results are appended to a new string instead of
  // replacing characters in place.
  for (char32_t c : utf8::decode(text)) unicode::append_lower(lower, c);
  return utf8::encode(lower.data(), lower.data() + lower.size());
}

bool package_matches_query(std::string_view query, const IndexEntry& entry) {
  if (query.empty()) return true;
  if (lower_case(entry.name).find(query) != std::string::npos) return true;
  return entry.description && lower_case(*entry.description).find(query) != std::string::npos;
}

Status pkg_search(const Args& args) {
  std::string query;
  for (const auto& a : args) {
    // The first argument without a leading dash is the term and later ones are ignored: `--x Json
    // http` searches for "json". With no such argument the query stays empty and finds every
    // entry. The empty() test must come first, since front() needs a character.
    if (a.empty() || a.front() != '-') {
      query = lower_case(a);
      break;
    }
  }
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return err(ec.message());
  auto mirror = update_registry_mirror(cwd);
  if (!mirror) return err(std::move(mirror).error());
  auto listed = run_git({"--git-dir", mirror->string(), "ls-tree", "-r", "--name-only", "HEAD"});
  if (!listed) return err(std::move(listed).error());
  std::vector<std::string> paths = index_entry_paths(*listed);
  // One git child reads every entry: one per entry is slow on a large index.
  auto texts = git_show_files(*mirror, paths);
  if (!texts) return err(std::move(texts).error());

  std::vector<IndexEntry> entries;
  for (size_t i = 0; i < paths.size(); ++i) {
    // texts[i] is taken as the content of paths[i], so the paths must keep the order they had when
    // they were handed to git_show_files.
    if (!(*texts)[i]) {
      warn_skipped(paths[i], "it cannot be read");
      continue;
    }
    auto entry = IndexEntry::parse(*(*texts)[i]);
    if (!entry) {
      warn_skipped(paths[i], entry.error());
      continue;
    }
    entries.push_back(std::move(*entry));
  }
  // Sorting has to be finished before the matches are collected, because those point into this
  // vector. Entries with equal names keep the order of the listing.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.name < b.name; });

  std::string registry = url::redact(registry_url());
  if (entries.empty()) {
    print_out("the registry has no packages yet\n  the index is " + registry +
              "\n  adding one is a pull request there -- see CONTRIBUTING.md\n");
    return ok_status();
  }
  std::vector<const IndexEntry*> matches;
  for (const auto& entry : entries) {
    if (package_matches_query(query, entry)) matches.push_back(&entry);
  }
  if (matches.empty()) {
    print_out("nothing in the registry matches `" + query + "`\n  " + std::to_string(entries.size()) +
              (entries.size() == 1 ? " package in " : " packages in ") + registry + "\n");
    return ok_status();
  }
  // Only matches count towards the column: for names of 3 and 10 characters the width is 10, the
  // shorter gets 7 spaces, and both descriptions start after 14 characters.
  size_t width = 0;
  for (const auto* entry : matches) width = std::max(width, utf8::count(entry->name));
  std::string out;
  for (const auto* entry : matches) {
    if (entry->description) {
      out += "  " + pad(entry->name, width) + "  " + *entry->description + "\n";
    } else {
      out += "  " + entry->name + "\n";
    }
  }
  out += "\nvevez add <name>\n";
  print_out(out);
  return ok_status();
}

}  // namespace vevez::pkg
