#pragma once
// The formatter: re-indents a source line by line from the nesting of braces,
// trims each line, normalises line endings and limits trailing empty lines.
// Nothing inside a line changes. Only sources that lex and parse are formatted,
// and the output is checked to lex and parse again.

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace vevez {

// The formatted text, or one message per problem in the order found: the
// lexer's or the parser's own "{code}: {message}" texts for a bad input, a
// fixed text when the output itself would not read back.
Result<std::string, std::vector<std::string>> format_source(std::string_view source);

// The re-indentation alone, without the lexing and parsing around it.
std::string reindent(std::string_view source);

}  // namespace vevez
