// The generated program's literals, as the language's lexer reads them back:
// every text the UI dialect's writers put between quotes stays that text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "jsx/emit_ctx.h"
#include "lexer/lexer.h"

namespace vevez {
namespace {

// What the language reads from a double-quoted literal: its literal parts,
// and "$" for an interpolation of the literal "$"; none when the lexer
// refuses it or it interpolates anything else.
std::optional<std::string> read_back(const std::string& inside) {
  LexOutput lexed = lex("\"" + inside + "\"");
  if (!lexed.errors.empty() || lexed.tokens.size() != 2) return std::nullopt;
  const TokenKind& kind = lexed.tokens[0].kind;
  if (kind.tag() == TokenKind::StringLit) return std::string(kind.text());
  if (kind.tag() != TokenKind::StringInterpLit) return std::nullopt;
  std::string text;
  for (const InterpPart& part : kind.parts()) {
    if (part.kind == InterpPart::Literal) {
      text += part.text;
    } else if (part.text == "\"$\"") {
      text += '$';
    } else {
      return std::nullopt;
    }
  }
  return text;
}

TEST(JsxLiteral, ReadsBackAsItsText) {
  const char* texts[] = {
      "plain", "say \"hi\"", "C:\\dir\\",    "Use ${name}", "${secret}", "price: $5 and }", "ends in $",
      "$$",    "a\tb",       "two\nlines\r", "\\${x}",      "{\"}\"}",   "${${a}}",         ""};
  for (const char* text : texts) {
    std::string escaped = jsx::escape_quotes(text);
    EXPECT_EQ(read_back(escaped), text) << escaped;
  }
  // Literals are built from escaped pieces: a "$" ending one must not join the
  // "{" that begins the next.
  EXPECT_EQ(read_back(jsx::escape_quotes("cost $") + jsx::escape_quotes("{x}")), "cost ${x}");
}

}  // namespace
}  // namespace vevez
