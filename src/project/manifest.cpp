/*
 * Turns the text of vesk.toml into a Manifest and finds projects and dependencies on disk. Reading
 * takes two passes: logical_lines joins lists spread over several lines while keeping line
 * numbers, then parse_manifest follows the section headers and hands each entry to apply_line,
 * which picks the value parser for that section. The first error ends the parse, so a caller gets
 * a whole manifest or a message. The path functions build on that reader: walk_dependencies places
 * names through dependency_dir and reads each folder's manifest as it goes. Nothing is kept
 * between calls.
 */
#include "project/manifest.h"

#include <algorithm>

#include "support/file.h"
#include "support/lexical_path.h"
#include "support/white_space.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;
constexpr size_t npos = std::string_view::npos;

std::string at_line(size_t line) { return "vesk.toml:" + std::to_string(line) + ": "; }

// The first `target` that is not inside a closed pair of double quotes: a
// quoted value may hold '#' or ',', while an unbalanced quote protects nothing.
size_t find_unquoted(std::string_view s, char target, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == target) return i;
    if (s[i] == '"') {
      // Jumps to the closing quote, so in `a = "x#y" # z` the first '#' is passed over and the
      // second one is found. Without a closing quote the scan just goes on with the next
      // character.
      size_t close = s.find('"', i + 1);
      if (close != npos) i = close;
    }
  }
  return npos;
}

// The result is a view into `line`, so it lives only as long as that text.
std::string_view comment_free(std::string_view line) { return line.substr(0, find_unquoted(line, '#')); }

bool contains(std::string_view s, char c) { return s.find(c) != npos; }

// The '=' keeps section headers out: `[link]` holds brackets but assigns nothing. Brackets count
// inside quotes too, which is why the manifest writer tests its lines with opens_continued_list.
bool opens_list(std::string_view part) { return contains(part, '=') && contains(part, '[') && !contains(part, ']'); }

// Pass 1: physical lines ("\n", or "\r\n") into logical lines, one per
// physical line so positions stay line numbers; a continued list is joined
// onto its opening line and the lines it swallows stand empty.
std::vector<std::string> logical_lines(std::string_view text) {
  std::vector<std::string_view> physical = manifest_lines(text);
  std::vector<std::string> logical;
  logical.reserve(physical.size());
  for (size_t i = 0; i < physical.size(); ++i) {
    std::string_view part = comment_free(physical[i]);
    if (!opens_list(part)) {
      // Kept with its comment, which parse_manifest cuts off later.
      logical.emplace_back(physical[i]);
      continue;
    }
    std::string joined(trim_white_space(part));
    size_t next = i + 1;
    while (next < physical.size()) {
      // The comment has to go before joining: once the lines are one, a '#' would cut off all that
      // was joined after it.
      std::string_view more = comment_free(physical[next++]);
      joined += ' ';
      joined += trim_white_space(more);
      if (contains(more, ']')) break;
    }
    logical.push_back(std::move(joined));
    // Three lines `libs = [`, `"a",` and `]` become `libs = [ "a", ]` and two empty strings, so
    // the entry after them still has its own line number. A list that is never closed swallows the
    // rest of the text, and its error names the opening line.
    for (size_t k = i + 1; k < next; ++k) logical.emplace_back();
    // The loop's own ++i then lands on the first line not yet consumed.
    i = next - 1;
  }
  return logical;
}

Result<DepSpec> parse_dependency_value(std::string_view text, size_t line) {
  std::string_view value = trim_white_space(text);
  if (value.empty() || value.front() != '{') {
    // A value that is not a table is a version requirement, quoted or bare. An empty one also
    // comes here and fails in parse_string_value.
    auto req = parse_string_value(value, line);
    if (!req) return err(std::move(req).error());
    return DepSpec{DepSpec::Req{std::move(*req)}};
  }
  // An inline table is judged by the first of these keys it holds.
  if (auto name = inline_table_get(value, "registry")) return DepSpec{DepSpec::Registry{*name, read_dep_ref(value)}};
  if (auto url = inline_table_get(value, "git")) return DepSpec{DepSpec::Git{*url, read_dep_ref(value)}};
  if (auto path = inline_table_get(value, "path")) return DepSpec{DepSpec::Path{*path}};
  // Has to stay last, because "version" is also a pin: `{ git = "u", version = "1" }` must become
  // a Git dependency pinned to version 1, not a bare requirement.
  if (auto req = inline_table_get(value, "version")) return DepSpec{DepSpec::Req{*req}};
  return err(at_line(line) + "dependency table needs path = \"\u2026\", git = \"\u2026\" or version = \"\u2026\"");
}

