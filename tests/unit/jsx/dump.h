#pragma once
// A compact text form of markup trees, so a table row can state a whole
// expected tree: <tag a="str" b={...} c>children</tag>, "text", <>...</>,
// and braced expressions as {code t}, {fn(a, b) expr t}, {fn() block t},
// {fn(x) <X/>}, {and c <X/>}, {if c <A/> <B/>}, {map xs (x, i) <X/>} and
// {node <X/>}.

#include <ostream>
#include <string>
#include <vector>

#include "jsx/cursor.h"
#include "jsx/markup.h"
#include "jsx/statements.h"

namespace vevez::jsx {
// How test failures show an error.
inline void PrintTo(const JsxParseError& error, std::ostream* os) { *os << '"' << error.display() << '"'; }
}  // namespace vevez::jsx

namespace vevez::jsx::testing {

std::string dump(const JsxNode& node);
std::string dump(const MarkupExpr& expr);
std::string dump(const std::vector<JsxNode>& nodes);
// A statement as "kind field | field ...": "state int count | setCount | 0".
std::string dump(const JsxStmt& stmt);
// "tag:line" of every element in document order, nested expressions included.
std::string element_lines(const JsxNode& node);

}  // namespace vevez::jsx::testing
