/*
 * Runs cargo for each listed crate and collects the static archive it makes and the native
 * libraries that archive needs. build_cargo_crate drives the work and reads cargo's two streams
 * separately: reported_static_archive searches the JSON lines on standard output, and
 * append_native_static_libs searches the text on standard error. The small TOML and JSON readers
 * accept only the shapes needed here and return none for the rest. The first crate that fails ends
 * the whole call, and what earlier crates gave is dropped. crate_library_name stands apart from
 * this path and works on manifest text alone.
 */
#include "cli/cargo_crates.h"

#include <algorithm>

#include "cli/link_inputs.h"
#include "cli/object_cache.h"
#include "cli/spinner.h"
#include "support/file.h"
#include "support/process.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCargoInstallPage = "https://rustup.rs";

// An error result means the process could not be run; a cargo that ran and failed still gives a
// value, so callers must test its status as well. Each argument is a separate word, so paths with
// spaces need no quoting.
Result<process::Output> run_cargo(std::vector<std::string> argv, std::optional<std::string> cwd) {
  process::Command command;
  command.argv = std::move(argv);
  command.cwd = std::move(cwd);
  command.capture_stdout = true;
  command.capture_stderr = true;
  // cargo's children must not read whatever the user's standard input holds.
  command.stdin_text = "";
  return process::run(command);
}

// Where cargo writes for this crate: one folder per crate directory inside
// the object cache, so a crate's build never writes into a shared target.
fs::path target_dir(const fs::path& crate_dir, const std::optional<std::string>& cache_dir) {
  if (!cache_dir) return crate_dir / "target";
  std::error_code ec;
  // Resolving symlinks and `..` lets two spellings of one directory share a build folder. If that
  // fails, the path is used as given.
  fs::path canonical = fs::weakly_canonical(crate_dir, ec);
  if (ec) canonical = crate_dir;
  std::string name = canonical.filename().string();
  if (name.empty()) name = "crate";
  // The folder name alone is not enough: `/a/ffi` and `/b/ffi` would both be `ffi`. The 16
  // characters taken from the key of the full path tell them apart.
  return fs::path(*cache_dir) / "cargo" / (name + "-" + cache_key("cargo", canonical.string()).substr(0, 16));
}

