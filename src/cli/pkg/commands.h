#pragma once
// The package commands of the driver's command table. Each gets the
// arguments after its word and returns success or one error text.

#include <string>
#include <vector>

#include "support/result.h"

namespace vevez::pkg {

using Args = std::vector<std::string>;

Status pkg_install(const Args& args);
Status pkg_remove(const Args& args);
Status pkg_init(const Args& args);
Status pkg_add(const Args& args);
Status pkg_search(const Args& args);
Status pkg_publish(const Args& args);

}  // namespace vevez::pkg
