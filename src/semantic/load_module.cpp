// Imported modules for the checker: read, lexed and parsed whatever their
// errors, since only the declarations that parsed are wanted. A module's own
// errors are reported when it is built, not here.

#include "parser/front_end.h"
#include "semantic/check_internal.h"

namespace vevez {

std::optional<Program> load_module(const std::filesystem::path& path) {
  Result<ParsedFile> parsed = parse_file(path);
  if (!parsed) return std::nullopt;
  return std::move(parsed->program);
}

}  // namespace vevez
