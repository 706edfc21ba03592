#pragma once
// Event handlers as closures of the generated program, and the rewriting of
// timer, event and task calls inside handler code into registrations with
// the program's dispatcher (`__on`) and the std:ui timer and task functions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "jsx/emit_ctx.h"
#include "jsx/markup.h"

namespace vevez::jsx {

// The text between the bracket at pos and its match (only that kind counts;
// quoted literals are stepped over) and the index after the match
// (bracket_span); none without a bracket at pos or a match.
std::optional<std::pair<std::string_view, size_t>> matching_group(std::string_view text, size_t pos);

// setTimeout/setInterval, useEvent, clearTimeout/clearInterval and
// `spawn f(x).then(cb)` rewritten; anything else copied, `await` included
// (one summary of the writers lists it; the owning description does not).
// Never fails.
std::string lower_timers(EmitCtx& ctx, std::string_view code);

// Every piece of code copied into the program: renamed, timers lowered, and
// a method call on a controller followed by a bump of its version counter
// (rewrite_handler_body).
std::string lower_handler_code(EmitCtx& ctx, const ComponentScope& scope, std::string_view code);

// `() => body` as "fun() : void { body }", a plain name renamed; the error
// carries the given line.
EmitResult<std::string> emit_arrow_handler(EmitCtx& ctx, const ComponentScope& scope, std::string_view text,
                                           size_t line);

// The code of an arrow function whose body is no markup: its expression or
// the statements of its block.
const std::string& lambda_code(const MarkupExpr::Lambda& lambda);

// A handler's scope with its first parameter bound to the event's value:
// the parameter is a local of `type` read under its own name, declared from
// `value` on a line of its own ("" without parameters).
struct BoundParam {
  ComponentScope scope;
  std::string decl;
};
BoundParam bind_first_param(const ComponentScope& scope, const MarkupExpr::Lambda& lambda, std::string_view type,
                            std::string_view value, std::string_view indent);

// The statement a change-style event runs inside its dispatch, the value
// bound to the handler's parameter; errors carry line 0.
EmitResult<std::string> emit_handler(EmitCtx& ctx, const ComponentScope& scope, const AttrValue& value,
                                     std::string_view type, std::string_view value_text, std::string_view indent);

}  // namespace vevez::jsx
