/*
 * Turns a parse error into text: a code computed from its kind, a message, or both joined,
 * appended to a caller's string or returned as a new one.
 */
#include "parser/parse_error.h"

#include "support/check.h"

namespace vevez {

// InvalidType has index 2 and gives E0103; the fixed prefix leaves one digit, so at most nine
// kinds fit.
std::string ParseError::code() const { return "E010" + std::to_string(static_cast<int>(kind) + 1); }

std::string ParseError::message() const {
  switch (kind) {
    case ParseErrorKind::UnexpectedToken: {
      // too_deep fills in neither expected nor found, so the limit is tested before they are used.
      if (nesting_limit != 0) {
        return "nested too deeply: at most " + std::to_string(nesting_limit) +
               " levels of brackets, blocks, operators and chained calls, indexes or fields";
      }
      std::string out = "unexpected token ";
      found.debug_text(out);
      out += ", expected ";
      out += expected;
      return out;
    }
    case ParseErrorKind::UnexpectedEof: return "unexpected end of file";
    case ParseErrorKind::InvalidType: return "invalid type";
    case ParseErrorKind::InvalidExpression: return "invalid expression";
  }
  VEVEZ_UNREACHABLE("a parse error kind outside the list");
}

void ParseError::format_with_code(std::string& out) const {
  out += code();
  out += ": ";
  out += message();
}

std::string ParseError::format_with_code() const {
  std::string out;
  format_with_code(out);
  return out;
}

}  // namespace vevez
