#pragma once
// The hook calls of a component body, one function each, for the statement
// parser: `name` is the declared name, `v` the trimmed value or statement.

#include <cstddef>
#include <string>
#include <string_view>

#include "jsx/statements.h"

namespace vevez::jsx {

Result<JsxStmt> memo_hook(std::string name, std::string_view v);
Result<JsxStmt> callback_hook(std::string name, std::string_view v);
Result<JsxStmt> socket_hook(std::string name, std::string_view v);
Result<JsxStmt> event_hook(std::string_view s);
Result<JsxStmt> tray_hook(std::string_view s);
Result<JsxStmt> effect_hook(std::string_view s);
// `line` is the line of s's first byte.
Result<JsxStmt> window_hook(std::string_view s, size_t line);

}  // namespace vevez::jsx
