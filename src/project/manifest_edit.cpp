/*
 * Writes vesk.toml: creates it, and adds, replaces or drops one dependency line while carrying the
 * other lines over. The reader knows no escapes, so texts are first checked for what it could not
 * take back, then run through parse_manifest and compared. add_dependency turns a spec into text
 * and passes it to add_dependency_to_text, which does the edit in memory and hands the result to
 * file::replace; removal takes the same path with no text. The keys written here must stay those
 * that the reader looks up.
 */
#include "project/manifest_edit.h"

#include <string>
#include <vector>

#include "support/check.h"
#include "support/file.h"
#include "support/lexical_path.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;
constexpr size_t npos = std::string_view::npos;

// A text as it appears in a message, its line breaks made visible.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// A "\r" counts as well, since the reader drops one that stands before "\n".
bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != npos; }

std::string cannot_write(std::string_view what, std::string_view text, std::string_view why) {
  return std::string(what) + " `" + shown(text) + "` cannot be written to vesk.toml: " + std::string(why);
}

// The reader takes nothing inside a double-quoted value as an escape, so a
// quote or a line break in a value cannot be written back.
std::optional<std::string> value_problem(std::string_view what, std::string_view value) {
  // The path `a"b` would be written as `"a"b"` and read back as a, ending at its first inner
  // quote.
  if (value.find('"') != npos) return cannot_write(what, value, "it holds a double quote");
  if (has_line_break(value)) return cannot_write(what, value, "it holds a line break");
  return std::nullopt;
}

std::optional<std::string> name_problem(std::string_view name) {
  const char* why = nullptr;
  // The name stands unquoted left of the '='. Another '=' would split it early, '#' would begin a
  // comment, a quote could hide what follows, and a leading '[' can look like a section header.
  size_t bad = name.find_first_of("=#\"[]");
  if (name.empty()) {
    why = "it is empty";
  } else if (trim_white_space(name) != name) {
    why = "it begins or ends with white space";
  } else if (has_line_break(name)) {
    why = "it holds a line break";
  } else if (bad != npos) {
    return cannot_write("dependency name", name, std::string("it holds `") + name[bad] + "`");
  }
  if (why == nullptr) return std::nullopt;
  return cannot_write("dependency name", name, why);
}

std::optional<std::string> spec_problem(const DepSpec& spec) {
  auto pin_problem = [](const std::optional<DepRef>& pin) -> std::optional<std::string> {
    if (!pin) return std::nullopt;
    return value_problem(std::string(pin->key()), pin->text);
  };
  if (const auto* path = std::get_if<DepSpec::Path>(&spec.value)) return value_problem("path", path->path);
  if (const auto* req = std::get_if<DepSpec::Req>(&spec.value)) return value_problem("version requirement", req->req);
  if (const auto* git = std::get_if<DepSpec::Git>(&spec.value)) {
    if (auto problem = value_problem("git URL", git->url)) return problem;
    return pin_problem(git->pin);
  }
  // Registry is what remains once the three kinds above are ruled out. A new alternative in the
  // variant needs its own case before this, or std::get throws.
  const auto& registry = std::get<DepSpec::Registry>(spec.value);
  if (auto problem = value_problem("registry", registry.name)) return problem;
  return pin_problem(registry.pin);
}

// The line must read back as one dependency of this name (and, when given, as
// this spec), and must not open a list that would swallow the lines below it.
std::optional<std::string> line_problem(std::string_view name, std::string_view text, const DepSpec* expected) {
  if (auto problem = name_problem(name)) return problem;
  if (has_line_break(text)) return cannot_write("dependency", text, "it holds a line break");
  std::string line = std::string(name) + " = " + std::string(text);
  // The read-back below cannot notice this, since its text has no further lines: `x = { path =
  // "a[b" }` parses well alone, but in a real file it would be joined with the lines after it.
  if (opens_continued_list(line)) {
    return cannot_write("dependency line", line, "a `[` without `]` would run it into the lines below");
  }
  auto read_back = parse_manifest("[dependencies]\n" + line + "\n");
  if (!read_back || read_back->dependencies.size() != 1 || read_back->dependencies.begin()->first != name) {
    return cannot_write("dependency line", line, "it would not read back");
  }
  // Catches values that parse but change meaning. With the URL `u, branch = x` and a branch pin b,
  // the lookup of "branch" stops at the text inside the URL, finds no quoted value and loses the
  // pin.
  if (expected != nullptr && read_back->dependencies.begin()->second != *expected) {
    return cannot_write("dependency line", line, "it would read back as a different dependency");
  }
  return std::nullopt;
}