// The value of `key = "value"` on a manifest line, or nothing.
std::optional<std::string> string_key(std::string_view line, std::string_view key) {
  line = trim_white_space(line);
  // This is only a prefix test; the `=` test below rejects longer keys. For the key `name`, the
  // line `names = "x"` leaves `s = "x"` and gives nothing.
  if (!line.starts_with(key)) return std::nullopt;
  line = trim_white_space(line.substr(key.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line = trim_white_space(line.substr(1));
  if (line.size() < 2 || (line.front() != '"' && line.front() != '\'')) return std::nullopt;
  // The value ends at the same kind of quote that opened it, and text after that is ignored:
  // `"foo" # note` has its end at index 4 and gives `foo`.
  size_t end = line.find(line.front(), 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(1, end - 1));
}

// The JSON string starting at `at` (its opening quote), decoded; none when
// it is not a well-formed string.
std::optional<std::string> json_string(std::string_view text, size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string out;
  for (size_t i = at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      // `at` moves only on success, to just past the closing quote, so a caller can step through
      // an array. For `"ab",` read from 0 it becomes 4, the comma.
      at = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      // Cargo writes paths as UTF-8 text and escapes only control characters
      // by code; a name holding one is not taken.
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// The position just after `"key":` at the top of a compact JSON line.
std::optional<size_t> after_key(std::string_view line, std::string_view key) {
  // The colon must follow the quote directly, as in compact JSON. In `{"reason":"x"}` the
  // 9-character needle is found at 1, so the result is 10, the opening quote of the value.
  std::string needle = "\"" + std::string(key) + "\":";
  size_t at = line.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return at + needle.size();
}

// Both sides of the manifest comparison go through this, so a symlink or a `..` in one of them
// does not hide a match. A path that cannot be resolved is only normalised as text.
std::string canonical_text(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  return (ec ? path : canonical).lexically_normal().string();
}

}  // namespace

std::optional<std::string> reported_static_archive(std::string_view messages, const fs::path& cargo_toml) {
  const std::string wanted = canonical_text(cargo_toml);
  while (!messages.empty()) {
    size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    messages.remove_prefix(end == std::string_view::npos ? messages.size() : end + 1);
    auto reason = after_key(line, "reason");
    if (!reason) continue;
    size_t at = *reason;
    // A string that could not be read is an empty optional, which compares unequal and skips the
    // line too.
    if (json_string(line, at) != "compiler-artifact") continue;
    auto manifest = after_key(line, "manifest_path");
    if (!manifest) continue;
    at = *manifest;
    auto path = json_string(line, at);
    // Dependencies get compiler-artifact messages of their own, so the manifest path is what picks
    // out the wanted crate.
    if (!path || canonical_text(*path) != wanted) continue;
    auto files = after_key(line, "filenames");
    if (!files || *files >= line.size() || line[*files] != '[') continue;
    at = *files + 1;
    // The loop ends at the closing bracket, so an empty array is passed over. An artifact without
    // a `.a` name does not end the search; later lines are still read.
    while (at < line.size() && line[at] == '"') {
      auto name = json_string(line, at);
      if (!name) break;
      if (name->ends_with(".a")) return name;
      if (at < line.size() && line[at] == ',') ++at;
    }
  }
  return std::nullopt;
}

std::optional<std::string> crate_library_name(const std::string& cargo_toml) {
  std::optional<std::string> package, lib;
  // A view into `cargo_toml`, valid because that text outlives the loop. Keys before the first
  // header belong to no section and are ignored.
  std::string_view section;
  std::string_view rest = cargo_toml;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trim_white_space(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.starts_with('[')) {
      section = line;
      continue;
    }
    if (section == "[package]" && !package) package = string_key(line, "name");
    if (section == "[lib]" && !lib) lib = string_key(line, "name");
  }
  // With `name = "my-ffi"` under [package] and no name under [lib], the result is `my_ffi`; a
  // [lib] name wins wherever it stands in the file.
  std::optional<std::string> name = lib ? lib : package;
  if (name) std::replace(name->begin(), name->end(), '-', '_');
  return name;
}

void append_native_static_libs(const std::string& output, std::vector<std::string>& libs) {
  constexpr std::string_view kMarker = "native-static-libs:";
  std::string_view rest = output;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    size_t at = line.find(kMarker);
    if (at == std::string_view::npos) continue;
    std::string_view names = line.substr(at + kMarker.size());
    // When the marker occurs twice on a line, only the words between the two are taken, so the
    // marker itself never becomes a library name.
    if (size_t again = names.find(kMarker); again != std::string_view::npos) names = names.substr(0, again);
    size_t pos = 0;
    while (pos < names.size()) {
      while (pos < names.size() && (names[pos] == ' ' || names[pos] == '\t' || names[pos] == '\r')) ++pos;
      size_t stop = pos;
      while (stop < names.size() && names[stop] != ' ' && names[stop] != '\t' && names[stop] != '\r') ++stop;
      if (stop > pos) {
        std::string_view token = names.substr(pos, stop - pos);
        // A word without `-l` is kept whole. With `c` already in `libs`, the words `-lutil -lc`
        // add only `util`.
        if (token.starts_with("-l")) token.remove_prefix(2);
        std::string name(token);
        if (std::find(libs.begin(), libs.end(), name) == libs.end()) libs.push_back(std::move(name));
      }
      pos = stop;
    }
  }
}

Result<CrateOutputs, CompileError> build_cargo_crate(const fs::path& manifest_dir,
                                                     const std::vector<std::string>& entries,
                                                     const std::optional<std::string>& cache_dir) {
  CrateOutputs result;
  // Returning before the version probe means a manifest without crates does not need cargo
  // installed.
  if (entries.empty()) return result;
  // Probing first tells a missing cargo apart from a crate that fails to build, so each gets its
  // own message.
  auto version = run_cargo({"cargo", "--version"}, std::nullopt);
  if (!version || !version->status.success()) {
    return Err{CompileError::message("vesk.toml asks to build the cargo crate in `" + entries.front() +
                                     "`, and cargo is not installed.\n  " + kCargoInstallPage)};
  }
  for (const std::string& entry : entries) {
    auto crate_dir = manifest_path(manifest_dir, entry);
    if (!crate_dir) {
      return Err{CompileError::message("vesk.toml lists the cargo crate `" + entry + "`, which lies outside " +
                                       manifest_dir.string() +
                                       ".\n  A crate path is relative to the manifest's folder, or absolute.")};
    }
    fs::path cargo_toml = *crate_dir / "Cargo.toml";
    auto toml = file::read_text(cargo_toml);
    if (!file::is_file(cargo_toml) || !toml) {
      return Err{CompileError::message("vesk.toml says to build the cargo crate in `" + entry +
                                       "`, but there is no Cargo.toml there.\n  looked in " + crate_dir->string())};
    }
    // cargo runs inside the crate, so every path it is given is absolute.
    std::error_code ec;
    // A relative path has to be resolved against the current directory here, because cargo would
    // resolve it against the crate's directory.
    fs::path absolute = fs::absolute(*crate_dir, ec);
    if (ec) absolute = *crate_dir;
    cargo_toml = absolute / "Cargo.toml";
    fs::path target = fs::absolute(target_dir(absolute, cache_dir), ec);
    if (ec) target = target_dir(absolute, cache_dir);
    Spinner spinner = Spinner::start("building " + entry);
    // --lib: the static library is what the link takes, and naming the target
    // lets a crate that also has binaries pass the extra rustc arguments.
    // The JSON messages on standard output say which archive the library
    // target made; diagnostics, native-static-libs among them, stay text.
    auto built = run_cargo(
        {"cargo", "rustc", "--release", "--quiet", "--lib", "--manifest-path", cargo_toml.string(), "--target-dir",
         target.string(), "--message-format=json-render-diagnostics", "--", "--print", "native-static-libs"},
        absolute.string());
    // Stopped before the result is looked at, so no error return leaves the spinner running.
    spinner.stop();
    if (!built) return Err{CompileError::message("cargo: " + built.error())};
    std::string errors = utf8::lossy(built->err);
    if (!built->status.success()) {
      return Err{
          CompileError::message("cargo failed to build `" + entry + "`:\n" + std::string(trim_white_space(errors)))};
    }
    // All crates share one list, so a library that several of them need appears once.
    append_native_static_libs(errors, result.libs);
    // Used only in the error text; the archive's real path comes from cargo's report.
    fs::path release = target / "release";
    std::optional<std::string> archive = reported_static_archive(utf8::lossy(built->out), cargo_toml);
    if (!archive || !file::is_file(*archive)) {
      return Err{CompileError::message("`" + entry + "` built, but produced no .a archive in " + release.string() +
                                       ".\n  A crate reached this way needs crate-type = [\"staticlib\"] in its "
                                       "Cargo.toml.")};
    }
    // Reached once per entry, which keeps the archives in the order of the entries.
    result.archives.push_back(*archive);
  }
  return result;
}

}  // namespace vevez
