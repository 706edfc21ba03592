// Imported modules for the checker: read, lexed and parsed whatever their
// errors, since only the declarations that parsed are wanted. A module's own
// errors are reported when it is built, not here.

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "semantic/check_internal.h"
#include "semantic/text_file.h"

namespace vevez {

std::optional<Program> load_module(const std::filesystem::path& path) {
  Result<std::string> text = read_text_file(path);
  if (!text) return std::nullopt;
  LexOutput lexed = lex(*text);
  return parse_tokens(std::move(lexed.tokens));
}

}  // namespace vevez
