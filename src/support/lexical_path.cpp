/*
 * Both functions strip trailing separators and "." components from a view of the path's own text,
 * then split at the last slash and copy out the part they return.
 */
#include "support/lexical_path.h"

#include <string_view>

namespace vevez {
namespace {

// Drops trailing separators and trailing "." components, keeping a root "/".
std::string_view strip_tail(std::string_view s) {
  for (;;) {
    if (s.size() > 1 && s.back() == '/') {
      s.remove_suffix(1);
    } else if (s.size() > 1 && s.ends_with("/.")) {
      s.remove_suffix(1);  // the separator goes next, unless it is the root
    } else {
      return s;
    }
  }
}

bool all_separators(std::string_view s) { return s.find_first_not_of('/') == std::string_view::npos; }

}  // namespace

std::optional<std::filesystem::path> lexical_parent(const std::filesystem::path& path) {
  std::string_view s = strip_tail(path.native());
  if (s.empty() || all_separators(s)) return std::nullopt;
  size_t slash = s.rfind('/');
  if (slash == std::string_view::npos) return std::filesystem::path();
  std::string_view head = s.substr(0, slash);
  // "/a" leaves an empty head and "//a" leaves "/"; both have the root as parent.
  if (head.empty() || all_separators(head)) return std::filesystem::path("/");
  // The head can end in separators or "." too: "a/./b" leaves "a/.", which shrinks to "a".
  return std::filesystem::path(std::string(strip_tail(head)));
}

std::optional<std::string> last_component(const std::filesystem::path& path) {
  std::string_view s = strip_tail(path.native());
  // A lone "." gets past strip_tail, which leaves one-character text alone, so it is refused here.
  if (s.empty() || all_separators(s) || s == ".") return std::nullopt;
  size_t slash = s.rfind('/');
  std::string_view name = slash == std::string_view::npos ? s : s.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  return std::string(name);
}

}  // namespace vevez
