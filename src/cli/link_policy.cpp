/*
 * Decides what a dependency may hand to the compiler and linker, and which dependency a file
 * belongs to. The text checks accept only known forms: dependency_lib passes option-like names on
 * to dependency_flag, which tries one flag family after another and returns the argument to use or
 * a reason. The path checks meet in inside_folder, which wants both the path as written and its
 * real place under the folder. DependencyFolders reads the project's dependencies once and answers
 * later questions from that list.
 */
#include "cli/link_policy.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace vevez {
namespace {

namespace fs = std::filesystem;

// Plain ASCII ranges keep the answer independent of the locale, which std::isalnum would follow.
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Letters, digits and _ . + -, at least one.
bool plain_word(std::string_view text) {
  // std::all_of is true for an empty range, so empty text needs a test of its own.
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_alnum(c) || c == '_' || c == '.' || c == '+' || c == '-'; });
}

// A C macro name.
bool macro_name(std::string_view text) {
  if (text.empty() || (text.front() >= '0' && text.front() <= '9')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return is_alnum(c) || c == '_'; });
}

// -W<warning>: lower-case words joined by '-', an optional "=<word>" after;
// never a comma, so -Wl, -Wa, and -Wp, (which hand arguments on) stay out.
bool warning_flag(std::string_view text) {
  if (!text.starts_with("-W") || text.size() < 3) return false;
  std::string_view rest = text.substr(2);
  size_t eq = rest.find('=');
  // Without a '=' `eq` is npos and the name is all of `rest`. `-Wformat=2` splits into `format`
  // and `2`; in `-Wl,-rpath=x` the name is `l,-rpath`, whose comma fails the character test.
  std::string_view name = rest.substr(0, eq);
  if (name.empty() || !(name.front() >= 'a' && name.front() <= 'z')) return false;
  if (name == "l" || name == "a" || name == "p") return false;  // the hand-on forms, even without a comma
  auto word_char = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  if (!std::all_of(name.begin(), name.end(), word_char)) return false;
  if (eq == std::string_view::npos) return true;
  std::string_view value = rest.substr(eq + 1);
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return is_alnum(c) || c == '-'; });
}

// Language and code-generation options that change nothing outside the code
// they compile.
bool language_option(std::string_view text) {
  // These match as whole strings: `-O2` passes, `-O2x` does not.
  for (std::string_view known :
       {"-pthread", "-w", "-g", "-O0", "-O1", "-O2", "-O3", "-Os", "-fPIC", "-fpic", "-fwrapv", "-fno-strict-aliasing",
        "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden", "-fvisibility=default"}) {
    if (text == known) return true;
  }
  // `-std=c++20` passes because plain_word admits '+'; a bare `-std=` fails as empty.
  return text.starts_with("-std=") && plain_word(text.substr(5));
}