void append(std::vector<std::string>& to, std::vector<std::string>&& items) {
  for (auto& item : items) to.push_back(std::move(item));
}

Status apply_link_key(LinkSettings& link, std::string_view key, std::string_view value, size_t line) {
  // The value is read before the key is judged: a bad value reports itself.
  auto list = parse_list_value(value, line);
  if (!list) return err(std::move(list).error());
  if (key == "libs") {
    link.libs = std::move(*list);
  } else if (key == "pkg-config" || key == "pkg_config") {
    link.pkg_config = std::move(*list);
  } else if (key == "objects" || key == "archives") {
    // Both keys feed one list, so they add up in the order written. The other keys assign, so a
    // repeated `libs` keeps only its last list.
    append(link.objects, std::move(*list));
  } else if (key == "include") {
    link.include = std::move(*list);
  } else if (key == "flags") {
    link.flags = std::move(*list);
  } else {
    return err(at_line(line) + "`" + std::string(key) +
               "` is not a [link] key. Use libs, pkg-config, objects, include, flags or deps.");
  }
  return ok_status();
}

Status apply_build_key(std::vector<std::string>& build, std::string_view key, std::string_view value, size_t line) {
  auto list = parse_list_value(value, line);
  if (!list) return err(std::move(list).error());
  if (key != "cargo" && key != "rust") {
    return err(at_line(line) + "`" + std::string(key) + "` is not a [build] key. Use cargo.");
  }
  // Both spellings add to the same list, and repeated keys add up.
  append(build, std::move(*list));
  return ok_status();
}

Status apply_line(Manifest& manifest, std::string_view section, std::string_view key, std::string_view value,
                  size_t line) {
  if (section == "package") {
    // Other [package] keys are passed over before their value is parsed, so a value this reader
    // could not take does no harm there.
    if (key != "name" && key != "version") return ok_status();
    auto text = parse_string_value(value, line);
    if (!text) return err(std::move(text).error());
    (key == "name" ? manifest.name : manifest.version) = std::move(*text);
    return ok_status();
  }
  if (section == "dependencies") {
    auto spec = parse_dependency_value(value, line);
    if (!spec) return err(std::move(spec).error());
    // A name listed twice keeps its last value.
    manifest.dependencies.insert_or_assign(std::string(key), std::move(*spec));
    return ok_status();
  }
  // Must come before the general [link] case, since apply_link_key rejects `deps` as an unknown
  // key.
  if (section == "link" && key == "deps") {
    auto list = parse_list_value(value, line);
    if (!list) return err(std::move(list).error());
    append(manifest.link_deps, std::move(*list));
    return ok_status();
  }
  if (section == "link") return apply_link_key(manifest.link, key, value, line);
  if (section == "build") return apply_build_key(manifest.build, key, value, line);
  return ok_status();  // sections read elsewhere ([native], [window], ...) and keys before any header
}

}  // namespace

// Takes off one pair of matching quotes and nothing more: `'a'` gives a, while `"a` and a bare a
// come back as they stand. Escapes are not interpreted. An empty value or an inline table is an
// error.
Result<std::string> parse_string_value(std::string_view text, size_t line) {
  std::string_view value = trim_white_space(text);
  if (value.empty() || value.front() == '{') {
    return err(at_line(line) + "expected string, got " + std::string(text));
  }
  // A lone quote is both first and last character; without the size test, size() - 2 would wrap
  // around.
  if (value.size() > 1 &&
      ((value.front() == '\'' && value.back() == '\'') || (value.front() == '"' && value.back() == '"'))) {
    return std::string(value.substr(1, value.size() - 2));
  }
  return std::string(value);
}

