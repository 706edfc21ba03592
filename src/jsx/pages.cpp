/*
 * Finds the page files below an app directory, prints warnings and sets up the build of a single
 * page. find_pages runs the recursive walk_pages and sorts what it gathered, while translate_file
 * fills an AppSpec and gives the same disk reader to the colour lookup and to build_app.
 * Directories that cannot be read are passed over without an error.
 */
#include "jsx/pages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <system_error>
#include <utility>

#include "support/file.h"
#include "support/utf8.h"

namespace vevez::jsx {
namespace {

namespace fs = std::filesystem;

using DirId = std::pair<dev_t, ino_t>;

void walk_pages(const fs::path& app_dir, const fs::path& dir, std::set<DirId>& seen, std::vector<PageFile>& out) {
  struct stat st{};
  // stat follows links, so a link has the identity of its target. The insert both tests and marks
  // the directory, before its entries are visited, which is what stops a cycle.
  if (::stat(dir.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) return;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& entry = it->path();
    std::error_code kind_ec;
    if (fs::is_directory(entry, kind_ec)) {
      walk_pages(app_dir, entry, seen, out);
      continue;
    }
    if (entry.filename() != "page.vjsx") continue;
    std::string rel = entry.parent_path().lexically_relative(app_dir).generic_string();
    // The app directory is "." relative to itself; clearing that yields the route "/", while a
    // page in `blog/post` below it gets "/blog/post".
    if (rel == ".") rel.clear();
    std::replace(rel.begin(), rel.end(), '\\', '/');
    out.push_back(PageFile{"/" + rel, entry.string()});
  }
}

}  // namespace

std::vector<PageFile> find_pages(const std::string& app_dir) {
  std::vector<PageFile> pages;
  std::set<DirId> seen;
  walk_pages(fs::path(app_dir), fs::path(app_dir), seen, pages);
  std::stable_sort(pages.begin(), pages.end(), [](const PageFile& a, const PageFile& b) {
    // False sorts before true, so the pair puts "/" ahead of the other routes.
    return std::pair(a.route != "/", a.route) < std::pair(b.route != "/", b.route);
  });
  return pages;
}

void print_warnings(std::ostream& err, std::string_view label, const std::vector<std::string>& warnings) {
  for (const std::string& s : warnings) {
    std::string_view text = s;
    std::string code = "W0300";
    std::string shown = s;
    size_t at = text.find(": W03");
    std::string_view rest;
    std::string location;
    // "a.vjsx:3: W0301: text" splits into the location "a.vjsx:3: " and the rest "W0301: text";
    // the code goes into the brackets and "a.vjsx:3: text" is shown.
    if (at != std::string_view::npos) {
      location = std::string(text.substr(0, at)) + ": ";
      rest = text.substr(at + 2);
    } else if (text.starts_with("W03")) {
      rest = text;
    }
    if (!rest.empty()) {
      size_t colon = rest.find(": ");
      code = std::string(rest.substr(0, colon));
      shown = location + std::string(colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 2));
    }
    err << "warning[" << code << "]: " << shown << "\n  --> " << label << "\n";
  }
}

ReadFile disk_reader() {
  return [](const std::string& path) -> std::optional<std::string> {
    auto text = file::read(path);
    // Any failed read becomes an absent value, so the reason is not passed on.
    if (!text.ok()) return std::nullopt;
    return std::move(*text);
  };
}

Result<AppProgram> translate_file(const std::string& path, std::string_view text, const std::string& out_dir) {
  AppSpec spec;
  spec.pages.push_back(PageSpec{"/", path, std::string(text)});
  spec.out_dir = out_dir;
  ReadFile read = disk_reader();
  spec.colors = find_manifest_colors(path, read);
  const char* dev = std::getenv("VESK_DEV");
  spec.dev = dev != nullptr && utf8::is_valid(dev);
  return build_app(spec, read);
}

}  // namespace vevez::jsx
