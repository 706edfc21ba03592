#include "parser/front_end.h"

#include <utility>

#include "parser/parser.h"
#include "support/file.h"
#include "support/printable.h"

namespace vevez {

ParsedFile parse_text(std::string text) {
  ParsedFile parsed;
  parsed.text = std::move(text);
  // Lexed as the parser reads, so only a window of tokens is ever alive.
  Lexer lexer(parsed.text);
  parsed.program = Parser(lexer).parse_program();
  parsed.lex_errors = std::move(lexer).take_errors();
  parsed.parse_errors = std::move(parsed.program.errors);
  parsed.program.errors.clear();
  return parsed;
}

Result<ParsedFile> parse_file(const std::filesystem::path& path) {
  auto read = file::read_text(path);
  if (!read) return err(file::describe(read.error(), printable(path.native())));
  return parse_text(std::move(read).value());
}

}  // namespace vevez