// A value that does not begin with '[' is read as a list of one, so `libs = "m"` and `libs =
// ["m"]` mean the same.
Result<std::vector<std::string>> parse_list_value(std::string_view text, size_t line) {
  std::string_view value = trim_white_space(text);
  if (value.empty() || value.front() != '[') {
    auto one = parse_string_value(value, line);
    if (!one) return err(std::move(one).error());
    return std::vector<std::string>{std::move(*one)};
  }
  if (value.size() == 1 || value.back() != ']') return err(at_line(line) + "unclosed list");
  std::string_view inner = value.substr(1, value.size() - 2);
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    // Commas inside quotes do not split: `["a,b", "c"]` has two elements.
    size_t comma = find_unquoted(inner, ',', start);
    std::string_view element = trim_white_space(inner.substr(start, comma == npos ? npos : comma - start));
    // Empty elements are skipped, which permits a trailing comma and makes `[]` an empty list.
    if (!element.empty()) {
      auto item = parse_string_value(element, line);
      if (!item) return err(std::move(item).error());
      items.push_back(std::move(*item));
    }
    if (comma == npos) break;
    start = comma + 1;
  }
  return items;
}

// Searches the table's text for the key instead of parsing it. A match counts only when '{' or ','
// stands before it and '=' after it, white space aside. In `{ path = "git", git = "u" }` the first
// "git" follows a quote and is skipped; the second follows the comma and gives u.
std::optional<std::string> inline_table_get(std::string_view table, std::string_view key) {
  size_t from = 0;
  for (;;) {
    size_t match = table.find(key, from);
    // An empty key would match everywhere and never move `from` forward.
    if (match == npos || key.empty()) return std::nullopt;
    size_t after = match + key.size();
    // Set before the tests below, so that each `continue` resumes behind this match and the loop
    // ends.
    from = after;
    std::string_view before = trim_white_space_end(table.substr(0, match));
    if (before.empty() || (before.back() != '{' && before.back() != ',') || after >= table.size()) continue;
    size_t i = after;
    while (i < table.size() && (table[i] == ' ' || table[i] == '\t')) ++i;
    if (i >= table.size() || table[i] != '=') continue;
    i = skip_white_space(table, i + 1);
    // Only double-quoted values are read. Any other value ends the lookup as if the key were
    // absent; later matches are not tried.
    if (i >= table.size() || table[i] != '"') return std::nullopt;
    size_t close = table.find('"', i + 1);
    if (close == npos) return std::nullopt;
    return std::string(table.substr(i + 1, close - i - 1));
  }
}

// The lines are views into `text`, which must outlive them.
std::vector<std::string_view> manifest_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Stops when `start` reaches the end, so "a\n" is one line and not a second, empty one.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool opens_continued_list(std::string_view line) { return opens_list(comment_free(line)); }

// When a table holds several pins, the first in this order wins: tag, rev, branch, version.
std::optional<DepRef> read_dep_ref(std::string_view table) {
  if (auto text = inline_table_get(table, "tag")) return DepRef{DepRef::Kind::Tag, std::move(*text)};
  if (auto text = inline_table_get(table, "rev")) return DepRef{DepRef::Kind::Rev, std::move(*text)};
  if (auto text = inline_table_get(table, "branch")) return DepRef{DepRef::Kind::Branch, std::move(*text)};
  if (auto text = inline_table_get(table, "version")) return DepRef{DepRef::Kind::Version, std::move(*text)};
  return std::nullopt;
}

Result<Manifest> parse_manifest(std::string_view text) {
  Manifest manifest;
  std::string section;
  std::vector<std::string> lines = logical_lines(text);
  for (size_t index = 0; index < lines.size(); ++index) {
    // Index and line number agree because logical_lines gives one entry per physical line.
    size_t line = index + 1;
    std::string_view entry = trim_white_space(comment_free(lines[index]));
    if (entry.empty()) continue;
    // A bracketed line holding '=' is no header and goes on as an entry.
    if (entry.front() == '[' && entry.back() == ']' && !contains(entry, '=')) {
      section = trim_white_space(entry.substr(1, entry.size() - 2));
      continue;
    }
    // Splits at the first '=', so the value may hold more of them, as a URL with a query does.
    size_t eq = entry.find('=');
    if (eq == npos) return err(at_line(line) + "expected key = value");
    std::string_view key = trim_white_space(entry.substr(0, eq));
    std::string_view value = trim_white_space(entry.substr(eq + 1));
    if (Status applied = apply_line(manifest, section, key, value, line); !applied) {
      return err(std::move(applied).error());
    }
  }
  return manifest;
}

