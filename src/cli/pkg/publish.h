#pragma once
// The parts of `vevez publish` that read texts: the owner an origin URL names,
// and the usage text.

#include <optional>
#include <string>
#include <string_view>

namespace vevez::pkg {

// The owner in a remote URL, lower-cased: the next-to-last piece of its path
// (after the last ':'), trailing '/' and ".git" removed. None when the path has
// one piece only or that piece holds a '.' (it is a host).
std::optional<std::string> owner_from_origin(std::string_view url);

// "vevez publish — ..." with its examples; it ends with a line end.
std::string publish_usage();

}  // namespace vevez::pkg