// Ends with the [dependencies] header, so a first dependency has a place to go.
std::string new_manifest_text(std::string_view name) {
  return "[package]\nname = \"" + std::string(name) + "\"\nversion = \"0.1.0\"\n\n[dependencies]\n";
}

std::optional<std::string> package_name_problem(std::string_view name) {
  // The name is written in quotes, so '#' and '=' are allowed here, unlike in a dependency name.
  if (auto problem = value_problem("package name", name)) return problem;
  std::string line = "name = \"" + std::string(name) + "\"";
  // A name such as `a[b` would draw the lines below into its own value, up to the `]` of the
  // [dependencies] header.
  if (opens_continued_list(line)) {
    return cannot_write("package name", name, "a `[` without `]` would run its line into the lines below");
  }
  auto read_back = parse_manifest(new_manifest_text(name));
  if (!read_back || read_back->name != name) return cannot_write("package name", name, "it would not read back");
  return std::nullopt;
}

// Drops every line of `name` inside a section whose header trims to exactly
// "[dependencies]"; every other line is kept as written.
std::vector<std::string_view> without_dependency(std::string_view text, std::string_view name) {
  // These are views into `text`; the caller must keep it alive and unchanged while using them.
  std::vector<std::string_view> kept;
  bool in_dependencies = false;
  for (std::string_view line : manifest_lines(text)) {
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      // Any line that begins with '[' is taken as a header, so the next section ends the search
      // and a second [dependencies] section starts it again.
      in_dependencies = trimmed == "[dependencies]";
    } else if (in_dependencies) {
      size_t eq = trimmed.find('=');
      // A commented-out line is kept, because its key then begins with '#' and differs from the
      // name.
      if (eq != npos && trim_white_space(trimmed.substr(0, eq)) == name) continue;
    }
    kept.push_back(line);
  }
  return kept;
}

}  // namespace

// The same words that read_dep_ref looks up; a pin written under another key would be lost on
// reading.
std::string_view DepRef::key() const {
  switch (kind) {
    case Kind::Tag: return "tag";
    case Kind::Branch: return "branch";
    case Kind::Rev: return "rev";
    case Kind::Version: return "version";
  }
  VEVEZ_UNREACHABLE("a reference kind outside the list");
}

// A Git spec with URL u and tag v1 gives `{ git = "u", tag = "v1" }`. Quotes inside the values are
// not escaped, so spec_problem has to pass before the result is written to a file.
std::string DepSpec::manifest_text() const {
  auto table = [](std::string_view key, const std::string& url, const std::optional<DepRef>& pin) {
    std::string text = "{ " + std::string(key) + " = \"" + url + "\"";
    if (pin) text += ", " + std::string(pin->key()) + " = \"" + pin->text + "\"";
    return text + " }";
  };
  if (const auto* path = std::get_if<Path>(&value)) return "{ path = \"" + path->path + "\" }";
  if (const auto* req = std::get_if<Req>(&value)) return "\"" + req->req + "\"";
  if (const auto* git = std::get_if<Git>(&value)) return table("git", git->url, git->pin);
  const auto& registry = std::get<Registry>(value);
  return table("registry", registry.name, registry.pin);
}