Result<Manifest> read_manifest(const fs::path& dir) {
  fs::path path = dir / "vesk.toml";
  auto text = file::read_text(path);
  if (!text) return err("cannot read " + path.string() + ": " + text.error().message());
  return parse_manifest(*text);
}

std::optional<fs::path> find_project_root(const fs::path& start) {
  std::optional<fs::path> dir = start;
  if (file::is_file(start)) dir = lexical_parent(start);
  while (dir) {
    if (file::is_file(*dir / "vesk.toml")) return dir;
    dir = lexical_parent(*dir);
  }
  return std::nullopt;
}

// Only a path dependency names its own place. Other kinds, and names the manifest does not list,
// are looked for under deps/ in `root`.
std::optional<fs::path> dependency_dir(const fs::path& root, const Manifest& manifest, std::string_view name) {
  auto found = manifest.dependencies.find(std::string(name));
  if (found != manifest.dependencies.end()) {
    if (const auto* path_dep = std::get_if<DepSpec::Path>(&found->second.value)) {
      const std::string& path = path_dep->path;
      fs::path candidate = !path.empty() && path.front() == '/' ? fs::path(path) : root / path;
      // A path dependency may name its entry file instead of its directory.
      if (file::is_file(candidate)) return lexical_parent(candidate);
      // Returned without checking that it exists, and deps/ is not tried instead; the caller has
      // to test the folder.
      return candidate;
    }
  }
  fs::path vendored = root / "deps" / std::string(name);
  if (file::is_dir(vendored)) return vendored;
  return std::nullopt;
}

void walk_dependencies(const fs::path& root, const Manifest& manifest, const DependencyVisit& visit) {
  // The root's names go in ascending order and are taken from the end.
  std::vector<std::string> work;
  for (const auto& [name, spec] : manifest.dependencies) work.push_back(name);
  std::vector<std::string> visited;
  while (!work.empty()) {
    std::string name = std::move(work.back());
    work.pop_back();
    // A name can be queued again before its first turn comes, so the test at queueing time is not
    // enough.
    if (std::find(visited.begin(), visited.end(), name) != visited.end()) continue;
    // Marked before the folder is looked up, so a cycle ends and a missing folder is not tried
    // twice.
    visited.push_back(name);
    // Names brought by dependencies are placed by the root's manifest and deps/ folder too, not by
    // the manifest that lists them.
    std::optional<fs::path> dir = dependency_dir(root, manifest, name);
    if (!dir) continue;
    Result<Manifest> dep = read_manifest(*dir);
    if (!visit(name, *dir, dep)) return;
    if (!dep) continue;
    // With a and b at the root and b needing c, b is taken first, c is queued behind a and taken
    // next, and a comes last.
    for (const auto& [next, spec] : dep->dependencies) {
      if (std::find(visited.begin(), visited.end(), next) == visited.end()) work.push_back(next);
    }
  }
}

fs::path lib_entry(const fs::path& dir) {
  for (const char* entry : {"src/lib.vesk", "lib.vesk", "mod.vesk"}) {
    fs::path candidate = dir / entry;
    if (file::is_file(candidate)) return candidate;
  }
  return dir / "src/lib.vesk";
}

void LinkSettings::merge_manifest(const LinkSettings& other) {
  auto merge = [](std::vector<std::string>& into, const std::vector<std::string>& from) {
    for (const auto& entry : from) {
      // Searches the growing list, so [a, b] merged with [b, c, c] gives [a, b, c], in order of
      // first appearance.
      if (std::find(into.begin(), into.end(), entry) == into.end()) into.push_back(entry);
    }
  };
  merge(libs, other.libs);
  merge(pkg_config, other.pkg_config);
  merge(objects, other.objects);
  merge(include, other.include);
  merge(flags, other.flags);
}

}  // namespace vevez
