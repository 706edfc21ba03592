#pragma once
// The front end of one source file: read, lexed and parsed in one step, with
// every error kept for the caller to judge. The compile driver stops at the
// first kind of error it finds; the import loader wants only the declarations
// that parsed and ignores the rest.

#include <filesystem>
#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "parser/ast.h"
#include "parser/parse_error.h"
#include "support/result.h"

namespace vevez {

struct ParsedFile {
  std::string text;  // the file's contents, well-formed UTF-8
  // Parsed even when there are lexical errors; its own error list is moved
  // into parse_errors and left empty.
  Program program;
  std::vector<LexError> lex_errors;
  std::vector<ParseError> parse_errors;
};

// Fails with the system's error text ("No such file or directory") when the
// file cannot be read, and with "stream did not contain valid UTF-8" when its
// contents are not UTF-8.
Result<ParsedFile> parse_file(const std::filesystem::path& path);

// The same for text already in memory (which must be UTF-8).
ParsedFile parse_text(std::string text);

// The same on up to `threads` threads: a large text is cut where items begin
// and its pieces are parsed at once. The result is the same as one parse of
// the whole text: whenever a piece does not end cleanly (an error in it, a
// comment running on into the next), the text is parsed again whole.
// Pieces are at least `piece_bytes` long: below twice that a text is parsed
// in one piece, as cutting would save nothing.
inline constexpr size_t kPieceBytes = size_t{256} * 1024;
ParsedFile parse_text(std::string text, size_t threads, size_t piece_bytes = kPieceBytes);
Result<ParsedFile> parse_file(const std::filesystem::path& path, size_t threads);

}  // namespace vevez
