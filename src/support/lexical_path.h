#pragma once
// Lexical path steps (no file-system access, no normalisation), so walks up
// from a relative path stop at the working directory.

#include <filesystem>
#include <optional>
#include <string>

namespace vevez {

// The path without its last component: "a/b" gives "a", "a" gives the empty
// path (the working directory), "/a" gives "/"; "/" and the empty path give
// none. Trailing separators and "." components are not components.
std::optional<std::filesystem::path> lexical_parent(const std::filesystem::path& path);

// The last component when it is a name (not "..", not a root, not empty).
std::optional<std::string> last_component(const std::filesystem::path& path);

}  // namespace vevez