// Pins and version requirements are left out: two Git specs with one URL and different tags give
// the same string.
std::string DepSpec::source_string() const {
  if (const auto* path = std::get_if<Path>(&value)) return "path+" + path->path;
  if (std::holds_alternative<Req>(value)) return "registry";
  if (const auto* git = std::get_if<Git>(&value)) return "git+" + git->url;
  return "registry+" + std::get<Registry>(value).name;
}

Status write_new_manifest(const fs::path& dir, std::string_view name) {
  fs::path path = dir / "vesk.toml";
  if (file::is_file(path)) return ok_status();  // an existing manifest is never replaced
  // Judged only when a file is to be written; with a manifest in place, an unusable name is no
  // error.
  if (auto problem = package_name_problem(name)) return err(std::move(*problem));
  if (auto written = file::replace(path, new_manifest_text(name)); !written) {
    return err("write " + path.string() + ": " + written.error().message());
  }
  return ok_status();
}

Status add_dependency(const fs::path& dir, std::string_view name, const DepSpec& spec) {
  // Comes before manifest_text, which would put a stray quote into the line as it is.
  if (auto problem = spec_problem(spec)) return err(std::move(*problem));
  std::string text = spec.manifest_text();
  // Only this check compares with the spec; the one in add_dependency_to_text sees just the text.
  if (auto problem = line_problem(name, text, &spec)) return err(std::move(*problem));
  return add_dependency_to_text(dir, name, text);
}

// Without `text` this only removes: the name's old lines go, no new one is added, and the name
// itself is not checked.
Status add_dependency_to_text(const fs::path& dir, std::string_view name, std::optional<std::string_view> text) {
  if (text) {
    if (auto problem = line_problem(name, *text, nullptr)) return err(std::move(*problem));
  }
  fs::path path = dir / "vesk.toml";
  // A missing manifest is created for a removal too.
  if (!file::is_file(path)) {
    // Named after the directory; "app" when its name is missing or unwritable.
    std::optional<std::string> package = last_component(dir);
    if (!package || !utf8::is_valid(*package) || package_name_problem(*package)) package = "app";
    if (Status created = write_new_manifest(dir, *package); !created) return created;
  }
  auto read = file::read_text(path);
  if (!read) return err(read.error().message());
  std::string original = std::move(*read);
  // Looks for the words anywhere, even in a comment. If no real header line turns up below, the
  // section is added at the end.
  if (original.find("[dependencies]") == npos) {
    // Without the line break, the new header would run into the last line.
    if (!original.ends_with('\n')) original += '\n';
    original += "\n[dependencies]\n";
  }

  std::string out;
  out.reserve(original.size() + 64);
  bool inserted = false;
  for (std::string_view line : without_dependency(original, name)) {
    out += line;
    // Lines come without their ends, so "\r\n" files are written back with plain "\n".
    out += '\n';
    // Only the first matching header takes the new line, which becomes the first entry of that
    // section.
    if (text && !inserted && trim_white_space(line) == "[dependencies]") {
      out += std::string(name) + " = " + std::string(*text) + "\n";
      inserted = true;
    }
  }
  // A header with a comment or inner spaces is not matched: a section of its own goes at the end.
  if (text && !inserted) out += "\n[dependencies]\n" + std::string(name) + " = " + std::string(*text) + "\n";

  if (auto written = file::replace(path, out); !written) return err(written.error().message());
  return ok_status();
}

// More than a query: it also drops the name's lines from vesk.toml. The answer tells whether the
// name was listed before the edit.
Result<bool> has_dependency(const fs::path& dir, std::string_view name) {
  // Read before the removal, after which the name would be gone. A manifest that does not parse
  // counts as not listing it, yet its text is still edited.
  auto manifest = read_manifest(dir);
  bool listed = manifest && manifest->dependencies.count(std::string(name)) != 0;
  if (Status removed = add_dependency_to_text(dir, name, std::nullopt); !removed) {
    return err(std::move(removed).error());
  }
  return listed;
}

Result<bool> remove_dependency(const fs::path& dir, std::string_view name) { return has_dependency(dir, name); }

}  // namespace vevez
