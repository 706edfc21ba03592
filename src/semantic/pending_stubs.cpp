// TEMPORARY: stand-ins for checker operations whose real versions are built on
// other branches, so that this branch links and its tests run. Each one is
// deleted when the file that owns it lands; nothing here is meant to stay.

#include "semantic/check_internal.h"

namespace vevez {

// ---- replaced when the parser lands (load_module.cpp, issue 8) ---------------------------

std::optional<Program> load_module(const std::filesystem::path&) { return std::nullopt; }

}  // namespace vevez
