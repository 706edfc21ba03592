/*
 * Reads and writes the registry's small key = value texts and maps package names to entry paths.
 * Both readers, IndexEntry::parse and parse_key_values, take their lines from key_value_lines and
 * differ in strictness: the first turns a line without '=' into an error, the second drops it.
 * IndexEntry::format is the reverse direction and refuses values that this line grammar could not
 * return unchanged.
 */
#include "project/registry_index.h"

#include "project/manifest.h"
#include "support/printable.h"
#include "support/white_space.h"

namespace vevez {
namespace {

constexpr size_t npos = std::string_view::npos;

struct KeyValueLine {
  size_t number;  // counting every line from 1
  // A view, unlike the owned value, so a KeyValueLine must not outlive the text it was read from.
  std::string_view key;
  std::optional<std::string> value;  // none for a line without '='
};

// The grammar both files share: comments cut at the first '#', blank lines
// and header lines skipped, key and value split at the first '='.
std::vector<KeyValueLine> key_value_lines(std::string_view text) {
  std::vector<KeyValueLine> out;
  std::vector<std::string_view> lines = manifest_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    // The cut ignores quotes: `git = "a#b"` shrinks to `git = "a`, and the value comes back as
    // `"a` with its lone quote. That is why check_value refuses '#'.
    std::string_view line = trim_white_space(lines[i].substr(0, lines[i].find('#')));
    if (line.empty() || line.front() == '[') continue;
    size_t eq = line.find('=');
    if (eq == npos) {
      // Kept with its number instead of being dropped, so that IndexEntry::parse can name the line
      // in its error.
      out.push_back(KeyValueLine{i + 1, line, std::nullopt});
      continue;
    }
    out.push_back(KeyValueLine{i + 1, trim_white_space(line.substr(0, eq)), unquote_index_value(line.substr(eq + 1))});
  }
  return out;
}

// Quotes inside a value need no check, because reading strips just the outer pair: a"b is written
// as "a"b" and reads back as a"b. An empty value is refused when required, since IndexEntry::parse
// rejects an entry without name or git.
Status check_value(std::string_view field, std::string_view value, bool required) {
  const char* why = nullptr;
  if (value.find('#') != npos) {
    why = "it holds `#`";
  } else if (value.find_first_of("\r\n") != npos) {
    why = "it holds a line break";
  } else if (required && value.empty()) {
    why = "it is empty";
  }
  if (why == nullptr) return ok_status();
  return err("cannot write the index entry: the " + std::string(field) + " `" + printable(value) +
             "` would not read back: " + why);
}

}  // namespace

bool is_valid_name_part(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::pair<std::string, std::string>> split_package_name(std::string_view name) {
  size_t slash = name.find('/');
  if (slash == npos) return std::nullopt;
  std::string_view owner = name.substr(0, slash);
  std::string_view rest = name.substr(slash + 1);
  if (rest.find('/') != npos || !is_valid_name_part(owner) || !is_valid_name_part(rest)) return std::nullopt;
  return std::pair{std::string(owner), std::string(rest)};
}

// Validation comes first, so neither part can add a path level or be "..": "acme/json" gives
// "index/acme/json.toml", while "acme/../json" gives none.
std::optional<std::string> index_path(std::string_view name) {
  auto parts = split_package_name(name);
  if (!parts) return std::nullopt;
  return "index/" + parts->first + "/" + parts->second + ".toml";
}

std::string unquote_index_value(std::string_view value) {
  std::string_view v = trim_white_space(value);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Unknown keys are ignored, and a repeated key keeps its last value.
Result<IndexEntry> IndexEntry::parse(std::string_view text) {
  IndexEntry entry;
  for (auto& line : key_value_lines(text)) {
    if (!line.value) return err("index entry line " + std::to_string(line.number) + ": expected key = value");
    if (line.key == "name") {
      entry.name = std::move(*line.value);
    } else if (line.key == "git") {
      entry.git = std::move(*line.value);
    } else if (line.key == "description") {
      entry.description = std::move(*line.value);
    } else if (line.key == "homepage") {
      entry.homepage = std::move(*line.value);
    } else if (line.key == "tarball") {
      entry.tarball = std::move(*line.value);
    }
  }
  // Checked before git, because the next error quotes the name.
  if (entry.name.empty()) return err("index entry has no name");
  if (entry.git.empty()) return err("`" + entry.name + "` has no git URL in the index");
  return entry;
}

Result<std::string> IndexEntry::format() const {
  Status checks[] = {check_value("name", name, true), check_value("git URL", git, true),
                     description ? check_value("description", *description, false) : ok_status(),
                     homepage ? check_value("homepage", *homepage, false) : ok_status()};
  for (auto& check : checks) {
    if (!check) return err(std::move(check).error());
  }
  std::string out = "name = \"" + name + "\"\ngit = \"" + git + "\"\n";
  if (description) out += "description = \"" + *description + "\"\n";
  if (homepage) out += "homepage = \"" + *homepage + "\"\n";
  return out;
}

// Repeated keys stay as separate pairs, leaving the choice between them to the caller.
std::vector<std::pair<std::string, std::string>> parse_key_values(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (auto& line : key_value_lines(text)) {
    if (!line.value || line.key.empty() || line.value->empty()) continue;
    pairs.emplace_back(std::string(line.key), std::move(*line.value));
  }
  return pairs;
}

}  // namespace vevez
