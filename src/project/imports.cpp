#include "project/imports.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "project/manifest.h"
#include "support/file.h"
#include "support/lexical_path.h"
#include "support/utf8.h"
#include "support/white_space.h"

#ifndef VEVEZ_HOME_INSTALLED
#define VEVEZ_HOME_INSTALLED ""
#endif

namespace vevez {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kExtension = ".vesk";

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

std::string dots_to_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '.', '/');
  return out;
}

std::string with_extension(std::string_view specifier) {
  std::string out(specifier);
  if (!specifier.ends_with(kExtension)) out += kExtension;
  return out;
}

// A package import must stay inside the package it names: no ".." as the
// name or in the sub-path, and no sub-path that would join as an absolute path.
bool escapes_package(std::string_view name, const std::optional<std::string_view>& sub,
                     const std::optional<std::string>& sub_path) {
  if (name == "..") return true;
  if (!sub) return false;
  if (sub_path->starts_with('/')) return true;
  size_t start = 0;
  for (;;) {
    size_t slash = sub->find('/', start);
    if (sub->substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..") {
      return true;
    }
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// The package name and the optional sub-path of a "pkg:" specifier, the
// sub-path as written and with its dots made slashes.
struct PackageParts {
  std::string_view name;
  std::optional<std::string_view> sub;
  std::optional<std::string> sub_path;
};

PackageParts package_parts(std::string_view rest) {
  PackageParts parts;
  size_t slash = rest.find('/');
  parts.name = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    parts.sub = rest.substr(slash + 1);
    parts.sub_path = dots_to_slashes(*parts.sub);
  }
  return parts;
}

fs::path resolve_package(std::string_view specifier, const fs::path& base_dir) {
  std::string_view rest = trim_white_space(specifier.substr(4));
  if (rest.empty()) return fs::path("pkg:.vesk");
  auto [name, sub, sub_path] = package_parts(rest);
  // Refused specifiers resolve to their own text, which names no package file.
  if (escapes_package(name, sub, sub_path)) return fs::path(std::string(specifier) + std::string(kExtension));

  std::optional<fs::path> start = base_dir;
  if (file::is_file(base_dir)) start = lexical_parent(base_dir);
  std::vector<fs::path> search;
  for (std::optional<fs::path> dir = start; dir; dir = lexical_parent(*dir)) {
    if (file::is_file(*dir / "vesk.toml")) search.push_back(*dir);
  }

  // The innermost project that knows the package wins.
  for (const fs::path& dir : search) {
    auto manifest = read_manifest(dir);
    auto package = dependency_dir(dir, manifest ? *manifest : Manifest{}, name);
    // The empty path is the working directory, though the file system has no entry by that name.
    if (!package || !file::is_dir(package->empty() ? fs::path(".") : *package)) continue;
    if (!sub_path) return lib_entry(*package);
    fs::path in_src = *package / ("src/" + *sub_path + std::string(kExtension));
    if (file::is_file(in_src)) return in_src;
    fs::path beside = *package / (*sub_path + std::string(kExtension));
    if (file::is_file(beside)) return beside;
    return in_src;
  }

  fs::path root = find_project_root(base_dir).value_or(base_dir);
  return lib_entry(root / "deps" / std::string(name));
}

}  // namespace

HomeLookup HomeLookup::current() {
  HomeLookup lookup;
  lookup.vesk_home = env_text("VESK_HOME");
  lookup.vesk_std = env_text("VESK_STD");
  std::error_code ec;
  fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) lookup.executable = std::move(executable);
  lookup.built_home = VEVEZ_HOME_INSTALLED;
  return lookup;
}

fs::path home_dir(const HomeLookup& lookup) {
  if (lookup.vesk_home && !lookup.vesk_home->empty()) return *lookup.vesk_home;
  if (lookup.executable) {
    if (auto dir = lexical_parent(*lookup.executable)) {
      fs::path beside = *dir / "../lib/vesk";
      if (file::is_dir(beside / "std")) return beside;
    }
  }
  if (!lookup.built_home.empty() && file::is_dir(lookup.built_home / "std")) return lookup.built_home;
  return "/usr/lib/vesk";
}

fs::path std_root(const HomeLookup& lookup) {
  // An empty VESK_STD would put the standard library in the working directory.
  if (lookup.vesk_std && !lookup.vesk_std->empty()) return *lookup.vesk_std;
  return home_dir(lookup) / "std";
}

fs::path resolve_import(std::string_view specifier, const fs::path& base_dir, const HomeLookup& lookup) {
  if (specifier.starts_with("std:")) {
    return std_root(lookup) / (dots_to_slashes(specifier.substr(4)) + std::string(kExtension));
  }
  if (specifier.starts_with("pkg:")) return resolve_package(specifier, base_dir);
  if (specifier.starts_with('/')) return with_extension(specifier);
  return base_dir / with_extension(specifier);
}

bool import_refused(std::string_view specifier) {
  if (specifier.find('\0') != std::string_view::npos) return true;
  if (specifier.starts_with("std:")) return dots_to_slashes(specifier.substr(4)).starts_with('/');
  if (specifier.starts_with("pkg:")) {
    std::string_view rest = trim_white_space(specifier.substr(4));
    if (rest.empty()) return false;
    auto [name, sub, sub_path] = package_parts(rest);
    return escapes_package(name, sub, sub_path);
  }
  return false;
}

fs::path home_dir() { return home_dir(HomeLookup::current()); }
fs::path std_root() { return std_root(HomeLookup::current()); }
fs::path resolve_import(std::string_view specifier, const fs::path& base_dir) {
  // Only "std:" needs the home; the rest never looks at the environment.
  if (!specifier.starts_with("std:")) return resolve_import(specifier, base_dir, HomeLookup{});
  return resolve_import(specifier, base_dir, HomeLookup::current());
}

}  // namespace vevez
