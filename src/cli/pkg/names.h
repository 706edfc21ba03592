#pragma once
// Dependency names become deps/NAME and mirror names in the cache, so each
// must be one plain file name before anything is made, fetched or deleted.

#include <string_view>

#include "support/result.h"

namespace vevez::pkg {

// Not empty, "." or "..", and no '/', NUL or control character.
Status check_dependency_name(std::string_view name);

}  // namespace vevez::pkg
