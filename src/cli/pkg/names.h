#pragma once
// Dependency names become deps/NAME and mirror names in the cache, so each
// must be one plain file name before anything is made, fetched or deleted.

#include <string>
#include <string_view>

#include "support/result.h"

namespace vevez::pkg {

// Not empty, "." or "..", and no '/', NUL or control character.
Status check_dependency_name(std::string_view name);

// A text as a message shows it: control characters as \n, \t or \xNN.
std::string shown_text(std::string_view text);

}  // namespace vevez::pkg