// Works on the text alone: links are not followed and the path need not exist. A relative path
// counts from the current directory.
fs::path absolute_normal(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

// Compares whole parts, so /p/dep2 is not under /p/dep, as a string prefix test would say. A
// folder counts as under itself. Callers pass normal paths, since a `..` here is a part like any
// other.
bool under(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // the empty last part of "dir/"
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

// A folder a -I or -L names: joined to the dependency's folder when relative,
// and inside it either way.
Result<std::string> folder_flag(std::string_view flag, std::string_view folder, const fs::path& dep_dir) {
  // A bare `-I` or `-L` would make the tool take the next argument as its folder.
  if (folder.empty()) return err("it names no folder");
  fs::path path(folder);
  if (path.is_relative()) path = dep_dir / path;
  if (!inside_folder(path, dep_dir)) return err("it names a folder outside the dependency");
  // Returned absolute, so the flag means the same from whatever directory the tool runs: with
  // `dep_dir` /p/x, `-Ia/../inc` gives `-I/p/x/inc`.
  return std::string(flag) + absolute_normal(path).string();
}

}  // namespace

bool inside_folder(const fs::path& path, const fs::path& dir) {
  if (!under(absolute_normal(path), absolute_normal(dir))) return false;
  std::error_code ec1, ec2;
  // weakly_canonical follows links in the part that exists and normalises the rest, so a file not
  // built yet can be tested. `dir` is resolved as well, or a project reached through a link would
  // not match its own files.
  fs::path real_path = fs::weakly_canonical(path, ec1);
  fs::path real_dir = fs::weakly_canonical(dir, ec2);
  // A path that cannot be resolved counts as outside.
  if (ec1 || ec2) return false;
  return under(real_path, real_dir);
}

// plain_word admits a leading '-'; collect_link_section has turned such names away before this is
// asked.
bool plain_package_name(const std::string& name) { return plain_word(name) && !name.ends_with(".pc"); }

Result<std::string> dependency_flag(const std::string& arg, const fs::path& dep_dir) {
  std::string_view a = arg;
  if (a.starts_with("-I")) return folder_flag("-I", a.substr(2), dep_dir);
  if (a.starts_with("-L")) return folder_flag("-L", a.substr(2), dep_dir);
  if (a.starts_with("-l")) {
    std::string_view name = a.substr(2);
    // The colon is dropped only for the test; `-l:libz.a` is returned whole. A '/' fails
    // plain_word, so no path gets through this way.
    if (name.starts_with(':')) name.remove_prefix(1);
    if (plain_word(name)) return arg;
    return err("it is not a plain library name");
  }
  if (a.starts_with("-D") || a.starts_with("-U")) {
    std::string_view def = a.substr(2);
    // For -D only the part before '=' must be a name, and the value is free: `-DN=4` tests `N`.
    // For -U the whole text is tested, so `-UN=4` is refused.
    if (macro_name(def.substr(0, a.starts_with("-D") ? def.find('=') : std::string_view::npos))) return arg;
    return err("it does not define a macro name");
  }
  if (warning_flag(a) || language_option(a)) return arg;
  return err("it is not among the flags a dependency may pass");
}

Result<std::string> dependency_lib(const std::string& lib, const fs::path& dep_dir) {
  // A name that begins with '-' reaches the tools as it stands: a flag.
  if (lib.starts_with("-")) return dependency_flag(lib, dep_dir);
  std::string_view name = lib;
  if (name.starts_with(':')) name.remove_prefix(1);
  // The second test matters after a colon: in `:-x` the rest is `-x`, which plain_word alone would
  // accept.
  if (plain_word(name) && !name.starts_with('-')) return lib;
  return err("it is not a plain library name");
}

std::vector<ReachedDependency> reached_dependencies(const fs::path& root, const Manifest& manifest) {
  std::vector<ReachedDependency> out;
  const auto& allowed = manifest.link_deps;
  walk_dependencies(root, manifest, [&](const std::string& name, const fs::path& dir, const Result<Manifest>& dep) {
    bool let_in = std::find(allowed.begin(), allowed.end(), name) != allowed.end();
    // The manifest is stored even when reading it failed, and the caller decides:
    // manifest_link_inputs reports the error, of_project uses only the name, folder and consent.
    out.push_back({name, dir, dep, let_in});
    return true;
  });
  return out;
}

DependencyFolders DependencyFolders::of_project(const std::string& source) {
  DependencyFolders out;
  std::optional<fs::path> root = find_project_root(source);
  if (!root) return out;
  auto manifest = read_manifest(*root);
  if (!manifest) return out;
  out.root_ = *root;
  for (const ReachedDependency& dep : reached_dependencies(*root, *manifest)) {
    // owner_of hands this folder to `under` as it is, so it must be made absolute and normal here.
    out.deps_.push_back({dep.name, absolute_normal(dep.dir), dep.allowed});
  }
  return out;
}

// The pointer leads into `deps_`, so it is good only while this object lives.
const DependencyFolders::Dependency* DependencyFolders::owner_of(const fs::path& file) const {
  const Dependency* best = nullptr;
  size_t best_depth = 0;
  for (const Dependency& dep : deps_) {
    // A file reached through the dependency's folder is its own, also when
    // it is a link to somewhere else; so is one whose real place is there.
    if (!under(absolute_normal(file), dep.dir) && !inside_folder(file, dep.dir)) continue;
    // Nested folders both match, and the deeper one wins: /p/deps/a has 4 parts, the root
    // included, and /p/deps/a/deps/b has 6, so a file in the latter belongs to `b`. At equal depth
    // the first one found stays.
    size_t depth = static_cast<size_t>(std::distance(dep.dir.begin(), dep.dir.end()));
    if (!best || depth > best_depth) {
      best = &dep;
      best_depth = depth;
    }
  }
  return best;
}

Result<Unit> DependencyFolders::check_link_item(const fs::path& module, const std::string& written,
                                                const fs::path& target) const {
  const Dependency* dep = owner_of(module);
  // A module no dependency owns passes without a look at its target.
  if (!dep) return Unit{};
  const std::string item = "`link \"" + written + "\"` in " + module.string();
  if (!dep->allowed) {
    return err("the dependency `" + dep->name + "` asks to link native code (" + item +
               "), which runs its tools on this machine.\n  To allow it, add \"" + dep->name +
               "\" to deps in the [link] section of " + (root_ / "vesk.toml").string() + ".");
  }
  // Consent does not lift this rule: an allowed dependency is still held to its own folder.
  if (!inside_folder(target, dep->dir)) {
    return err("the dependency `" + dep->name + "` asks to link a file outside its folder (" + item +
               ").\n  A dependency links only files of its own.");
  }
  return Unit{};
}

}  // namespace vevez
